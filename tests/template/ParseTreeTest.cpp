// The template parse tree built by hand, as the grammar's actions build it: spans, text merging,
// flattening, attribute checks and the dump format.
#include <gtest/gtest.h>

#include <string>

#include "template/tcParseTree.h"
#include "tests/hostbinding/TestOutput.h"

namespace {

// Literals over one source text, each a token at an offset, on a line.
class ParseTreeTest : public ::testing::Test {
   protected:
    tcParseTree_Literal* Lit(int offset, int length, uint32_t line = 1, int32_t last = -1) {
        return new tcParseTree_Literal(line, last < 0 ? static_cast<int32_t>(line) : last,
                                       source_ + offset, length);
    }
    // Literal text is not terminated at the token's end, because it points into the middle of
    // source_. Only Length bytes are copied. A literal with no text, such as one built from no
    // tokens, yields an empty string instead of reading from null.
    static std::string Text(const tcParseTree_Literal* literal) {
        if (literal->Text() == nullptr) return std::string();
        return std::string(literal->Text(), static_cast<size_t>(literal->Length()));
    }
    // Captures a node's dump in a fresh TestOutput and returns the text, so a whole dump can be
    // compared as one string.
    static std::string Dumped(tcParseTree* node) {
        TestOutput output;
        node->Dump(&output);
        return output.Text();
    }

    // Offsets used below: hello 0, world 6, <b> 12, bold 15, </b> 19, items 24, the colon 29, name
    // 30.
    const char* source_ = "hello world <b>bold</b> items:name tail";
};

TEST_F(ParseTreeTest, TemplateMergesAdjacentLiteralsOverTheBytesBetween) {
    tcParseTree_Template root({});
    root.Append(Lit(0, 5, 1));  // hello
    root.Append(Lit(6, 5, 2));  // world
    ASSERT_EQ(root.Children().Count(), 1);
    auto* merged = static_cast<tcParseTree_Literal*>(root.Children().First());
    EXPECT_EQ(Text(merged), "hello world");
    EXPECT_EQ(merged->FirstLine(), 1u);
    EXPECT_EQ(merged->LastLine(), 2);
    EXPECT_EQ(root.FirstLine(), 1u);
    EXPECT_EQ(root.LastLine(), 2);
}

// The inner template's children move into the root. Its first literal joins the root's "hello"
// across the seam. The exit node stops further merging, so "items" stays a separate third child.
TEST_F(ParseTreeTest, AppendedTemplateIsFlattenedAndMergesAcrossTheSeam) {
    tcParseTree_Template root({Lit(0, 5)});
    auto* inner = new tcParseTree_Template(
        {Lit(6, 5, 3), new tcParseTree_Exit({Lit(12, 3, 3)}), Lit(24, 5, 4)});
    root.Append(inner);  // the emptied inner template is deleted
    ASSERT_EQ(root.Children().Count(), 3);
    tcParseTree* first = root.Children().First();
    EXPECT_EQ(first->Kind(), tcParseTree::kLiteral);
    EXPECT_EQ(Text(static_cast<tcParseTree_Literal*>(first)), "hello world");
    // Next continues from the earlier First call, so these checks depend on their order.
    EXPECT_EQ(root.Children().Next()->Kind(), tcParseTree::kExit);
    EXPECT_EQ(root.Children().Next()->Kind(), tcParseTree::kLiteral);
    EXPECT_EQ(root.LastLine(), 4);
}

// An empty token list gives a literal with null text, zero length and both lines zero.
TEST_F(ParseTreeTest, LiteralRangesUniteWhateverTheOrder) {
    tcParseTree_Literal empty({});
    EXPECT_EQ(empty.Text(), nullptr);
    EXPECT_EQ(empty.Length(), 0);
    EXPECT_EQ(empty.FirstLine(), 0u);
    EXPECT_EQ(empty.LastLine(), 0);

    // A later token appended to an earlier one, and the other way round.
    tcParseTree_Literal forward({Lit(12, 3), Lit(15, 4)});
    EXPECT_EQ(Text(&forward), "<b>bold");
    tcParseTree_Literal backward({Lit(15, 4, 5), Lit(12, 3, 2)});
    EXPECT_EQ(Text(&backward), "<b>bold");
    // FirstLine stays once set, LastLine takes the larger.
    EXPECT_EQ(backward.FirstLine(), 5u);
    EXPECT_EQ(backward.LastLine(), 5);
    // A range inside the first leaves it as it is.
    tcParseTree_Literal inner({Lit(0, 11), Lit(2, 3)});
    EXPECT_EQ(Text(&inner), "hello world");
}

TEST_F(ParseTreeTest, NodesWhoseTokensGiveNoSpan) {
    tcParseTree_Boolean on(true, {Lit(0, 2, 7)});
    EXPECT_EQ(on.FirstLine(), 0u);
    tcParseTree_Attribute attribute("name", Lit(0, 5, 3), {Lit(6, 1, 3)});
    EXPECT_EQ(attribute.FirstLine(), 0u);
    EXPECT_EQ(attribute.LastLine(), 0);
    tcParseTree_Zirk zirk(new tcParseTree_Boolean(true, {}), nullptr, {Lit(0, 1, 9)});
    EXPECT_EQ(zirk.LastLine(), 0);
    tcParseTree_IfCond otherwise(nullptr, new tcParseTree_Template({Lit(0, 5, 4)}), {Lit(6, 1, 4)});
    EXPECT_EQ(otherwise.FirstLine(), 0u);
    EXPECT_EQ(otherwise.LastLine(), 0);
}

// Appending a condition adds one branch. Appending a whole if moves both of its branches in and
// deletes it, so the count is 1 + 1 + 2 = 4. The last branch is the else, which has no expression.
TEST_F(ParseTreeTest, IfCollectsConditionsFromAppendedIfs) {
    tcParseTree_If root(new tcParseTree_IfCond(Lit(6, 1, 1), nullptr, {}), {Lit(12, 3, 1)});
    root.Append(new tcParseTree_IfCond(Lit(0, 1, 2), nullptr, {}));
    auto* more = new tcParseTree_If(new tcParseTree_IfCond(Lit(0, 1, 2), nullptr, {}));
    more->Append(new tcParseTree_IfCond(nullptr, nullptr, {}));
    root.Append(more);  // hands over its two branches and is deleted
    EXPECT_EQ(root.Conditions().Count(), 4);
    EXPECT_EQ(root.Conditions().Last()->Expression(), nullptr);
}

// Attributes are named in lower case while the messages use upper case. A missing attribute is
// reported only when required is true. A duplicate is reported whether or not the attribute is
// required, even when the required one is present.
TEST_F(ParseTreeTest, AttributeChecks) {
    auto attributes = [this](std::initializer_list<const char*> names) {
        auto* list = new tcParseTree_AttributeList;
        for (const char* name : names) list->Append(new tcParseTree_Attribute(name, Lit(0, 1), {}));
        return list;
    };
    const struct {
        std::initializer_list<const char*> present;
        bool required;
        const char* expected;  // null: accepted
    } cases[] = {
        {{"action", "method"}, true, nullptr},
        {{"method"}, true, "Missing required attribute ACTION for ZKT:CALL"},
        {{"method"}, false, nullptr},
        {{"action", "method", "action"}, true, "Duplicate attribute ACTION for ZKT:CALL"},
        {{"action", "action"}, false, "Duplicate attribute ACTION for ZKT:CALL"},
    };
    for (const auto& c : cases) {
        // Each case gets its own list, and the list is deleted after the check.
        tcParseTree_AttributeList* list = attributes(c.present);
        const char* message = list->Check(c.required, "CALL", "ACTION");
        if (c.expected == nullptr) {
            EXPECT_EQ(message, nullptr);
        } else {
            ASSERT_NE(message, nullptr);
            EXPECT_STREQ(message, c.expected);
        }
        delete list;
    }
}

TEST_F(ParseTreeTest, AttributeListSpanComesFromTheValues) {
    tcParseTree_AttributeList list;
    list.Append(new tcParseTree_Attribute("file", Lit(0, 1, 3), {}));
    list.Append(new tcParseTree_Attribute("name", Lit(0, 1, 6), {}));
    EXPECT_EQ(list.FirstLine(), 3u);
    EXPECT_EQ(list.LastLine(), 6);
    // The attribute was appended as "name" but is found by "NAME".
    EXPECT_NE(list.Attributes().FindFirst("NAME"), nullptr);
}

TEST_F(ParseTreeTest, DumpOfPlainTextAndOfAnEntityWithEachEncoding) {
    tcParseTree_Template text({Lit(0, 11, 1, 2)});
    // Each dump section has a header with the node kind and its first line, padded with dashes,
    // and a footer with its last line, here 2.
    EXPECT_EQ(Dumped(&text),
              "--- Starting literal ------    1 -------\nhello world\n"
              "--- Ending literal --------    2 -------\n");

    // items:name at offset 24: item "items", name "name".
    const struct {
        // A character code, or 0 for none. The 's' case prints no encoding line, and global adds
        // its own line before the encoding.
        int encoding;
        bool global;
        const char* lines;
    } cases[] = {
        {0, false, "\tencoding is 'none'\n"},
        {'a', false, "\tencoding is 'attribute'\n"},
        {'e', true, "\tIt's global\n\tencoding is 'entity'\n"},
        {'j', false, "\tencoding is 'javascript'\n"},
        {'s', false, ""},
    };
    for (const auto& c : cases) {
        auto* prefix = new tcParseTree_Prefix(c.encoding, Lit(12, 1, 4), Lit(13, 2, 4));
        // The item is "items" and the name is "name", joined by the colon token at 29. The dump
        // shows the name as the whole "items:name" span.
        tcParseTree_Entity entity(c.global, prefix, Lit(24, 5, 4), Lit(30, 4, 4), {Lit(29, 1, 4)});
        EXPECT_EQ(Dumped(&entity), std::string("--- Starting entity -------    4 -------\n") +
                                       c.lines + "\titem is items\n\tname is items:name\n" +
                                       "--- Ending entity ---------    4 -------\n");
    }
}

TEST_F(ParseTreeTest, DumpOfBlocks) {
    // An if with an else branch whose condition has no span.
    tcParseTree_If branches(
        new tcParseTree_IfCond(Lit(0, 5, 2), new tcParseTree_Template({Lit(6, 5, 3)}), {}),
        {Lit(12, 3, 1), Lit(19, 4, 5)});
    branches.Append(new tcParseTree_IfCond(nullptr, new tcParseTree_Template({Lit(15, 4, 4)}), {}));
    EXPECT_EQ(
        Dumped(&branches),
        "--- Starting if -----------    2 -------\n\texpr is hello\n"
        "--- Starting literal ------    3 -------\nworld\n--- Ending literal --------    3 "
        "-------\n"
        "--- Starting else ---------    0 -------\n"
        "--- Starting literal ------    4 -------\nbold\n--- Ending literal --------    4 -------\n"
        "--- Ending if -------------    5 -------\n");

    tcParseTree_While loop(Lit(0, 5, 2), new tcParseTree_Template({}), {Lit(30, 4, 9)});
    EXPECT_EQ(Dumped(&loop),
              "--- Starting while --------    2 -------\n\texpr is hello\n"
              "--- Ending while ----------    2 -------\n");

    // Zirk flags dump as fixed lines with no line numbers.
    tcParseTree_Zirk flags(new tcParseTree_Boolean(true, {}), new tcParseTree_Boolean(false, {}));
    EXPECT_EQ(
        Dumped(&flags),
        "--- Whitespace compression enabled -----\n--- Output disabled --------------------\n");

    tcParseTree_Assign assign(Lit(0, 5), Lit(6, 5));
    tcParseTree_Eval eval(Lit(0, 5), {});
    // Assignments and evaluations add nothing to the dump.
    EXPECT_EQ(Dumped(&assign) + Dumped(&eval), "");

    // A global share is shown with a "g." prefix on its name.
    tcParseTree_Fragment fragment(Lit(0, 5, 2), new tcParseTree_Share(true, Lit(24, 5, 2), {}));
    EXPECT_EQ(Dumped(&fragment),
              "--- Starting fragment ---------    2 -------\n\tcode is hello\n\tshare is g.items\n"
              "--- Ending fragment -----------    2 -------\n");

    // The dump lists action before method, whatever order the attributes were appended in.
    auto* attributes = new tcParseTree_AttributeList;
    attributes->Append(new tcParseTree_Attribute("method", Lit(0, 5, 1), {}));
    attributes->Append(new tcParseTree_Attribute("action", Lit(6, 5, 1), {}));
    tcParseTree_Call call(attributes, new tcParseTree_Template({Lit(15, 4, 2)}), {});
    EXPECT_EQ(
        Dumped(&call),
        "--- Starting call --------    1 -------\n\taction is world\n\tmethod is hello\n"
        "--- Starting literal ------    2 -------\nbold\n--- Ending literal --------    2 -------\n"
        "--- Ending call ----------    2 -------\n");

    tcParseTree_Foreach foreach (Lit(0, 5, 1), new tcParseTree_Array(false, Lit(24, 5, 1), {}));
    foreach
        .Append(new tcParseTree_Template({new tcParseTree_Foreachstop({Lit(12, 3, 2)})}));
    EXPECT_EQ(Dumped(&foreach),
              "--- Starting foreach ------    1 -------\n\titerator is hello\n\tarray is items\n"
              "--- foreachstop -----------    2 -------\n"
              "--- Ending foreach --------    1 -------\n");
}

}  // namespace
