// Templates made of random pieces of the language: whatever the parser accepts or refuses, and
// whatever the tree compilation and code generation make of it, nothing may crash or leak (the
// sanitizers watch), and every refusal comes with a message.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "template/tcCompileContext.h"
#include "template/tcParser.h"
#include "tests/hostbinding/TestOutput.h"
#include "values/Dictionary.h"
#include "values/SegmentManager.h"

namespace {

// Tag openers, keywords, attribute fragments, stray punctuation and odd bytes such as a backslash
// escape and a non-ASCII UTF-8 sequence. Random sequences of these are mostly malformed, but some
// form complete tags, so the later stages run too.
const char* const kPieces[] = {"<zkt:",
                               "</zkt:",
                               "<",
                               "</",
                               "&",
                               "&zkt:",
                               "&zkta:",
                               "&zkts",
                               "global",
                               ":",
                               ";",
                               "=",
                               "\"",
                               "'",
                               ">",
                               "/>",
                               " ",
                               "\n",
                               "if",
                               "elseif",
                               "else",
                               "item",
                               "foreach",
                               "while",
                               "call",
                               "do",
                               "zirk",
                               "eval",
                               "assign",
                               "comment",
                               "capture",
                               "fragment",
                               "exit",
                               "foreachstop",
                               "whilecontinue",
                               "callstop",
                               " expr=\"a\"",
                               " name=\"n\"",
                               " param='p'",
                               " iterator=\"i\"",
                               " array=\"x:y\"",
                               " code=\"c\"",
                               " share=\"global:s\"",
                               " value=\"1 + 2\"",
                               " file=\"'f'\"",
                               " action=\"'u'\" method=\"'GET'\"",
                               " variable=\"v\"",
                               " output=\"off\"",
                               " compresswhitespace=\"on\"",
                               "text",
                               "42",
                               "-",
                               "[1]",
                               "a\\b",
                               "\xc3\xa9",
                               "zkt",
                               "x"};

TEST(RandomTemplates, NothingCrashesOrLeaks) {
    // A fixed seed produces the same 3000 templates on every run, so any failure can be repeated.
    std::mt19937 random(20240611);
    // The distribution includes both ends, hence the minus one.
    std::uniform_int_distribution<size_t> piece(0, sizeof kPieces / sizeof kPieces[0] - 1);
    std::uniform_int_distribution<int> count(1, 40);
    int accepted = 0;
    for (int round = 0; round < 3000; round++) {
        std::string text;
        for (int n = count(random); n > 0; n--) text += kPieces[piece(random)];
        tcParser parser;
        parser.SetSource(text.data(), static_cast<int32_t>(text.size()));
        if (!parser.Parse()) {
            // Refusals carry a located message that begins with "At". Checking its first character
            // also requires the message to be non-empty.
            EXPECT_EQ(parser.Error().Text()[0], 'A') << text;
            continue;
        }
        accepted++;
        TestOutput output;
        // Accepted trees are dumped as well, so the dumper sees every accepted shape.
        parser.Dump(&output);
        Dictionary dictionary;
        tcCompileContext context("t.zkc", nullptr, &dictionary, nullptr, 0);
        // Compile errors and unclosed tags count as acceptable outcomes, and generation is simply
        // skipped.
        if (!parser.Compile(&context) || !context.CheckUnclosed()) continue;
        // A segment is started before items and rendering are generated, the same order as in the
        // nesting test.
        context.Segments()->StartSegment();
        context.GenerateItems();
        // The result is ignored; only crashes and leaks fail this test.
        context.GenerateRender();
    }
    // Without this check, a piece set that the parser almost always refuses would leave
    // compilation and generation untested.
    EXPECT_GT(accepted, 100);
}

}  // namespace
