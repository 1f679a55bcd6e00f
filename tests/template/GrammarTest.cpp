// The zkt: grammar through tcParser: which templates are accepted, the exact located messages of
// those that are not, and the trees that come out (shown through the dump).
#include <gtest/gtest.h>

#include <string>

#include "template/tcParseTree.h"
#include "template/tcParser.h"
#include "tests/hostbinding/TestOutput.h"

namespace {

// ok is Parse's integer answer, 1 or 0 in these tests. error is copied by its length. dump is
// whatever Dump writes, and every failing case expects it to be empty.
struct Parsed {
    int ok;
    std::string error;
    std::string dump;
};

// Parses one text with a fresh parser and always dumps, even after a failure, so the Errors cases
// can check that no tree is left behind.
Parsed ParseTemplate(const std::string& text) {
    tcParser parser;
    parser.SetSource(text.data(), static_cast<int32_t>(text.size()));
    Parsed parsed;
    parsed.ok = parser.Parse();
    // Copies the error by its stored length rather than reading up to a NUL.
    parsed.error.assign(parser.Error().Text(), static_cast<size_t>(parser.Error().Length()));
    TestOutput output;
    parser.Dump(&output);
    parsed.dump = output.Text();
    return parsed;
}

// These all parse: plain markup, a stray '<' or '&', tags in either case, attributes in any order
// and with either quote, entity starts such as "&zkt:" that never form an entity, and an unclosed
// <zkt:if> hidden inside a comment. Each must give ok 1 and an empty error.
TEST(TemplateGrammar, Accepted) {
    const char* accepted[] = {
        "",
        "  \n\t ",
        "<b>bold</b> &amp; x",
        "a < b",
        "a </ b & c &",
        "<ZKT:IF EXPR=\"a\">x</zkt:if>",
        "<zkt:do />",
        "<zkt:exit>",
        "<zkt:exit/>",
        "<zkt:zirk compresswhitespace=\"on\" />",
        "<zkt:zirk output='off' compresswhitespace=\"on\"/>",
        "&zkt:a:b;",
        "&zkta:global:x;",
        "&zkt:x y",
        "&zkt:",
        "&zkt x",
        "<zkt:comment><zkt:if></zkt:comment>",
        "<zkt:item name=\"a\" param=''/>",
        "<zkt:item param=\"p\" name='a'><zkt:item name=\"b\"/></zkt:item >",
        "<zkt:fragment share=\"global:x:y\" code=\"c\"/>",
        "<zkt:foreach array = 'list' iterator=\"i\" >x<zkt:foreachcontinue/><zkt:foreachstop />"
        "</zkt:foreach>",
        "<zkt:while expr=\"\">x<zkt:whilestop/><zkt:whilecontinue/></zkt:while>",
        "<zkt:assign value=\"1 + 2\" name=\"l.x\" />",
        "<zkt:eval expr=\"l.x\"/>",
        "<zkt:do name=\"r\"file=\"'f'\" value='v'/>",
        "<zkt:call action=\"'u'\" method=\"'GET'\" timeout=\"\">b<zkt:callstop/><zkt:callcontinue/>"
        "</zkt:call>",
        "<zkt:capture variable=\"l.c\">text</zkt:capture>",
        "<zkt:if expr=\"a\">x<zkt:elseif expr=\"b\">y<zkt:else>z</zkt:if>",
        "<zkt:if expr=\"a\"><zkt:if expr=\"b\">x</zkt:if></zkt:if>",
    };
    // An empty error is required as well, so a parse that succeeds but leaves a message is caught.
    for (const char* text : accepted) {
        Parsed parsed = ParseTemplate(text);
        EXPECT_EQ(parsed.ok, 1) << text << "\n" << parsed.error;
        EXPECT_EQ(parsed.error, "") << text;
    }
}

// Messages give the start and end of the offending span as line:column, both counted from 1. For
// <zkt:item name="a">, the span 1:1-1:18 ends on the closing quote; the '>' at column 19 is left
// out. The tags of the eval, assign, fragment, zirk and do family and the stop/continue tags must
// self-close. <zkt:do/> fails because a space must follow the tag name.
TEST(TemplateGrammar, Errors) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"<zkt:foo/>", "At 1:6-1:8 - syntax error, unexpected IDENTIFIER"},
        {"</zkt:item>", "At 1:3-1:5 - syntax error, unexpected ZKT"},
        {"<zkt:item name=\"a\">", "At 1:1-1:18 - ZKT:ITEM with no matching end"},
        {"<zkt:if expr=\"x\">", "At 1:1-1:8 - ZKT:IF with no matching end"},
        {"<zkt:if expr=\"x\">a<zkt:else>b", "At 1:1-1:8 - ZKT:IF with no matching end"},
        {"<zkt:foreach iterator=\"i\" array=\"a\">",
         "At 1:1-1:36 - ZKT:FOREACH with no matching end"},
        {"<zkt:while expr=\"x\">", "At 1:1-1:11 - ZKT:WHILE with no matching end"},
        {"<zkt:call action=\"a\" method=\"m\">", "At 1:1-1:32 - ZKT:CALL with no matching end"},
        {"<zkt:capture variable=\"v\">", "At 1:1-1:26 - ZKT:CAPTURE with no matching end"},
        {"<zkt:eval expr=\"1+1\">", "At 1:1-1:20 - ZKT:EVAL must be self-closing"},
        {"<zkt:assign name=\"a\" value=\"b\">", "At 1:1-1:30 - ZKT:ASSIGN must be self-closing"},
        {"<zkt:fragment code=\"c\">", "At 1:1-1:22 - ZKT:FRAGMENT must be self-closing"},
        {"<zkt:zirk output=\"on\">", "At 1:1-1:21 - ZKT:ZIRK must be self-closing"},
        {"<zkt:do file=\"f\">", "At 1:1-1:8 - ZKT:DO must be self-closing"},
        {"<zkt:foreachstop>", "At 1:1-1:1 - ZKT:FOREACHSTOP must be self-closing"},
        {"<zkt:foreachcontinue >", "At 1:1-1:1 - ZKT:FOREACHCONTINUE must be self-closing"},
        {"<zkt:whilestop>", "At 1:1-1:1 - ZKT:WHILESTOP must be self-closing"},
        {"<zkt:whilecontinue>", "At 1:1-1:1 - ZKT:WHILECONTINUE must be self-closing"},
        {"<zkt:callstop>", "At 1:1-1:1 - ZKT:CALLSTOP must be self-closing"},
        {"<zkt:callcontinue>", "At 1:1-1:1 - ZKT:CALLCONTINUE must be self-closing"},
        {"<zkt:item name=\"a\"/ >",
         "At 1:19-1:19 - syntax error, unexpected TEXT, expecting /> or '>'"},
        {"<zkt:call action=\"x\">y</zkt:call >",
         "At 1:33-1:33 - syntax error, unexpected WHITESPACE, expecting '>'"},
        {"<zkt:item name=\"\">", "At 1:17-1:17 - syntax error, unexpected '\"'"},
        {"<zkt:if expr=\"a\">x</zkt:while>",
         "At 1:25-1:29 - syntax error, unexpected WHILE, expecting IF"},
        {"<zkt:do/>", "At 1:8-1:9 - syntax error, unexpected />, expecting WHITESPACE"},
        {"<zkt:item name=\"a\"><zkt:fragment code=\"x\"></zkt:item>",
         "At 1:45-1:47 - syntax error, unexpected ZKT"},
        {"<zkt:if expr=\"a\">x<zkt:else>y<zkt:else>z</zkt:if>",
         "At 1:35-1:38 - syntax error, unexpected ELSE"},
        {"<zkt:if expr=\"a\">x<zkt:else>y<zkt:elseif expr=\"b\">z</zkt:if>",
         "At 1:35-1:40 - syntax error, unexpected ELSEIF"},
        {"<zkt:item\nname=\"a\">\n", "At 1:1-2:8 - ZKT:ITEM with no matching end"},
        {"<zkt:foreach iterator=\"i\">",
         "At 1:26-1:26 - syntax error, unexpected '>', expecting WHITESPACE"},
        {"<zkt:zirk output=\"maybe\"/>",
         "At 1:19-1:23 - syntax error, unexpected IDENTIFIER, expecting ON or OFF"},
        // The end token starts after the last byte and ends on it.
        {"<zkt:comment>x", "At 1:15-1:14 - syntax error, unexpected end of file"},
    };
    // Every failure must leave ok 0 and nothing to dump.
    for (const auto& c : cases) {
        Parsed parsed = ParseTemplate(c.text);
        EXPECT_EQ(parsed.ok, 0) << c.text;
        EXPECT_EQ(parsed.error, c.error) << c.text;
        EXPECT_EQ(parsed.dump, "") << c.text;
    }
}

// Markup that is not zkt: passes through as one literal node. The number in each rule line is the
// line where that node starts or ends, as the multi-line cases in Trees show.
TEST(TemplateGrammar, PlainTextIsOneLiteral) {
    EXPECT_EQ(ParseTemplate("<b>bold</b> &amp; x").dump,
              "--- Starting literal ------    1 -------\n<b>bold</b> &amp; x\n"
              "--- Ending literal --------    1 -------\n");
    // Text up to a NUL byte; what follows is never read.
    EXPECT_EQ(
        ParseTemplate(std::string("a\0<zkt:foo/>", 12)).dump,
        "--- Starting literal ------    1 -------\na\n--- Ending literal --------    1 -------\n");
}

// Attributes are dumped in a fixed order per tag, not in source order: call lists action before
// method, and do lists file before value. A "global:" prefix is stripped and reported as "It's
// global", and a fragment's share gets "l.settings:" in front. assign and eval add nothing to the
// dump, and zirk adds only its setting lines.
TEST(TemplateGrammar, Trees) {
    const struct {
        const char* text;
        const char* dump;
    } cases[] = {
        {"<zkt:if expr=\"a\">x<zkt:elseif expr=\"b\">y<zkt:else>z</zkt:if>",
         "--- Starting if -----------    1 -------\n\texpr is a\n"
         "--- Starting literal ------    1 -------\nx\n--- Ending literal --------    1 -------\n"
         "--- Starting elseif -------    1 -------\n\texpr is b\n"
         "--- Starting literal ------    1 -------\ny\n--- Ending literal --------    1 -------\n"
         "--- Starting else ---------    0 -------\n"
         "--- Starting literal ------    1 -------\nz\n--- Ending literal --------    1 -------\n"
         "--- Ending if -------------    1 -------\n"},
        {"&zkt:a:b;",
         "--- Starting entity -------    1 -------\n\tencoding is 'none'\n\titem is a\n\tname is "
         "a:b\n"
         "--- Ending entity ---------    1 -------\n"},
        {"&zkta:global:x;",
         "--- Starting entity -------    1 -------\n\tIt's global\n\tencoding is 'attribute'\n"
         "\titem is x\n\tname is x\n--- Ending entity ---------    1 -------\n"},
        {"&zkts:a.b y",
         "--- Starting entity -------    1 -------\n\titem is a.b\n\tname is a.b\n"
         "--- Ending entity ---------    1 -------\n"
         "--- Starting literal ------    1 -------\n y\n--- Ending literal --------    1 "
         "-------\n"},
        {"&zkt: x&zkt",
         "--- Starting literal ------    1 -------\n&zkt: x&zkt\n--- Ending literal --------    1 "
         "-------\n"},
        // A newline token ends on its own line.
        {"<zkt:item name=\"a b\" param=\"it's\">\n<zkt:exit>\n</zkt:item>",
         "--- Starting item ---------    1 -------\n\tname is a b\n\tparam is it's\n"
         "--- Starting literal ------    1 -------\n\n\n--- Ending literal --------    1 -------\n"
         "--- Starting exit ---------    2 -------\n--- Ending exit -----------    2 -------\n"
         "--- Starting literal ------    2 -------\n\n\n--- Ending literal --------    2 -------\n"
         "--- Ending item -----------    3 -------\n"},
        {"<zkt:foreach iterator=\"p\" array=\"global:shop:products\">\n</zkt:foreach>",
         "--- Starting foreach ------    1 -------\n\tIt's global\n\titerator is p\n"
         "\tarray is shop:products\n"
         "--- Starting literal ------    1 -------\n\n\n--- Ending literal --------    1 -------\n"
         "--- Ending foreach --------    2 -------\n"},
        {"<zkt:fragment code=\"menu\" share=\"nav:top\"/>",
         "--- Starting fragment ---------    1 -------\n\tcode is menu\n"
         "\tshare is l.settings:nav:top\n--- Ending fragment -----------    1 -------\n"},
        {"<zkt:comment>a<zkt:if>b</zkt:x></zkt:comment>",
         "--- Starting comment ------    1 -------\n"
         "--- Starting literal ------    1 -------\na<zkt:if>b</zkt:x>\n"
         "--- Ending literal --------    1 -------\n--- Ending comment --------    1 -------\n"},
        {"<zkt:call method='m' action=\"a\" pin-digest=\"\">b</zkt:call>",
         "--- Starting call --------    1 -------\n\taction is a\n\tmethod is m\n\tpin-digest is \n"
         "--- Starting literal ------    1 -------\nb\n--- Ending literal --------    1 -------\n"
         "--- Ending call ----------    1 -------\n"},
        {"<zkt:do value=\"v\" file=\"f\" />",
         "--- Starting do --------    1 -------\n\tfile is f\n\tvalue is v\n"
         "--- Ending do ----------    1 -------\n"},
        {"<zkt:zirk compresswhitespace=\"off\" output=\"on\" />",
         "--- Whitespace compression disabled ----\n--- Output enabled ---------------------\n"},
        {"<zkt:assign name=\"a\" value=\"b\"/><zkt:eval expr=\"c\"/>", ""},
        {"<zkt:while expr=\"w\">\nx\n</zkt:while>",
         "--- Starting while --------    1 -------\n\texpr is w\n"
         "--- Starting literal ------    1 -------\n\nx\n\n--- Ending literal --------    2 "
         "-------\n"
         "--- Ending while ----------    1 -------\n"},
    };
    // A good parse is checked for ok before its dump, so a failure shows its error rather than
    // only an empty dump.
    for (const auto& c : cases) {
        Parsed parsed = ParseTemplate(c.text);
        EXPECT_EQ(parsed.ok, 1) << c.text << "\n" << parsed.error;
        EXPECT_EQ(parsed.dump, c.dump) << c.text;
    }
}

// 200 nested ifs parse but 3000 do not: the parser's stack runs out, and the failure comes back as
// an ordinary error instead of a crash.
TEST(TemplateGrammar, DeepNestingExhaustsTheStack) {
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; i++) text += "<zkt:if expr=\"a\">";
        for (int i = 0; i < depth; i++) text += "</zkt:if>";
        return text;
    };
    EXPECT_EQ(ParseTemplate(nested(200)).ok, 1);
    Parsed deep = ParseTemplate(nested(3000));
    EXPECT_EQ(deep.ok, 0);
    // Only the part from " - " on is compared, since the location in front is not checked.
    EXPECT_EQ(deep.error.substr(deep.error.find(" - ")), " - memory exhausted");
}

}  // namespace
