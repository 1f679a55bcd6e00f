// The XML builtins of ZKBArchive: the structures a document becomes, the reader's forgiving
// rules, its errors, and section parsing with its saved state.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/builtins/BuiltinFixture.h"

namespace {

// The variable at a dotted path below v: member names, or numbers for array elements; null
// when something on the way is missing.
Variable* At(Variable* v, const std::string& path) {
    // The path is split at each '.', so "r.children.1.name" walks the member r, then its member
    // children, then element 1, then name.
    std::stringstream steps(path);
    std::string step;
    while (v != nullptr && std::getline(steps, step, '.')) {
        // Only a non-empty run of digits counts as an index; a step such as "1a", or an empty
        // step, is looked up as a member name.
        bool index = !step.empty() && step.find_first_not_of("0123456789") == std::string::npos;
        // The loop stops at the first null, so a missing step gives null rather than a partial
        // path. std::stoi throws for a digit run too large for int.
        v = index ? v->Element(AggregateKey(std::stoi(step)), false)
                  : v->Element(AggregateKey(step.data(), static_cast<int>(step.size())), false);
    }
    return v;
}

// "<missing>" lets a table expect an absent member in the same column as text, as the first test
// does for r.children.
std::string TextAt(Variable* v, const std::string& path) {
    Variable* found = At(v, path);
    return found ? Text(found) : "<missing>";
}

// Error and Section take an optional program, so a saved section state can be continued in a
// second program; without one they use the fixture's program.
class Xml : public BuiltinFixture {
   protected:
    Xml() : BuiltinFixture(ZKB_ARCHIVE_LIBRARY) {}

    // Parses text with xml_parse_var; the output structure.
    Variable* Parse(const std::string& text, int expected = 1) {
        // The output starts as an empty value, which the builtin replaces with the parsed
        // structure.
        Variable* output = Value("");
        // expected is 1 for success; tests of broken documents pass 0 and then read Error.
        EXPECT_EQ(CallInteger("xml_parse_var", {Value(text), output}), expected) << text;
        return output;
    }
    // xml_parse_error's line and text.
    std::pair<int, std::string> Error(TestProgram* program = nullptr) {
        // The sentinels -1 and "unset" show whether the builtin wrote its arguments at all; before
        // any parse it leaves them as they are.
        Variable* line = Value(-1);
        Variable* text = Value("unset");
        OwnedVariable result(
            host_.Call(program ? program : program_, "xml_parse_error", {line, text}));
        // The builtin's own result is empty text; it reports only through its two arguments.
        EXPECT_EQ(Text(result.get()), "");
        return {line->ValueInteger(), Text(text)};
    }
    int Section(Variable* output, Variable* eof, TestProgram* program = nullptr) {
        OwnedVariable result(
            host_.Call(program ? program : program_, "xml_parse_section", {output, eof}));
        // eof is written through the second argument; the returned integer is 0 when no section
        // context exists.
        return result->ValueInteger();
    }
};

TEST_F(Xml, ElementsBecomeStructures) {
    // Attribute values may be double-quoted, bare or absent, and an absent value reads as empty.
    // lineno counts from 1, and offset is the byte position of the opening '<', counted from 0.
    Variable* out = Parse("<r x=\"1\" y=2 z>t</r>");
    const struct {
        const char* path;
        const char* text;
    } cases[] = {{"r.name", "r"},        {"r.lineno", "1"},          {"r.offset", "0"},
                 {"r.attribute.x", "1"}, {"r.attribute.y", "2"},     {"r.attribute.z", ""},
                 {"r.value", "t"},       {"r.children", "<missing>"}};
    for (const auto& c : cases) EXPECT_EQ(TextAt(out, c.path), c.text) << c.path;
}

TEST_F(Xml, ChildrenAreListedTwice) {
    // The second <a> carries attribute k; it is element 3 of children but element 2 of tags.a.
    Variable* out = Parse("<r>\n <a/>\n <b />\n <a k='v'></a>\n</r>");
    EXPECT_EQ(TextAt(out, "r.children.1.name"), "a");
    EXPECT_EQ(TextAt(out, "r.children.2.name"), "b");
    EXPECT_EQ(TextAt(out, "r.children.3.attribute.k"), "v");
    // Pointers are compared here, so children and tags must hold the very same variables and not
    // copies of them.
    EXPECT_EQ(At(out, "r.children.1"), At(out, "r.tags.a.1"));
    EXPECT_EQ(At(out, "r.children.3"), At(out, "r.tags.a.2"));
    EXPECT_EQ(At(out, "r.children.2"), At(out, "r.tags.b.1"));
    // A tag closed at once has no attributes.
    EXPECT_EQ(At(out, "r.children.1.attribute"), nullptr);
    EXPECT_EQ(At(out, "r.children.2.attribute"), nullptr);
    EXPECT_EQ(TextAt(out, "r.children.2.lineno"), "3");
    EXPECT_EQ(TextAt(out, "r.children.2.offset"), "11");
}

// Text before a child is not kept, only the text after it. Comments are removed even when they
// contain "-" or "--". CDATA is copied raw and ends at the first "]]>", so "]]]]>" leaves "]]".
// Entities are not decoded. A '>' inside a quoted attribute does not end the declaration.
TEST_F(Xml, TextRules) {
    const struct {
        const char* document;
        const char* value;
    } cases[] = {
        {"<r>x<c/>y</r>", "y"},
        {"<r>x<!--c-->y</r>", "xy"},
        {"<r>x<!-- a - b -- c -->y</r>", "xy"},
        {"<r><![CDATA[<b>]]></r>", "<b>"},
        {"<r>a<![CDATA[]]]]>b</r>", "a]]b"},
        {"<r>&amp; raw</r>", "&amp; raw"},
        {"<?xml version=\"1.0\" x='>'?><r>v</r>", "v"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextAt(Parse(c.document), "r.value"), c.value) << c.document;
    // A DOCTYPE becomes a top-level member named "!DOCTYPE", and the element after it is listed as
    // that member's child.
    Variable* doctype = Parse("<!DOCTYPE html><html lang=en />");
    EXPECT_EQ(TextAt(doctype, "!DOCTYPE.name"), "!DOCTYPE");
    EXPECT_EQ(TextAt(doctype, "!DOCTYPE.children.1.attribute.lang"), "en");
}

TEST_F(Xml, ColonReplacementNamesTheMembers) {
    // Each call returns the setting in force before it: an empty value at first, ":" once "" has
    // been set, and "_" once "_" has been set.
    EXPECT_TRUE(Call("xml_parse_set_colon_replacement", {Value("")})->IsEmpty());
    EXPECT_EQ(CallText("xml_parse_set_colon_replacement", {Value("_")}), ":");
    Variable* out = Parse("<ns:r a:b='1'><ns:item/></ns:r>");
    // The replacement changes only member keys; name keeps the colon as written.
    EXPECT_EQ(TextAt(out, "ns_r.tags.ns_item.1.name"), "ns:item");
    EXPECT_EQ(TextAt(out, "ns_r.attribute.a_b"), "1");
    EXPECT_EQ(CallText("xml_parse_set_colon_replacement", {Value("-x")}), "_");
    // Only the first character of "-x" is used, so a:b becomes the key a-b.
    EXPECT_EQ(TextAt(Parse("<a:b/>"), "a-b.name"), "a:b");
}

TEST_F(Xml, ErrorsKeepTheTreeBuiltSoFar) {
    EXPECT_EQ(Error(), (std::pair<int, std::string>{-1, "unset"}));  // no context yet
    Variable* out = Parse("<r>\n<a>t\n</b></r>", 0);
    // The line is that of "</b>", the third line, and the text quotes both tag names.
    EXPECT_EQ(Error(), (std::pair<int, std::string>{3, "Expected '/a', found '/b'"}));
    EXPECT_EQ(TextAt(out, "r.children.1.name"), "a");
    // A wrong closing tag at the root level passes.
    Parse("<r></x><y/></r>");
    // A successful parse clears the text but keeps the line of the earlier error.
    EXPECT_EQ(Error(), (std::pair<int, std::string>{3, ""}));  // cleared text, kept line
    Variable* missing = Value("");
    EXPECT_EQ(CallInteger("xml_parse", {Value("missing.xml"), Value("data"), missing}), 0);
    EXPECT_EQ(Error(), (std::pair<int, std::string>{0, "Unable to open file missing.xml"}));
}

TEST_F(Xml, DepthIsLimitedTo512OpenElements) {
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; i++) {
            open += "<e>";
            close += "</e>";
        }
        return open + close;
    };
    // 512 nested elements parse; one more fails with the depth message.
    Parse(nested(512));
    Parse(nested(513), 0);
    EXPECT_EQ(Error().second, "xml depth limited to 512");
}

TEST_F(Xml, FilesAreReadPieceByPiece) {
    std::string document = "<?xml version=\"1.0\"?>\n<list>\n";
    for (int i = 1; i <= 3000; i++) {
        document +=
            "  <item n=\"" + std::to_string(i) + "\">value " + std::to_string(i) + "</item>\n";
    }
    document += "</list>\n";
    data_.Write("big.xml", document);
    Variable* out = Value("");
    ASSERT_EQ(CallInteger("xml_parse", {Value("big.xml"), Value("data"), out}), 1);
    EXPECT_EQ(At(out, "list.children")->ElementsUsed(), 3000);
    EXPECT_EQ(TextAt(out, "list.tags.item.3000.value"), "value 3000");
    EXPECT_EQ(TextAt(out, "list.tags.item.1234.attribute.n"), "1234");
    EXPECT_EQ(TextAt(out, "list.tags.item.3000.lineno"), "3002");
    // The expected offset is found in the generated text itself, so offsets must count bytes
    // across every piece read from the file.
    size_t offset = document.find("<item n=\"2999\"");
    EXPECT_EQ(TextAt(out, "list.tags.item.2999.offset"), std::to_string(offset));
    // No file stays open once xml_parse has returned.
    EXPECT_EQ(program_->OpenFiles(), 0);
}

TEST_F(Xml, TheTextMayBeTheOutput) {
    Variable* both = Value("<r><a>1</a></r>");
    // The same variable is both the text and the output, so the text must be read before the
    // output replaces it.
    EXPECT_EQ(CallInteger("xml_parse_var", {both, both}), 1);
    EXPECT_EQ(TextAt(both, "r.children.1.value"), "1");
}

TEST_F(Xml, SectionsComeOneAtATime) {
    data_.Write("s.xml", "<r a='1'><i>1</i><i>2</i></r>");
    Variable* output = Value("");
    Variable* eof = Value("");
    // Before xml_parse_section_init there is no context, so the call returns 0 and sets this error
    // text.
    EXPECT_EQ(Section(output, eof), 0);
    EXPECT_EQ(Error().second, "Persistent section-parsing context does not exist");
    // At level 1, each section is one element directly below the root, delivered inside the root
    // with the root's attributes.
    ASSERT_EQ(CallInteger("xml_parse_section_init", {Value("s.xml"), Value("data"), Value(1)}), 1);
    const char* values[] = {"1", "2"};
    for (const char* value : values) {
        ASSERT_EQ(Section(output, eof), 1);
        EXPECT_EQ(eof->ValueInteger(), 0);
        // Each section holds only the current child, not the ones delivered before it.
        EXPECT_EQ(At(output, "r.children")->ElementsUsed(), 1);
        EXPECT_EQ(TextAt(output, "r.children.1.value"), value);
        EXPECT_EQ(TextAt(output, "r.attribute.a"), "1");
    }
    // The step after the last child still returns 1, but it sets eof and delivers no children.
    ASSERT_EQ(Section(output, eof), 1);
    EXPECT_EQ(eof->ValueInteger(), 1);
    EXPECT_EQ(At(output, "r.children"), nullptr);
    // After the end, further calls find nothing more.
    ASSERT_EQ(Section(output, eof), 1);
    EXPECT_EQ(eof->ValueInteger(), 1);
    // Initialising with a file that does not exist returns 0.
    EXPECT_EQ(CallInteger("xml_parse_section_init", {Value("none.xml"), Value("data"), Value(1)}),
              0);
}

// Between two calls the output belongs to the script, which may delete or overwrite what the
// parser still fills: the next call must neither touch freed variables nor lose its place.
TEST_F(Xml, TheScriptMayChangeTheOutputBetweenSections) {
    // Each row changes the first section's output in one way, and the path checks what the second
    // section puts in its place. A third call must still reach eof.
    const struct {
        const char* document;
        int level;
        void (*change)(Variable* output);
        const char* path;  // what the second section shows
        const char* text;
    } cases[] = {
        {"<r>a<i>1</i>b<i>2</i></r>", 1,
         [](Variable* out) { At(out, "r")->DeleteElement(AggregateKey("value", 5), false); },
         "r.value", "b"},
        {"<r><g><i>1</i><i>2</i></g></r>", 2,
         [](Variable* out) {
             At(out, "r.children")->SetValue("", 0);
             At(out, "r.tags")->SetValue("", 0);
         },
         "r.children", ""},
        {"<r><g><i>1</i><i>2</i></g></r>", 2,
         [](Variable* out) { At(out, "r")->DeleteElement(AggregateKey("children", 8), false); },
         "r.tags.g.1.children.1.value", "2"},
        {"<r><g a='1'><i>1</i><i>2</i></g></r>", 2,
         [](Variable* out) { At(out, "r.children.1")->SetValue("", 0); },
         "r.tags.g.1.children.1.value", "2"},
    };
    for (const auto& c : cases) {
        data_.Write("change.xml", c.document);
        ASSERT_EQ(CallInteger("xml_parse_section_init",
                              {Value("change.xml"), Value("data"), Value(c.level)}),
                  1);
        Variable* output = Value("");
        Variable* eof = Value("");
        // level is how deep below the root the delivered elements lie: 1 for the i items under r,
        // and 2 for the i items under g.
        ASSERT_EQ(Section(output, eof), 1) << c.document;
        c.change(output);
        ASSERT_EQ(Section(output, eof), 1) << c.document;
        EXPECT_EQ(eof->ValueInteger(), 0);
        EXPECT_EQ(TextAt(output, c.path), c.text) << c.document;
        ASSERT_EQ(Section(output, eof), 1) << c.document;
        EXPECT_EQ(eof->ValueInteger(), 1);
    }
}

TEST_F(Xml, ASavedStateGoesOnInAnotherRequest) {
    std::string document = "<feed>\n<meta v='x'/>\n<group g='1'>\n";
    for (int i = 1; i <= 4; i++) document += "<entry>" + std::to_string(i) + "</entry>\n";
    document += "</group>\n</feed>\n";
    data_.Write("feed.xml", document);
    // Entries lie two levels below feed, so level 2 delivers one entry per section, inside group.
    ASSERT_EQ(CallInteger("xml_parse_section_init", {Value("feed.xml"), Value("data"), Value(2)}),
              1);
    Variable* output = Value("");
    Variable* eof = Value("");
    ASSERT_EQ(Section(output, eof), 1);
    EXPECT_EQ(TextAt(output, "feed.children.1.children.1.value"), "1");
    Variable* saved = Value("");
    ASSERT_EQ(CallInteger("xml_parse_section_getstate", {saved}), 1);
    // stack_pos is 2 while feed and group are open; master_root keeps the attributes of those
    // enclosing elements.
    EXPECT_EQ(TextAt(saved, "level"), "2");
    EXPECT_EQ(TextAt(saved, "stack_pos"), "2");
    EXPECT_EQ(TextAt(saved, "restart"), "1");
    EXPECT_EQ(TextAt(saved, "root"), "feed");
    EXPECT_EQ(TextAt(saved, "filepath"), "feed.xml");
    EXPECT_EQ(TextAt(saved, "master_root.tags.group.1.attribute.g"), "1");

    // Another request: a new program restores the state and reads the next entries.
    TestProgram* later = host_.StartProgram(scripts_.Path(), data_.Path());
    OwnedVariable restored(host_.Call(later, "xml_parse_section_setstate", {saved}));
    ASSERT_EQ(restored->ValueInteger(), 1);
    Variable* next = Value("");
    for (const char* value : {"2", "3", "4"}) {
        ASSERT_EQ(Section(next, eof, later), 1);
        EXPECT_EQ(eof->ValueInteger(), 0);
        // Each section rebuilds group, with its attribute g from the restored state, before adding
        // the next entry.
        EXPECT_EQ(TextAt(next, "feed.children.1.name"), "group");
        EXPECT_EQ(TextAt(next, "feed.children.1.attribute.g"), "1");
        EXPECT_EQ(TextAt(next, "feed.children.1.children.1.value"), value);
    }
    ASSERT_EQ(Section(next, eof, later), 1);
    EXPECT_EQ(eof->ValueInteger(), 1);
}

// File positions are 32-bit integers: a section parse that reaches the largest one ends with an
// error there instead of wrapping. The big file is sparse; its text lies just below 2 GiB.
TEST_F(Xml, SectionsEndWithAnErrorWhereFilePositionsEnd) {
    std::string text = "<r>\n";
    for (int i = 1; i <= 3000; i++) text += "<i>" + std::to_string(i) + "</i>\n";
    data_.Write("small.xml", text);
    // The big file's copy of the text starts 10000 bytes below 2147483647. With items of 9 to 12
    // bytes, roughly 900 of them fit below the limit, which falls inside the 100 and 3000 bounds.
    const std::int64_t start = 2147483647 - 10000;
    {
        std::ofstream big(data_ / "big.xml", std::ios::binary);
        big.seekp(start);
        big << text;
    }
    ASSERT_EQ(CallInteger("xml_parse_section_init", {Value("small.xml"), Value("data"), Value(1)}),
              1);
    Variable* output = Value("");
    Variable* eof = Value("");
    ASSERT_EQ(Section(output, eof), 1);
    Variable* saved = Value("");
    ASSERT_EQ(CallInteger("xml_parse_section_getstate", {saved}), 1);
    // file_pos is where the first section stopped in small.xml. Adding start moves it to the same
    // place in big.xml, so a position p becomes 2147473647 + p.
    int position = At(saved, "file_pos")->ValueInteger();
    Variable* moved = new Variable("", 0, static_cast<int32_t>(start + position));
    saved->SetElement(AggregateKey("file_pos", 8), moved);
    moved->Release();
    Variable* path = new Variable("", 0, "big.xml", 7);
    saved->SetElement(AggregateKey("filepath", 8), path);
    path->Release();
    ASSERT_EQ(CallInteger("xml_parse_section_setstate", {saved}), 1);
    int sections = 0;
    while (Section(output, eof) == 1 && eof->ValueInteger() == 0) sections++;
    EXPECT_GT(sections, 100);
    EXPECT_LT(sections, 3000);
    EXPECT_EQ(Error().second, "File too large");
}

// A restored state reads only from the script or the data storage: any other location in it
// finds no file and never reaches the host's file functions.
TEST_F(Xml, RestoredStatesReadOnlyFromTheStorage) {
    data_.Write("small.xml", "<r><i>1</i><i>2</i></r>");
    // Only location 2 is accepted. The file error set before each call must be unchanged
    // afterwards, for the accepted location and the refused ones alike.
    for (int location : {2, 0, 3, -1, 1 << 20}) {
        Variable* state = Value("");
        // The state needs only filepath, file_location and level; each value is released once it
        // has been stored in the state.
        for (const auto& [name, value] : std::vector<std::pair<std::string, Variable*>>{
                 {"filepath", new Variable("", 0, "small.xml", 9)},
                 {"file_location", new Variable("", 0, int32_t{location})},
                 {"level", new Variable("", 0, int32_t{1})}}) {
            state->SetElement(AggregateKey(name.c_str(), static_cast<int>(name.size())), value);
            value->Release();
        }
        program_->SetFileError(String("earlier"));
        EXPECT_EQ(CallInteger("xml_parse_section_setstate", {state}), location == 2 ? 1 : 0)
            << location;
        EXPECT_EQ(std::string(program_->FileError().Text()), "earlier") << location;
    }
}

TEST_F(Xml, RestoredStatesOutsideTheStackAreRefused) {
    // With a 512-deep stack, 512 is one past the last slot and -1 lies before the first.
    for (int position : {512, -1}) {
        Variable* state = Value("");
        Variable* member = new Variable("", 0, int32_t{position});
        state->SetElement(AggregateKey("stack_pos", 9), member);
        member->Release();
        EXPECT_EQ(CallInteger("xml_parse_section_setstate", {state}), 0);
        // A refused state leaves no context, so a section step fails just as it does before init.
        EXPECT_EQ(Section(Value(""), Value("")), 0);
        EXPECT_EQ(Error().second, "Persistent section-parsing context does not exist");
    }
    // A state whose file is gone is installed all the same, and simply ends.
    Variable* state = Value("");
    EXPECT_EQ(CallInteger("xml_parse_section_setstate", {state}), 0);
    EXPECT_NE(At(state, "filepath"), nullptr);  // missing members are made empty
    Variable* eof = Value("");
    EXPECT_EQ(Section(Value(""), eof), 1);
    EXPECT_EQ(eof->ValueInteger(), 1);
}

}  // namespace
