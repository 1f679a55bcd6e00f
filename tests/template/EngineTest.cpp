// The GLR engine over a small grammar of its own: splitting and merging stacks with deferred
// actions, ambiguity, the stack limit, syntax-error messages and failing actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "template/tcGlrEngine.h"
#include "tests/template/EngineTestClient.h"

// Every Parse call uses this one shared table object.
extern const tcGlrTables kEngineTestGrammar;

namespace {

// A new engine is made for each parse over the shared grammar. The client both feeds the tokens
// and records every action, message and ambiguity, and Run's status is returned.
int Parse(EngineTestClient& client) {
    tcGlrEngine engine(kEngineTestGrammar, &client);
    return engine.Run();
}

// In the log, tag 0 marks the final merge, whose text becomes result. With "bnnz" the parse splits
// after the first n. The action for that reduction waits until a single stack survives, then runs
// before the later actions, giving 5, 4, 0.
TEST(GlrEngine, SplitStacksDieAndDeferredActionsRunInOrder) {
    EngineTestClient shifted("bnny");
    EXPECT_EQ(Parse(shifted), tcGlrEngine::kAccepted);
    EXPECT_EQ(shifted.log, (std::vector<int>{3, 0}));
    EXPECT_EQ(shifted.result, "bnny");

    EngineTestClient reduced("bnnz");
    EXPECT_EQ(Parse(reduced), tcGlrEngine::kAccepted);
    // The reduction of the first n was deferred while the parse was split.
    EXPECT_EQ(reduced.log, (std::vector<int>{5, 4, 0}));
    EXPECT_EQ(reduced.result, "bnnz");
    EXPECT_TRUE(reduced.errors.empty());
}

// The fourth character fails on every stack, so the error is placed at column 4. The log still
// shows the deferred action (tag 5) that ran when the last stack was brought back for the report.
TEST(GlrEngine, AllStacksDyingIsASyntaxErrorAtTheToken) {
    EngineTestClient client("bnnn");
    EXPECT_EQ(Parse(client), tcGlrEngine::kFailed);
    ASSERT_EQ(client.errors.size(), 1u);
    // The stack deleted last comes back: its deferred action runs and its state names what it
    // expected.
    EXPECT_EQ(client.errors[0], "At 1:4-1:4 - syntax error, unexpected 'n', expecting 'z'");
    EXPECT_EQ(client.log, (std::vector<int>{5}));
}

// Three n joined by two '+' can be grouped two ways, so the error spans tokens 2 through 6, and
// the report lists both derivations.
TEST(GlrEngine, TwoDerivationsAreAnAmbiguity) {
    EngineTestClient client("an+n+n");
    EXPECT_EQ(Parse(client), tcGlrEngine::kFailed);
    ASSERT_EQ(client.errors.size(), 1u);
    EXPECT_EQ(client.errors[0], "At 1:2-1:6 - syntax is ambiguous");
    // The sums over tokens 2 and 4 were reduced before the split, so they are resolved.
    EXPECT_EQ(client.ambiguity,
              "Ambiguity detected.\n"
              "Option 1,\n"
              "  amb -> <Rule 13, tokens 2 .. 6>\n"
              "    amb -> <Rule 13, tokens 2 .. 4>\n"
              "      amb <tokens 2 .. 2>\n"
              "      '+' <tokens 3 .. 3>\n"
              "      amb <tokens 4 .. 4>\n"
              "    '+' <tokens 5 .. 5>\n"
              "    amb -> <Rule 14, tokens 6 .. 6>\n"
              "      'n' <tokens 6 .. 6>\n"
              "\n"
              "Option 2,\n"
              "  amb -> <Rule 13, tokens 2 .. 6>\n"
              "    amb <tokens 2 .. 2>\n"
              "    '+' <tokens 3 .. 3>\n"
              "    amb -> <Rule 13, tokens 4 .. 6>\n"
              "      amb <tokens 4 .. 4>\n"
              "      '+' <tokens 5 .. 5>\n"
              "      amb -> <Rule 14, tokens 6 .. 6>\n"
              "        'n' <tokens 6 .. 6>\n"
              "\n");
}

// A depth of 5000 fits on the engine's stack, while 10000 exhausts it. Only the message after " -
// " is compared, because the column where the limit is hit is not pinned.
TEST(GlrEngine, NestingBeyondTheStackLimitExhaustsMemory) {
    // Produces a 'c' followed by depth opening and depth closing parentheses, which is 2 * depth +
    // 1 characters.
    auto nested = [](int depth) {
        return "c" + std::string(static_cast<size_t>(depth), '(') +
               std::string(static_cast<size_t>(depth), ')');
    };
    EngineTestClient deep(nested(5000));
    EXPECT_EQ(Parse(deep), tcGlrEngine::kAccepted);
    EngineTestClient deeper(nested(10000));
    EXPECT_EQ(Parse(deeper), tcGlrEngine::kMemoryExhausted);
    ASSERT_EQ(deeper.errors.size(), 1u);
    EXPECT_EQ(deeper.errors[0].substr(deeper.errors[0].find(" - ")), " - memory exhausted");
}

// Lex puts each token at column position + 1, so end of file after "d" is reported at 1:2 and
// after "" at 1:1. Both a character the grammar lacks ('x') and the code 1000 from '!' show as
// $undefined.
TEST(GlrEngine, SyntaxErrorMessages) {
    const struct {
        const char* input;
        const char* message;
    } cases[] = {
        {"", "At 1:1-1:1 - syntax error, unexpected end of file"},
        {"d", "At 1:2-1:2 - syntax error, unexpected end of file, expecting 'f' or 'g'"},
        {"dx", "At 1:2-1:2 - syntax error, unexpected $undefined, expecting 'f' or 'g'"},
        {"d!", "At 1:2-1:2 - syntax error, unexpected $undefined, expecting 'f' or 'g'"},
        {"dfn", "At 1:3-1:3 - syntax error, unexpected 'n', expecting 'y' or 'g'"},
        {"dfyn", "At 1:4-1:4 - syntax error, unexpected 'n', expecting NAME"},
        {"dfgN", "At 1:4-1:4 - syntax error, unexpected NAME, expecting 'h'"},
        // Five tokens could follow: none is listed.
        {"dgz", "At 1:3-1:3 - syntax error, unexpected 'z'"},
    };
    for (const auto& c : cases) {
        EngineTestClient client(c.input);
        EXPECT_EQ(Parse(client), tcGlrEngine::kFailed) << c.input;
        ASSERT_EQ(client.errors.size(), 1u) << c.input;
        EXPECT_EQ(client.errors[0], c.message) << c.input;
    }
}

// FailRule frees the values, reports at the first symbol's location (1:1 here) and returns the
// action error, which ends the parse with only its own message. With a single n, the rule does not
// fail.
TEST(GlrEngine, AFailingActionEndsTheParseWithItsOwnMessage) {
    EngineTestClient client("enn");
    EXPECT_EQ(Parse(client), tcGlrEngine::kFailed);
    EXPECT_EQ(client.errors, (std::vector<std::string>{"At 1:1-1:1 - three is too many"}));
    EngineTestClient fine("en");
    EXPECT_EQ(Parse(fine), tcGlrEngine::kAccepted);
    EXPECT_EQ(fine.result, "en");
}

}  // namespace
