// zirk_splitstring and zirk_joinstring with their option words.
#include <string>
#include <vector>

#include "hostbinding/HostProvider.h"
#include "tests/builtins/LibraryFixture.h"
#include "values/AggregateKey.h"
#include "values/Variable.h"

namespace {

// The fixture loads the string library for every test, and the two helpers wrap the split and join
// rows so that each case comes down to one string comparison.
class SplitJoinTest : public LibraryFixture {
   protected:
    SplitJoinTest() : LibraryFixture(ZKB_STRING_LIBRARY) {}

    // The split's result and its output array as "count [1:a,2:b]".
    std::string Split(const std::string& text, const std::string& separator,
                      const std::string& flags) {
        // The output array starts empty, so the dump shows only what the split stored; when
        // nothing is stored it dumps as "", and the result reads "0 " with its trailing space.
        ScriptValue output = Empty();
        // The arguments go as text, separator, output array and flags; the output is read back
        // after the call, so the row writes its pieces into that variable.
        ScriptValue count =
            Call("zirk_splitstring", {Text(text), Text(separator), output, Text(flags)});
        // The count comes back as the row's result value, separate from the elements stored in the
        // output array.
        return count.Text() + " " + output.Dump();
    }
    // Flags are a comma list of option words such as "noempty", "escape" and "insensitive", passed
    // as one text.
    std::string Join(ScriptValue& input, const std::string& separator, const std::string& flags) {
        return CallText("zirk_joinstring", {input, Text(separator), Text(flags)});
    }
};

// Empty text gives one empty piece unless "noempty" is set. Option words are trimmed and matched
// without case ("Trim, UPPER"), while unknown or misspelt words ("NoEmptyx") are ignored. With
// both "lower" and "upper", "Ab" becomes "ab". The separator is case-sensitive unless
// "insensitive" is set. An empty separator keeps the whole text as one piece. Under "escaped", a
// backslash takes the next byte as it is, and a lone trailing backslash is dropped.
TEST_F(SplitJoinTest, Splitting) {
    const struct {
        std::string text;
        std::string separator;
        std::string flags;
        std::string expected;
    } cases[] = {
        {"a,b,,c", ",", "", "4 [1:a,2:b,3:,4:c]"},
        {"a,b,,c", ",", "noempty", "3 [1:a,2:b,3:c]"},
        {"", ",", "", "1 [1:]"},
        {"", ",", "noempty", "0 "},
        {" A , b ", ",", "Trim, UPPER", "2 [1:A,2:B]"},
        {" A , b ", ",", "ltrim", "2 [1:A ,2:b ]"},
        {" A , b ", ",", "rtrim,lower", "2 [1: a,2: b]"},
        {"Ab", ",", "lower,upper", "1 [1:ab]"},
        {"a, ,b", ",", "trim,noempty", "2 [1:a,2:b]"},
        {"aXbxc", "x", "", "2 [1:aXb,2:c]"},
        {"aXbxc", "x", "insensitive", "3 [1:a,2:b,3:c]"},
        {"a\\,b,c", ",", "escaped", "2 [1:a,b,2:c]"},
        {"a\\\\,b", ",", "escaped", "2 [1:a\\,2:b]"},
        {"a\\\\\\,b", ",", "escaped", "1 [1:a\\,b]"},
        {"a\\,b,c", ",", "", "3 [1:a\\,2:b,3:c]"},
        {"x\\", ",", "escaped", "1 [1:x]"},
        {"a,b", "", "", "1 [1:a,b]"},
        {"a::b::", "::", "", "3 [1:a,2:b,3:]"},
        {"a,b", ",", " unknown , noempty ,", "2 [1:a,2:b]"},
        {"a,b", ",", "NoEmptyx", "2 [1:a,2:b]"},
    };
    // The failure message quotes all three inputs so the failing row can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text, c.separator, c.flags), c.expected)
            << "'" << c.text << "' at '" << c.separator << "' with '" << c.flags << "'";
    }
}

TEST_F(SplitJoinTest, SplittingStoresFromIndexOneAndKeepsLaterElements) {
    // The output already holds three elements before the split.
    ScriptValue output = Texts({"old1", "old2", "old3"});
    // The row returns the number of pieces stored, 2, not the size of the array afterwards.
    EXPECT_EQ(CallInteger("zirk_splitstring", {Text("x,y"), Text(","), output, Text("")}), 2);
    EXPECT_EQ(output.Dump(), "[1:x,2:y,3:old3]");
}

TEST_F(SplitJoinTest, Joining) {
    // An empty element keeps both separators around it ("a,,b") unless "noempty" drops it.
    ScriptValue abc = Texts({"a", "", "b"});
    EXPECT_EQ(Join(abc, ",", ""), "a,,b");
    EXPECT_EQ(Join(abc, ",", "noempty"), "a,b");
    ScriptValue leading_empty = Texts({"", "", "a", "", "b", ""});
    EXPECT_EQ(Join(leading_empty, "-", ""), "--a--b-");
    EXPECT_EQ(Join(leading_empty, "-", "noempty"), "a-b");
    ScriptValue scalar = Text("x");
    // A scalar input joins as its own text, and a structure input gives "".
    EXPECT_EQ(Join(scalar, ",", ""), "x");
    ScriptValue member = Text("m");
    ScriptValue structure = Structure({{"m", &member}});
    EXPECT_EQ(Join(structure, ",", ""), "");
    ScriptValue nested = Texts({"n"});
    ScriptValue inner = Text("z");
    // An aggregate element joins as an empty piece: "z", "" and "z" give "z++z", and "noempty"
    // drops the empty piece.
    ScriptValue with_aggregate = Array({&inner, &nested, &inner});
    EXPECT_EQ(Join(with_aggregate, "+", ""), "z++z");
    EXPECT_EQ(Join(with_aggregate, "+", "noempty"), "z+z");
    ScriptValue gappy = Texts({"a"});
    ScriptValue c = Text("c");
    // Element 4 is set after a gap at indices 2 and 3; the missing indices add nothing, and the
    // later element is still joined.
    zkVariable_Set_Array_Element(4, c.Handle(), gappy.Handle());
    EXPECT_EQ(Join(gappy, "", ""), "ac");
    // Index 0 is a key, but array walks count from 1: it is left out, and the rest joined.
    ScriptValue zero = Text("0");
    zkVariable_Set_Array_Element(0, zero.Handle(), gappy.Handle());
    EXPECT_EQ(Join(gappy, "", ""), "ac");
}

TEST_F(SplitJoinTest, EscapingRoundTrips) {
    // "escape" puts a backslash before each separator and each backslash inside an element, and
    // "escaped" on the split removes them again.
    ScriptValue elements = Texts({"a,b", "c\\d"});
    std::string joined = Join(elements, ",", "escape");
    EXPECT_EQ(joined, "a\\,b,c\\\\d");
    EXPECT_EQ(Split(joined, ",", "escaped"), "2 [1:a,b,2:c\\d]");

    ScriptValue words = Texts({"oneANDtwo", "three"});
    EXPECT_EQ(Join(words, "and", "escape"), "oneANDtwoandthree");
    // With "insensitive", the "AND" inside the element matches the separator "and", so it is
    // escaped too, and the case-insensitive split gives the original two elements back.
    std::string insensitive = Join(words, "and", "escape,insensitive");
    EXPECT_EQ(insensitive, "one\\ANDtwoandthree");
    EXPECT_EQ(Split(insensitive, "and", "escaped,insensitive"), "2 [1:oneANDtwo,2:three]");
}

// A join longer than the longest text of a value (2^31 - 2 bytes) is refused before it is
// built: 2049 elements of 1 MiB each give "".
TEST_F(SplitJoinTest, JoinsLongerThanAValueAreRefused) {
    // 1 << 20 bytes is 1 MiB. 2049 of them make 2^31 + 2^20 bytes, which is past 2^31 - 2.
    ScriptValue piece = Text(std::string(1 << 20, 'j'));
    ScriptValue input = Empty();
    // Elements 1 to 2049 are all set to the same piece variable.
    for (int i = 1; i <= 2049; i++) input.get()->SetElement(AggregateKey(i), piece.get());
    EXPECT_EQ(Join(input, "", ""), "");
    ScriptValue fits = Array({&piece, &piece});
    // Two pieces plus one comma give 2 * 2^20 + 1 = 2097153 bytes; the shift binds tighter than
    // "|", so the expected size is (2 << 20) | 1.
    EXPECT_EQ(Join(fits, ",", "").size(), size_t{2} << 20 | 1);
}

}  // namespace
