// The tag scanner's events, recorded by a parser that only writes them down.
#include <gtest/gtest.h>

#include <string>

#include "compiler/Parser.h"
#include "compiler/Tokenizer.h"

namespace {

// Turns the scanner's callbacks into a space-separated event string. Callbacks for expression
// content return 0 without recording, so an expression shows up only as begin and end.
class RecordingParser : public Parser {
   public:
    explicit RecordingParser(const std::string& source)
        : Parser(nullptr, nullptr, kSourceMode), source_(source) {
        // The tokenizer reads source_.data(), a member copy the initializer list has already
        // built. Pointing it at the caller's string would leave it reading freed memory once a
        // temporary, such as the one made from Case::source, is gone.
        SetTokenizer(new Tokenizer(source_.data(), static_cast<int>(source_.size()), 0));
    }

    std::string events;

    int ResetExpression() override { return Add("reset"); }
    int BeginExpression() override { return Add("begin"); }
    int EndExpression() override { return Add("end"); }
    int RestoreOutput() override { return 0; }
    int OpenTag(int tag_id, int closing, int, int, const char*) override {
        return Add((closing ? "close(" : "open(") + std::to_string(tag_id) + ")");
    }
    int AttributeName(const char* text, int length) override {
        return Add("name(" + std::string(text, length) + ")");
    }
    int AttributeValueText(const char* text, int length) override {
        return Add("value(" + std::string(text, length) + ")");
    }
    int CompleteTag(int self_closing) override {
        return Add("complete(" + std::to_string(self_closing) + ")");
    }
    int WriteHTML(const char* text, int length) override {
        return Add("html(" + std::string(text, length) + ")");
    }
    int WriteText(const char* text, int length) override {
        return Add("text(" + std::string(text, length) + ")");
    }
    int PushVariable(const char*, int, int, const char*, int, const char*, int) override {
        return 0;
    }
    int PushOperator(int, int, int, int, int) override { return 0; }
    int OpenParenthesis() override { return 0; }
    int BeginFunctionCall(const char*, int, int) override { return 0; }
    int CloseParenthesis() override { return 0; }
    int PushString(const char*, int) override { return 0; }
    int PushInteger(const char*, int) override { return 0; }
    int PushFloat(const char*, int) override { return 0; }
    int PushMemberName(const char*, int) override { return 0; }
    int BeginFile() override { return 0; }
    // Returns had_errors instead of 0, unlike every other recorder.
    int EndOfInput(int had_errors) override {
        Add(had_errors ? "eof(errors)" : "eof");
        return had_errors;
    }
    OpcodeQueue* Opcodes() override { return nullptr; }
    int InternVariable(const char*, int, int) override { return 0; }
    std::string SourceDigest() override { return std::string(32, '0'); }
    void WriteVariableOpcode(int, int, int, int, int) override {}
    void DropOperand() override {}
    int Comment(const char* text, int length) override {
        return Add("comment(" + std::string(text, length) + ")");
    }
    int Assembly(const char* text, int length) override {
        return Add("assembly(" + std::string(text, length) + ")");
    }

   private:
    // The blank goes only between events, so the first has none. Returning 0 lets each override
    // end in return Add(...).
    int Add(const std::string& event) {
        if (!events.empty()) events += " ";
        events += event;
        return 0;
    }
    std::string source_;
};

TEST(Scanner, Events) {
    struct Case {
        const char* source;
        const char* events;
    } cases[] = {
        {"a < b", "text(a ) text(< b) eof"},
        {"<ZkCLOSE NAME=\"x\"/>", "open(29) name(NAME) value(x) complete(1) complete(0) eof"},
        {"<ZkCLOSE NAME='x y'>", "open(29) name(NAME) value(x y) complete(0) eof"},
        {"<ZkCLOSE NAME=-1.5 VIEW=.5>",
         "open(29) name(NAME) value(-1.5) name(VIEW) value(.5) complete(0) eof"},
        {"<ZkCLOSE NAME=\"\">", "open(29) name(NAME) value() complete(0) eof"},
        {"<ZkFIND EXACT NAME=\"d\">", "open(33) name(EXACT) name(NAME) value(d) complete(0) eof"},
        {"<ZkCLOSE NAME=\"\\\"q\\\"\">", "open(29) name(NAME) value(\\\"q\\\") complete(0) eof"},
        {"<ZkCLOSE NAME=\"a\\\"b\">", "open(29) name(NAME) value(a\\\"b) complete(0) eof"},
        {"</ZkCLOSE>x", "close(29) complete(0) text(x) eof"},
        {"<ZkEVAL EXPR=\"{ }\">", "open(6) name(EXPR) begin end complete(0) eof"},
        {"<a href=\"{ }\">t</a>", "html(<a href=\") begin end html(\">) text(t) html(</a>) eof"},
        {"<br/>", "complete(1) html(<br/>) eof"},
        {"<ZkCOMMENT>x<y</zkcomment>z", "comment(x<y) text(z) eof"},
        {"<ZkASSEMBLY>\tnoop</ZkASSEMBLY>", "assembly(\tnoop) eof"},
        {"<ZkCOMMENT</ZkCOMMENT>", "comment() eof"},
        {"<!DOCTYPE html><p>", "html(<!DOCTYPE) html( html>) html(<p>) eof"},
    };
    // A fresh parser for each case keeps events from carrying over between cases.
    for (const Case& c : cases) {
        RecordingParser parser(c.source);
        // gtest streams LastMessage only when the check fails, to show why Parse did not return 0.
        EXPECT_EQ(parser.Parse(), 0) << c.source << ": " << parser.LastMessage();
        EXPECT_EQ(parser.events, c.events) << c.source;
    }
}

// An unquoted word is not a value. After the error the '>' comes out as text, the next tag still
// opens and completes, and the final eof carries the error.
TEST(Scanner, ErrorsAreCountedAndScanningGoesOn) {
    RecordingParser parser("<ZkCLOSE NAME=abc><ZkEXIT>");
    EXPECT_EQ(parser.Parse(), 1);
    EXPECT_EQ(parser.LastMessage(), "Found 'abc' when looking for value");
    EXPECT_EQ(parser.events, "open(29) name(NAME) text(>) open(27) complete(0) eof(errors)");
}

// With whitespace compression, the run of two blanks, newline, tab and blank collapses to one
// blank.
TEST(Scanner, OutputLevelDecidesHowTextIsWritten) {
    RecordingParser parser("a  \n\t b<p>");
    parser.SetOutputLevel(Parser::kHtmlOutput | Parser::kTextOutput | Parser::kCompressWhitespace);
    EXPECT_EQ(parser.Parse(), 0);
    EXPECT_EQ(parser.events, "text(a b) html(<p>) eof");

    // With HTML output only, a blank-only text run is dropped without an error.
    RecordingParser silent("   \n<p>");
    silent.SetOutputLevel(Parser::kHtmlOutput);
    EXPECT_EQ(silent.Parse(), 0);
    EXPECT_EQ(silent.events, "html(<p>) eof");

    // With no output level at all, nonblank text is an error, so Parse returns 1.
    RecordingParser dropped("text");
    dropped.SetOutputLevel(0);
    EXPECT_EQ(dropped.Parse(), 1);
    EXPECT_EQ(dropped.LastMessage(), "Text will not be output");
}

}  // namespace
