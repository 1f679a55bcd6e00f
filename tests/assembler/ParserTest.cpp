// The assembly text reader on its own: a recording subclass writes every statement it is
// handed as one line of text, so each case compares the whole run (statements, error line
// and result) with one expected text.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "assembler/Parser.h"
#include "tests/support/MemoryFile.h"

namespace {

// Printable ASCII is kept as is. Backslash, the bar used as a separator in the log, control bytes
// and high bytes become \xx in lower-case hex. So a newline shows as \0a and a backslash as \5c,
// and the log stays unambiguous.
std::string Hex(const char* text, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '|') {
            out += static_cast<char>(c);
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\%02x", c);
            out += code;
        }
    }
    return out;
}

// Every callback appends one log line and returns 0 to let the parse go on. ReportError returns 1,
// and AddLocalized returns -1 when fail_localized is set.
class RecordingParser : public Parser {
   public:
    // The text must outlive the parser.
    explicit RecordingParser(const std::string& text)
        : Parser(text.data(), static_cast<int32_t>(text.size())) {}
    RecordingParser(const char* data, int32_t size) : Parser(data, size) {}
    // Reads through the file; Mapped then tells whether the first window of input was obtained.
    explicit RecordingParser(File* input) : Parser(input) {}

    std::string log;
    int fail_localized = 0;

    // Logs the code, the parser's current line and the escaped message, as AE_code@line message.
    int ReportError(int code, const String& message) override {
        Add("AE_" + std::to_string(code) + "@" + std::to_string(Line()) + " " +
            Hex(message.Text(), message.Length()));
        return 1;
    }
    int DeclareGlobal(const char* id, int idl, const char* n, int nl) override {
        return Add("global " + S(id, idl) + "|" + Hex(n, nl));
    }
    int DeclareSystem(const char* id, int idl, const char* n, int nl) override {
        return Add("system " + S(id, idl) + "|" + Hex(n, nl));
    }
    int DeclareLocal(const char* id, int idl, const char* n, int nl) override {
        return Add("local " + S(id, idl) + "|" + Hex(n, nl));
    }
    int EmitOpcode(int code, int count) override {
        char text[32];
        std::snprintf(text, sizeof text, "op %04X/%d", code, count);
        return Add(text);
    }
    // to_come is the number of operands still to follow, so a two-operand row logs c1 for its
    // first operand and c0 for its second.
    int ResolveOperand(const char* t, int l, int to_come, int kind) override {
        return Add("operand " + S(t, l) + " k" + std::to_string(kind) + " c" +
                   std::to_string(to_come));
    }
    int BeginFunction(const char* n, int l, int flags) override {
        return Add("function " + S(n, l) + " " + std::to_string(flags) + "@" +
                   std::to_string(Line()));
    }
    int EndFunction() override { return Add("endfunction"); }
    int DeclareParameter(const char* id, int idl, const char* n, int nl, int type) override {
        return Add("parameter " + S(id, idl) + "|" + Hex(n, nl) + " " + std::to_string(type) + "@" +
                   std::to_string(Line()));
    }
    int DeclareString(const char* id, int idl, const char* t, int tl) override {
        return Add("string " + S(id, idl) + "|" + Hex(t, tl) + "@" + std::to_string(Line()));
    }
    int DefineLabel(const char* n, int l) override { return Add("label " + S(n, l)); }
    // Hands back 7 as the chain head, so the log can show that the parser passes this head on to
    // AddLocalized.
    int ParseLocalizedText(const char* t, int l, int& head) override {
        head = 7;
        return Add("text " + Hex(t, l));
    }
    int SetVersion(const char* t, int l) override { return Add("version " + Hex(t, l)); }
    int AddIdent(const char* t, int l) override { return Add("ident " + Hex(t, l)); }
    int DisableLogging() override { return Add("nolog"); }
    int AddLocalized(const char* lang, int ll, const char* key, int kl, int head) override {
        Add("localized " + Hex(lang, ll) + "|" + Hex(key, kl) + " " + std::to_string(head));
        return fail_localized ? -1 : 0;
    }

   private:
    static std::string S(const char* t, int l) { return std::string(t, static_cast<size_t>(l)); }
    // Lines are joined by "; ", so an empty run gives an empty log and the expected text " => 0".
    int Add(const std::string& line) {
        if (!log.empty()) log += "; ";
        log += line;
        return 0;
    }
};

struct Case {
    const char* input;
    const char* expected;  // the log, then " => " and Parse's result
};

// Parses the text in memory and gives the log, then " => " and Parse's result. fail_localized is
// set before Parse so that AddLocalized fails.
std::string ParseText(const std::string& input, int fail_localized = 0) {
    RecordingParser parser(input);
    parser.fail_localized = fail_localized;
    int result = parser.Parse();
    return parser.log + " => " + std::to_string(result);
}

// The same, read from a file whose reads give at most `chunk` bytes each, so that tokens
// are cut at every place between reads.
std::string ParseFile(const std::string& input, int64_t chunk) {
    MemoryFileManager files;
    files.SetContents("t.zka", Bytes(input.begin(), input.end()));
    std::unique_ptr<File> file(files.Open("t.zka", 0));
    // The manager opens MemoryFile objects, so the cast reaches SetReadChunk, which caps how many
    // bytes each read delivers.
    static_cast<MemoryFile*>(file.get())->SetReadChunk(chunk);
    RecordingParser parser(file.get());
    EXPECT_TRUE(parser.Mapped());
    int result = parser.Parse();
    return parser.log + " => " + std::to_string(result);
}

// Every case read from a file, in pieces of 1 and 3 bytes, gives the same statements.
void ExpectSameFromFile(const char* input, const std::string& expected) {
    for (int64_t chunk : {1, 3}) {
        EXPECT_EQ(ParseFile(input, chunk), expected) << "input: " << input << " chunk " << chunk;
    }
}

TEST(Parser, AcceptedStatements) {
    // Notable cases: two opcodes on one line; "0x" stops the operand at "0" and "x" is read as an
    // opcode; \xx hex escapes in strings; a newline inside a string moves later line numbers on; a
    // space is allowed after the dot; an unterminated quote at the start yields nothing and result
    // 0.
    const Case cases[] = {
        {"", " => 0"},
        {"\n\n", " => 0"},
        {"\tpushi\t5\n", "op 4002/1; operand 5 k0 c0 => 0"},
        {"L1:jmp L1\n", "label L1; op 4025/1; operand L1 k7 c0 => 0"},
        {"\ttagerror\t1, 2\n", "op 504B/2; operand 1 k0 c1; operand 2 k0 c0 => 0"},
        {"\tout out\n", "op 0015/0; op 0015/0 => 0"},
        {"\tpushi 0x1F\r\n\tpushi 0X1f\n",
         "op 4002/1; operand 0x1F k0 c0; op 4002/1; operand 0X1f k0 c0 => 0"},
        {"\tpushi -12\n", "op 4002/1; operand -12 k0 c0 => 0"},
        {"\tpushf -Infinity\n\tpushf Infinity\n\tpushf NaN\n",
         "op 8003/1; operand -Infinity k1 c0; op 8003/1; operand Infinity k1 c0; "
         "op 8003/1; operand NaN k1 c0 => 0"},
        {"\tpushf 1.5\n", "op 8003/1; operand 1.5 k1 c0 => 0"},
        {"\tpushi 0x\n",
         "op 4002/1; operand 0 k0 c0; AE_315@1 unrecognized operation code: x => 1"},
        {".global l_1 \"count\"\n.system s_1 \"x\" .local l_2 \"\"\n",
         "global l_1|count; system s_1|x; local l_2| => 0"},
        {".string s_1 \"a\\22b\\0A\\0ac\\FF\"\n", "string s_1|a\"b\\0a\\0ac\\ff@1 => 0"},
        {".string s_1 \"two\nlines\"\n.string s_2 \"x\"\n",
         "string s_1|two\\0alines@2; string s_2|x@3 => 0"},
        {".string s_1 \"cr\r\"\n", "string s_1|cr\\0d@1 => 0"},
        {". global l_1 \"x\"\n", "global l_1|x => 0"},
        {".ident \"zkc 5.52\"\n", "ident zkc 5.52 => 0"},
        {".localized \"en\" \"k\" \"Hi %n%!\"\n", "text Hi %n%!; localized en|k 7 => 0"},
        {".version 1.12\n", "version 1.12 => 0"},
        {".version\n\tpushi 1\n", "version ; op 4002/1; operand 1 k0 c0 => 0"},
        {".version\n\tfoo\n", "version ; AE_315@1 unrecognized operation code: foo => 1"},
        {".disable_logging\n", "nolog => 0"},
        {".function f\n.endfunction\n", "function f 0@1; endfunction => 0"},
        {".function f external private \"x\" internal compresswhitespace\n",
         "function f 34@1 => 0"},
        {".function f erroroutputlevelon erroroutputleveloff stdoutinherit\n",
         "function f 28@1 => 0"},
        {".function f\n.parameter l_1 \"a\"\n.parameter l_2 \"b\" reference\n"
         ".parameter l_3 \"c\" value\n",
         "function f 0@1; parameter l_1|a 0@2; parameter l_2|b 1@3; parameter l_3|c 0@4 => 0"},
        {".function f", "function f 0@1 => 0"},
        {"\tpushi 1 ; a comment, with \"quotes\"\n\tfoo\n",
         "op 4002/1; operand 1 k0 c0; AE_315@2 unrecognized operation code: foo => 1"},
        {"\tpushi\t1\tpushi 2", "op 4002/1; operand 1 k0 c0; op 4002/1; operand 2 k0 c0 => 0"},
        {"\"unterminated", " => 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseText(c.input), c.expected) << "input: " << c.input;
        ExpectSameFromFile(c.input, c.expected);
    }
}

TEST(Parser, NulEndsTheInput) {
    // A NUL outside a string ends the input, so "foo" is never seen. Inside a quoted string the
    // NUL is kept and logged as \00.
    EXPECT_EQ(ParseText(std::string("\tout\n\0\tfoo\n", 11)), "op 0015/0 => 0");
    EXPECT_EQ(ParseText(std::string(".string s \"a\0b\"\n", 16)), "string s|a\\00b@1 => 0");
}

TEST(Parser, Errors) {
    // Line numbers count newlines before the statement. Opcodes, directives, qualifiers and
    // parameter types are case sensitive. The first error ends the parse with result 1, after the
    // statements logged so far.
    const Case cases[] = {
        {"\tfoo\n", "AE_315@1 unrecognized operation code: foo => 1"},
        {"\n\n\tPUSHI 1\n", "AE_315@3 unrecognized operation code: PUSHI => 1"},
        {"L1 :\n", "AE_315@1 unrecognized operation code: L1 => 1"},
        {"\tpushi\n", "op 4002/1; AE_321@1 Expected an immediate value (symbol or number) => 1"},
        {"\tpushi", "op 4002/1; AE_321@1 Expected an immediate value (symbol or number) => 1"},
        {"\ttagerror\t1 2\n", "op 504B/2; operand 1 k0 c1; AE_326@1 Expected comma, found 2 => 1"},
        {"\ttagerror\t1\n", "op 504B/2; operand 1 k0 c1; AE_326@1 Expected comma, found  => 1"},
        {"5\n", "AE_319@1 Expected label, directive, or operator, found a number: 5 => 1"},
        {"-5\n", "AE_319@1 Expected label, directive, or operator, found a number: -5 => 1"},
        {"\"x\"\n", "AE_320@1 Expected label, directive, or operator, found a quoted string => 1"},
        {",\n", "AE_318@1 Unexpected comma => 1"},
        {".foo\n", "AE_314@1 Unrecognized directive or punctuation mark: foo => 1"},
        {".Global l_1 \"x\"\n", "AE_314@1 Unrecognized directive or punctuation mark: Global => 1"},
        {"@\n", "AE_314@1 Unrecognized directive or punctuation mark: @ => 1"},
        {".5\n", "AE_314@1 Unrecognized directive or punctuation mark: 5 => 1"},
        {"\tpushi 1.2.3\n",
         "op 4002/1; AE_321@1 Expected an immediate value (symbol or number) => 1"},
        {"1.2.3\n", "AE_314@1 Unrecognized directive or punctuation mark: 1.2.3 => 1"},
        {"- x\n", "AE_314@1 Unrecognized directive or punctuation mark: - => 1"},
        {".string s \"a\\zz\"\n", "AE_322@1 Expected quoted string, got \\5c => 1"},
        {".string s \"a\\2\"\n", "AE_322@1 Expected quoted string, got \\5c => 1"},
        {".string s \"a\\2", "AE_322@1 Expected quoted string, got \\5c => 1"},
        {".string s \"a\\", "AE_322@1 Expected quoted string, got \\5c => 1"},
        {".global 5", "AE_321@1 Expected directive identifier => 1"},
        {".function 5", "AE_321@1 Expected underscore or letter => 1"},
        {".global l_1 x", "AE_322@1 Expected quoted string, got x => 1"},
        {".global l_1", "AE_322@1 Expected quoted string, got  => 1"},
        {".localized \"en\" k", "AE_322@1 Expected quoted string, got k => 1"},
        {".localized \"en\" \"k\" 5", "AE_322@1 Expected quoted string, got 5 => 1"},
        {".function f\n.parameter l_1 \"a\" byval\n",
         "function f 0@1; AE_327@2 Unknown parameter call type: byval => 1"},
        {".function f\n.parameter l_1 \"a\" Value\n",
         "function f 0@1; AE_327@2 Unknown parameter call type: Value => 1"},
        {".function f\n.parameter l_1 \"a\" 5\n",
         "function f 0@1; AE_323@2 Expected symbol 'value' or 'reference' (without quotes) "
         "for parameter type => 1"},
        {".function f\n.parameter l_1 \"a\"",
         "function f 0@1; AE_323@2 Expected symbol 'value' or 'reference' (without quotes) "
         "for parameter type => 1"},
        {".function f Private\n", "AE_328@1 Unrecognized function qualifier \"Private\" => 1"},
        {".function f external, private\n", "AE_328@1 Unrecognized function qualifier \",\" => 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseText(c.input), c.expected) << "input: " << c.input;
        ExpectSameFromFile(c.input, c.expected);
    }
}

// A file far longer than the reader's window, with a string, a comment and an identifier
// longer than the window too, reads as the same text held in memory.
TEST(Parser, ReadsAFileLargerThanItsWindow) {
    // More than 700000 bytes of statements. At i == 5000 it adds a string, a comment and an
    // operand of 300000 characters each.
    std::string text;
    for (int i = 0; text.size() < 700000; ++i) {
        text += ".string s_" + std::to_string(i) + " \"text \\41\\0a " + std::to_string(i) +
                "\"\nL" + std::to_string(i) + ":\tpushc\ts_" + std::to_string(i) + " ; note\n";
        if (i == 5000) {
            text += ".string big \"" + std::string(300000, 'x') + "\\22\"\n";
            text += "; " + std::string(300000, 'c') + "\n";
            text += "\tpushc " + std::string(300000, 'i') + "\n";
        }
    }
    // The in-memory parse is the reference that both file reads must match exactly, log and
    // result.
    const std::string expected = ParseText(text);
    for (int64_t chunk : {-1, 4093}) {
        EXPECT_EQ(ParseFile(text, chunk), expected) << "chunk " << chunk;
    }
}

// A read that fails after the start ends the parse with a nonzero result and says why.
TEST(Parser, AReadFailureStopsTheParse) {
    // 100000 five-byte lines make 500000 bytes. The read budgets fail at once, early and late in
    // the file.
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "\tout\n";
    MemoryFileManager files;
    files.SetContents("t.zka", Bytes(text.begin(), text.end()));
    for (int64_t budget : {0, 1003, 400001}) {
        std::unique_ptr<File> file(files.Open("t.zka", 0));
        static_cast<MemoryFile*>(file.get())->SetReadBudget(budget);
        RecordingParser parser(file.get());
        // With a budget of 0 the very first read fails while the parser is built, so it never maps
        // the input.
        if (budget == 0) {
            EXPECT_FALSE(parser.Mapped());
        } else {
            EXPECT_EQ(parser.Parse(), 1) << budget;
            EXPECT_FALSE(parser.Mapped());
        }
        EXPECT_STREQ(parser.MapError().Text(), "Input/output error");
        // The read failure comes through MapError, never through ReportError, so no AE_ line is
        // logged.
        EXPECT_EQ(parser.log.find("AE_"), std::string::npos) << parser.log.substr(0, 100);
    }
}

// AddLocalized returning -1 becomes error 325 on the statement's line, 2, and ends the parse with
// result 1.
TEST(Parser, FailedLocalizedIsReported) {
    EXPECT_EQ(ParseText("\n.localized \"en\" \"k\" \"t\"\n", 1),
              "text t; localized en|k 7; AE_325@2 Error in Localized Languages => 1");
}

TEST(Parser, ReadsNoByteBeyondTheInput) {
    // Each prefix of a text full of escapes, hex numbers and strings is copied into a block
    // of exactly its size, so a read past the end shows under the address sanitizer.
    const std::string text =
        ".string s_1 \"a\\41\\0a\" .version 1.2 L:\tjmp L\n\tpushi 0x1F\n\tpushi -7 ; c\n"
        ".function f external\n.parameter l_1 \"a\" reference\n.endfunction\n"
        "\tpushf -Infinity\n\tpushi 1.5";
    // Every prefix, the empty one included, is tried. Parse's result is ignored, since only reads
    // past the block matter. An empty prefix still gets a one-byte block but is parsed with length
    // 0.
    for (size_t n = 0; n <= text.size(); ++n) {
        char* block = new char[n == 0 ? 1 : n];
        std::memcpy(block, text.data(), n);
        RecordingParser parser(block, static_cast<int32_t>(n));
        parser.Parse();
        delete[] block;
    }
}

}  // namespace
