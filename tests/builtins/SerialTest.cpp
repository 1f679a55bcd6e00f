// Serialisation and the byte encoders of ZKBSystem: the serial form both ways, hexadecimal,
// CDATA, CSV fields, slugs and HTML stripping.
#include <string>
#include <vector>

#include "tests/builtins/BuiltinFixture.h"

namespace {

// This fixture binds the system library's text rows and builds nested values for them with Put.
class SystemText : public BuiltinFixture {
   protected:
    SystemText() : BuiltinFixture(ZKB_SYSTEM_LIBRARY) {}

    // Sets member or element `key` of v ("name" or "[index]") to a new variable; returns it.
    Variable* Put(Variable* v, const std::string& key, const std::string& text = "") {
        // A key starting with '[' is an element index. std::stoi reads the digits after it and
        // stops at ']', so "[7]" becomes index 7.
        Variable* item = new Variable("", 0, text.data(), static_cast<int>(text.size()));
        if (key[0] == '[') {
            v->SetElement(AggregateKey(std::stoi(key.substr(1))), item);
        } else {
            v->SetElement(AggregateKey(key.data(), static_cast<int>(key.size())), item);
        }
        // Release drops this function's own hold. The returned item is then used while v holds it,
        // which lets Put calls nest to build paths such as a[1]:b.
        item->Release();
        return item;
    }
    std::string Serialize(Variable* v) { return CallText("zirk_array_serialize", {v}); }
};

// Members serialize as ":name=value" and elements as "[index]=value". A nested path concatenates
// its keys. Empty scalars are left out, and a lone scalar gives "=5". In names and values a space
// becomes '+', and ',', '=', ':', '[' and ']' are percent-encoded.
TEST_F(SystemText, SerializeWritesOneEntryPerFilledScalar) {
    Variable* structure = Value("");
    Put(structure, "a", "1");
    Put(structure, "b", "x");
    Put(structure, "empty", "");
    Variable* array = Value("");
    Put(array, "[2]", "p");
    Put(array, "[7]", "q");
    Variable* nested = Value("");
    Put(Put(Put(nested, "a"), "[1]"), "b", "3");
    Variable* encoded = Value("");
    Put(encoded, "a b", "x,y=z:[]");
    const struct {
        Variable* value;
        const char* text;
    } cases[] = {{structure, ":a=1,:b=x"}, {array, "[2]=p,[7]=q"},
                 {nested, ":a[1]:b=3"},    {Value("5"), "=5"},
                 {Value(""), ""},          {encoded, ":a+b=x%2Cy%3Dz%3A%5B%5D"}};
    for (const auto& c : cases) {
        OwnedVariable result = Call("zirk_array_serialize", {c.value});
        EXPECT_EQ(Text(result.get()), c.text);
        // The text is NUL-terminated where it ends.
        EXPECT_EQ(result->Value().Text()[result->Value().Length()], '\0');
        // The empty text has no round trip here: deserializing "" is checked to give an empty
        // value in DeserializeReadsEntriesLeftToRight.
        if (*c.text) {
            OwnedVariable back = Call("zirk_array_deserialize", {Value(c.text)});
            // Serializing the deserialized value must reproduce the same text, so both directions
            // agree on the format.
            EXPECT_EQ(Serialize(back.get()), c.text);
        }
    }
}

// The member "self" refers back to the structure. Serializing skips it rather than looping,
// leaving only ":a=1".
TEST_F(SystemText, SerializeStopsAtAValueThatHoldsItself) {
    Variable* structure = Value("");
    Put(structure, "a", "1");
    Variable* self = new Variable();
    self->MakeReference(structure);
    structure->SetElement(AggregateKey("self", 4), self);
    self->Release();
    EXPECT_EQ(Serialize(structure), ":a=1");
    // Deleting the member breaks the loop from the structure through self back to itself.
    structure->DeleteElement(AggregateKey("self", 4), false);
}

// Entries without '=' take indexes 1, 2, 3… and are taken raw, so "%20" is serialized again as
// "%2520". Indexes 0 and below are dropped, and a repeated member keeps its last value.
TEST_F(SystemText, DeserializeReadsEntriesLeftToRight) {
    const struct {
        const char* text;
        const char* serialized;  // of the result
    } cases[] = {
        {"a,b,c", "[1]=a,[2]=b,[3]=c"},
        {"a%20b,c", "[1]=a%2520b,[2]=c"},  // plain entries are taken raw
        {"=x%2Cy", "=x%2Cy"},
        {":a[2]:b=3,:c=4", ":a[2]:b=3,:c=4"},
        {"[0]=dropped,[-3]=dropped,[1]=kept", "[1]=kept"},
        {":m=1,:m=2", ":m=2"},
    };
    for (const auto& c : cases) {
        OwnedVariable result = Call("zirk_array_deserialize", {Value(c.text)});
        EXPECT_EQ(Serialize(result.get()), c.serialized) << c.text;
    }
    OwnedVariable empty = Call("zirk_array_deserialize", {Value("")});
    EXPECT_TRUE(empty->IsEmpty());
}

// Encoding writes lowercase, while decoding accepts either case. An odd last digit becomes a byte
// of its own ("abc" gives 0xab, 0x0c), and non-hex digits give a zero byte.
TEST_F(SystemText, HexadecimalBothWays) {
    const struct {
        const char* function;
        std::string in;
        std::string out;
    } cases[] = {
        {"zirk_hex_encode",
         std::string("\x00\xff"
                     "A",
                     3),
         "00ff41"},
        {"zirk_hex_encode", "", ""},
        {"zirk_hex_decode", "abc", "\xab\x0c"},
        {"zirk_hex_decode", "ABcd", "\xab\xcd"},
        {"zirk_hex_decode", "zz", std::string(1, '\0')},
        {"zirk_hex_decode", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CallText(c.function, {Value(c.in)}), c.out) << c.in;
}

TEST_F(SystemText, RowsWithoutMemoryForTheirResultGiveEmptyText) {
    // The host refuses every block: the rows end as failures instead of writing through null.
    for (const char* function : {"zirk_hex_encode", "zirk_hex_decode", "zirk_array_serialize"}) {
        // An allocations_left of 0 makes the host refuse every block. It is set back to -1 before
        // the next row.
        program_->allocations_left = 0;
        EXPECT_EQ(CallText(function, {Value("4142")}), "") << function;
        program_->allocations_left = -1;
    }
}

// Each "]]>" is split across two CDATA sections, every occurrence in a long text included, and
// even an empty text is wrapped. A CSV field is quoted when it holds the delimiter, a quote or a
// newline, and quotes inside are doubled. An empty delimiter leaves "a,b" plain, and a delimiter
// may be several characters long.
TEST_F(SystemText, CdataAndCsv) {
    std::string long_text = std::string(400, 'x') + "]]>" + std::string(400, 'y') + "]]>";
    const struct {
        const char* function;
        std::string in;
        std::string delimiter;
        std::string out;
    } cases[] = {
        {"zirk_cdata_encode", "a]]>b", "", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"zirk_cdata_encode", "", "", "<![CDATA[]]>"},
        {"zirk_cdata_encode", long_text, "",
         "<![CDATA[" + std::string(400, 'x') + "]]]]><![CDATA[>" + std::string(400, 'y') +
             "]]]]><![CDATA[>]]>"},
        {"zirk_csv_encode", "a;b", ";", "\"a;b\""},
        {"zirk_csv_encode", "say \"hi\"", ";", "\"say \"\"hi\"\"\""},
        {"zirk_csv_encode", "plain", ";", "plain"},
        {"zirk_csv_encode", "two\nlines", ",", "\"two\nlines\""},
        {"zirk_csv_encode", "a,b", "", "a,b"},
        {"zirk_csv_encode", "a||b", "||", "\"a||b\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallText(c.function, {Value(c.in), Value(c.delimiter)}), c.out) << c.in;
    }
}

// Runs of spaces and dashes become one '-', which is kept at the ends, so " a - b " gives "-a-b-".
// Underscores and digits stay. Characters with no Latin letter to fold to are dropped.
TEST_F(SystemText, SlugsFoldLatinLetters) {
    const struct {
        bool utf8;
        std::string in;
        std::string out;
    } cases[] = {
        {false, " a - b ", "-a-b-"},
        {false, "Hello_World 42", "Hello_World-42"},
        {false, "\xc6\xd7\xdf\xe9\xb2", "AExe2"},
        {true, "H\xc3\xa9llo W\xc3\xb6rld", "Hello-World"},
        {true, "\xc2\xb9\xc2\xa0x", "1x"},
        {true,
         "\xc3"
         "A",
         "A"},  // a lead byte without its continuation takes nothing with it
        {true, "\xe2\x82\xac", ""},
        {false, "", ""},
    };
    for (const auto& c : cases) {
        // The program's character set decides how the input bytes are read, so it is set again for
        // each case.
        program_->SetCharacterSet(c.utf8 ? "utf-8" : "iso-8859-1", -1);
        EXPECT_EQ(CallText("slugify", {Value(c.in)}), c.out) << c.in;
    }
}

// The allowed list is split on commas, trimmed, matched without case and its empty entries
// ignored. A name must match whole: "abc,a" keeps <a> but strips <ab>. A '>' inside a quoted
// attribute does not end the tag. A '<' followed by a space, and "</>", are not tags. An unclosed
// tag drops the rest of the text.
TEST_F(SystemText, HtmlStripKeepsAllowedTags) {
    const struct {
        const char* text;
        const char* allowed;
        const char* out;
    } cases[] = {
        {"<b>x</b><i class=\"a>b\">y</i>", "b", "<b>x</b>y"},
        {"one<i>two", "", "one two"},
        {"one<i> two", "", "one two"},
        {"one <br/>two", "", "one two"},
        {"<B>Bold</B> <p>para</p>", " p , b ", "<B>Bold</B> <p>para</p>"},
        {"a < b and c > d", "", "a < b and c > d"},
        {"x<y z='it>s'>w", "", "x w"},
        {"</>", "", "</>"},
        {"unclosed <i attr", "", "unclosed "},
        {"<b>x</b><i>y</i>", "B,b,,b", "<b>x</b>y"},
        {"<ab>x</ab><a>y</a>", "abc,a", "x<a>y</a>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallText("zirk_html_strip", {Value(c.text), Value(c.allowed)}), c.out) << c.text;
    }
}

// A long allowed list, made here: the first and the last entry count as much as any other.
TEST_F(SystemText, HtmlStripTakesLongAllowedLists) {
    std::string allowed = "first";
    for (int i = 0; i < 100000; i++) allowed += ", t" + std::to_string(i);
    allowed += ",LAST";
    EXPECT_EQ(
        CallText("zirk_html_strip",
                 {Value("<first>a</first><t500>b</t500><last>c</last><tx>d</tx>"), Value(allowed)}),
        "<first>a</first><t500>b</t500><last>c</last>d");
}

}  // namespace
