// Deeply nested templates on an engine thread's small stack: trees of any depth are deleted
// without recursion, and tag bodies nest up to tcParser::kMaxNesting, past which the parse fails
// with a located message before any recursive walk of the tree runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/StackThread.h"
#include "template/ExpressionCompiler.h"
#include "template/tcCompileContext.h"
#include "template/tcParseTree.h"
#include "template/tcParser.h"
#include "tests/hostbinding/TestOutput.h"
#include "values/Dictionary.h"
#include "values/SegmentManager.h"

namespace {

constexpr size_t kEngineStack = 256 * 1024;
constexpr int kLimit = static_cast<int>(tcParser::kMaxNesting);

tcParseTree* Word() { return new tcParseTree_Literal(1, 1, "a", 1); }

// A tag of the given kind around the body.
tcParseTree* Around(int kind, tcParseTree* body) {
    switch (kind) {
        case 0:
            return (new tcParseTree_Item(Word(), nullptr))->Append(body);
        case 1:
            return new tcParseTree_If(new tcParseTree_IfCond(Word(), body, {}));
        case 2:
            return (new tcParseTree_Foreach(Word(), new tcParseTree_Array(false, Word(), {})))
                ->Append(body);
        case 3:
            return new tcParseTree_While(Word(), body, {});
        case 4:
            return new tcParseTree_Call(new tcParseTree_AttributeList(), body, {});
        default:
            return new tcParseTree_Capture(new tcParseTree_AttributeList(), body, {});
    }
}

TEST(TemplateNesting, DeepTreesAreDeletedWithoutRecursion) {
    struct Run {
        uint32_t nesting = 0;
    } run;
    auto body = [](void* context) {
        constexpr int kLevels = 100000;
        tcParseTree* tree = new tcParseTree_Template({Word()});
        for (int level = 0; level < kLevels; level++) {
            tree = new tcParseTree_Template({Word(), Around(level % 6, tree)});
        }
        static_cast<Run*>(context)->nesting = tree->Nesting();
        delete tree;
    };
    ASSERT_TRUE(RunWithStack(kEngineStack, body, &run));
    EXPECT_EQ(run.nesting, 100000u);
}

// What each stage made of a template: the parse, the tree's compile, code generation and dump
// all run, as far as the one before succeeded.
struct Result {
    int ok = 0;
    std::string error;
};

Result CompileAndDump(const std::string& text) {
    Dictionary dictionary;
    tcCompileContext context("site/page.zkc", nullptr, &dictionary, nullptr, 0);
    tcParser parser;
    parser.SetSource(text.data(), static_cast<int32_t>(text.size()));
    Result result;
    result.ok = parser.Parse() && parser.Compile(&context) && context.CheckUnclosed();
    if (result.ok) {
        context.Segments()->StartSegment();
        context.GenerateItems();
        result.ok = context.GenerateRender();
    }
    TestOutput output;
    parser.Dump(&output);
    result.error = result.ok ? "" : parser.Error().Text();
    return result;
}

struct Shape {
    const char* open;
    const char* close;
};

// The shapes nest their tags in turn; the innermost body ends with the deepest expression.
std::string Nested(const std::vector<Shape>& shapes, int levels) {
    std::string text;
    for (int i = 0; i < levels; i++) text += shapes[i % shapes.size()].open;
    int deepest = ExpressionCompiler::kMaxNesting;
    text += "<zkt:fragment code=\"x\"/>&zkt:a:b;<zkt:eval expr=\"" + std::string(deepest, '(') +
            "1" + std::string(deepest, ')') + "\"/>";
    for (int i = levels - 1; i >= 0; i--) text += shapes[i % shapes.size()].close;
    return text;
}

TEST(TemplateNesting, BodiesNestUpToTheLimitOnASmallStack) {
    const Shape kIf = {"<zkt:if expr=\"a\">", "</zkt:if>"};
    const Shape kElse = {"<zkt:if expr=\"a\">x<zkt:elseif expr=\"b\">y<zkt:else>", "</zkt:if>"};
    const Shape kForeach = {"<zkt:foreach iterator=\"i\" array=\"a\">", "</zkt:foreach>"};
    const Shape kItem = {"<zkt:item name=\"a\">", "</zkt:item>"};
    const Shape kWhile = {"<zkt:while expr=\"a\">", "</zkt:while>"};
    const Shape kCall = {"<zkt:call action=\"'u'\" method=\"'GET'\">", "</zkt:call>"};
    const Shape kCapture = {"<zkt:capture variable=\"l.c\">", "</zkt:capture>"};
    const struct {
        std::vector<Shape> shapes;
        // The message past the limit, however far: the outermost tag at its opening tag.
        const char* past;
    } cases[] = {
        {{kIf}, "At 1:1-1:8 - ZKT:IF with too many nested levels"},
        // The else branch holds the body past the limit.
        {{kElse}, "At 1:1-1:8 - ZKT:IF with too many nested levels"},
        {{kForeach}, "At 1:1-1:36 - ZKT:FOREACH with too many nested levels"},
        {{kItem}, "At 1:1-1:18 - ZKT:ITEM with too many nested levels"},
        {{kWhile}, "At 1:1-1:11 - ZKT:WHILE with too many nested levels"},
        {{kCall}, "At 1:1-1:38 - ZKT:CALL with too many nested levels"},
        {{kCapture}, "At 1:1-1:28 - ZKT:CAPTURE with too many nested levels"},
        {{kCall, kItem, kIf, kForeach, kElse, kWhile, kCapture},
         "At 1:1-1:38 - ZKT:CALL with too many nested levels"},
        {{kItem, kCall}, "At 1:1-1:18 - ZKT:ITEM with too many nested levels"},
    };
    struct Run {
        std::vector<std::string> texts;
        std::vector<Result> results;
    } run;
    for (const auto& c : cases) {
        run.texts.push_back(Nested(c.shapes, kLimit));
        run.texts.push_back(Nested(c.shapes, kLimit + 1));
        // Deep enough to overflow the stack in a recursive walk, yet within the parser's stack.
        run.texts.push_back(Nested(c.shapes, 1000));
        // Far past the limit, as a crafted template would be: the parser's stack runs out
        // before the first tag closes.
        run.texts.push_back(Nested(c.shapes, 5000));
    }
    auto body = [](void* context) {
        Run* run = static_cast<Run*>(context);
        for (const std::string& text : run->texts) run->results.push_back(CompileAndDump(text));
    };
    ASSERT_TRUE(RunWithStack(kEngineStack, body, &run));
    ASSERT_EQ(run.results.size(), run.texts.size());
    for (size_t i = 0; i < run.texts.size(); i++) {
        const Result& result = run.results[i];
        const auto& c = cases[i / 4];
        std::string shape =
            run.texts[i].substr(0, 40) + "... (" + std::to_string(run.texts[i].size()) + " bytes)";
        switch (i % 4) {
            case 0:
                EXPECT_EQ(result.ok, 1) << shape << ": " << result.error;
                break;
            case 1:
                EXPECT_EQ(result.ok, 0) << shape;
                EXPECT_EQ(result.error, c.past) << shape;
                break;
            case 2:
                EXPECT_EQ(result.ok, 0) << shape;
                EXPECT_EQ(result.error, c.past) << shape;
                break;
            default:
                EXPECT_EQ(result.ok, 0) << shape;
                EXPECT_EQ(result.error.substr(result.error.find(" - ")), " - memory exhausted")
                    << shape;
        }
    }
}

// The limit counts bodies inside bodies only: tags in sequence, each with a body, do not add up.
TEST(TemplateNesting, TagsInSequenceAreNotLimited) {
    const char* tags[] = {"<zkt:if expr=\"a\">x</zkt:if>",
                          "<zkt:foreach iterator=\"i\" array=\"a\">y</zkt:foreach>"};
    std::string text = "<zkt:item name=\"a\">";
    for (int i = 0; i < 20000; i++) text += tags[i % 2];
    text += "</zkt:item>";
    Result result;
    auto body = [](void* context) {
        auto* run = static_cast<std::pair<std::string*, Result*>*>(context);
        *run->second = CompileAndDump(*run->first);
    };
    std::pair<std::string*, Result*> run(&text, &result);
    ASSERT_TRUE(RunWithStack(kEngineStack, body, &run));
    EXPECT_EQ(result.ok, 1) << result.error;
}

}  // namespace
