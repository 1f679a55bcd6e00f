// AssemblerParser inside the process: the pieces of localized texts, float operands read
// back bit for bit, the version rule, and writing a compiled file through a file layer
// whose writes fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assembler/AssemblerApplication.h"
#include "assembler/AssemblerParser.h"
#include "core/NumberConversion.h"
#include "core/Output.h"
#include "tests/support/MemoryFile.h"
#include "values/Dictionary.h"
#include "values/Segment.h"
#include "values/SegmentManager.h"

namespace {

// Keeps what is written to it.
class CapturedOutput : public Output {
   public:
    // Appends the bytes as given, NUL bytes included, and returns 0 for success; Write goes
    // through the same path, so text holds everything the application printed.
    int WriteDirect(const char* data, int length) override {
        text.append(data, static_cast<size_t>(length));
        return 0;
    }
    int Write(const char* data, int length) override { return WriteDirect(data, length); }
    int Flush() override { return 0; }
    int OutputKind() override { return 0; }
    std::string text;
};

// A file layer in memory whose files can be made to refuse writes after a number of bytes.
class WritingFileManager : public MemoryFileManager {
   public:
    // The number of bytes a file may take before its writes fail; -1 leaves opened files without a
    // limit.
    int64_t write_budget = -1;

    // The budget applies only to files opened while it is set, so changing it later affects only
    // files opened after the change. The casts rely on the base manager handing out MemoryFile
    // objects.
    File* Open(const char* path, int mode) override {
        File* file = MemoryFileManager::Open(path, mode);
        if (file != nullptr && write_budget >= 0) {
            static_cast<MemoryFile*>(file)->SetWriteBudget(write_budget);
            static_cast<MemoryFile*>(file)->SetFailWrites(true);
        }
        return file;
    }
};

// These are mutable arrays because the application constructor takes char pointers; the null entry
// ends an argument vector whose count is 1.
char program_name[] = "zkasm";
char* arguments[] = {program_name, nullptr};

class TestApplication : public AssemblerApplication {
   public:
    TestApplication() : AssemblerApplication(1, arguments) { SetOutput(&output); }
    // The application keeps a pointer to output. Clearing that pointer before the members are
    // destroyed keeps the base destructor from reaching an object that is already gone.
    ~TestApplication() override { SetOutput(nullptr); }
    FileManager* GetFileManager() override { return &files; }
    // A fixed text makes reported system errors the same on every platform.
    const char* SystemErrorText() override { return "Unknown error 0"; }

    WritingFileManager files;
    CapturedOutput output;
};

class AssemblerParserTest : public ::testing::Test {
   protected:
    // Assembles the text; the result of the parse and the end of the input.
    int Assemble(const std::string& text) {
        // The text is kept in the fixture so the pointer handed to the parser stays valid while
        // parser_ lives; each call replaces both.
        text_ = text;
        parser_ = std::make_unique<AssemblerParser>(&application_, text_.data(),
                                                    static_cast<int32_t>(text_.size()), "t.zka");
        int result = parser_->Parse();
        // A parse error takes precedence; only a clean parse goes on to the end-of-input checks.
        return result != 0 ? result : parser_->EndOfInput();
    }

    TestApplication application_;
    std::string text_;
    std::unique_ptr<AssemblerParser> parser_;
};

struct PiecesCase {
    const char* text;
    int length;
    const char* pieces;  // the chain in order: "L:text" literals, "V:name" variables
};

TEST_F(AssemblerParserTest, LocalizedTextPieces) {
    const PiecesCase cases[] = {
        {"", 0, ""},
        {"Hi %n%!", -1, "L:Hi |V:n|L:!"},
        {"50%%", -1, "L:50%"},
        {"%%", -1, "L:%"},
        {"a%%b", -1, "L:a%|L:b"},
        {"%a%%b%", -1, "V:a|V:b"},
        {"a%b", -1, "L:b"},
        {"%x%", -1, "V:x"},
        {"x%\0%y", 5, "L:y"},
        {"%x%\0ab", 6, "L:%x%\\0ab"},
        {"%y%\0%x%", 7, "L:%y%\\0|V:x"},
        {"plain", -1, "L:plain"},
    };
    // Parses an empty program only to get a parser whose dictionary and localized tables the cases
    // then fill.
    ASSERT_EQ(Assemble(""), 0);
    Dictionary& dictionary = parser_->GetDictionary();
    LocalizedDictionary& pieces = parser_->GetLocalizedTexts();
    for (const PiecesCase& c : cases) {
        int length = c.length >= 0 ? c.length : static_cast<int>(std::strlen(c.text));
        // Starts at -2, which no chain uses, so the empty case passes only if the call sets the
        // head to -1, the end of a chain.
        int head = -2;
        ASSERT_EQ(parser_->ParseLocalizedText(c.text, length, head), 0);
        std::string chain;
        // Follows the next links; each entry is a literal or a variable and names its text by
        // dictionary index.
        for (int32_t entry = head; entry != -1; entry = pieces.EntryAt(entry)->next) {
            ASSERT_NE(pieces.EntryAt(entry), nullptr);
            int32_t text_length = 0;
            const char* text = dictionary.Get(pieces.EntryAt(entry)->index, &text_length);
            if (!chain.empty()) chain += '|';
            chain += pieces.EntryAt(entry)->kind == LocalizedDictionary::kLiteral ? "L:" : "V:";
            for (int32_t i = 0; i < text_length; ++i) {
                // Embedded NULs are written as "\0" so the expected chains can be C strings; for
                // example, "%x%\0ab" of length 6 stays a single literal.
                chain += text[i] == '\0' ? std::string("\\0") : std::string(1, text[i]);
            }
        }
        EXPECT_EQ(chain, c.pieces) << c.text;
    }
}

// Every float the compiler can write assembles back to the same double.
TEST_F(AssemblerParserTest, FloatOperandsReadBackExactly) {
    // Covers both signed zeros, values that need many digits, a subnormal, the smallest normal and
    // the largest finite double, both infinities and NaN.
    const double values[] = {0.0,
                             -0.0,
                             1.5,
                             -0.25,
                             0.1,
                             1e-7,
                             1e23,
                             5e-324,
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             INFINITY,
                             -INFINITY,
                             NAN};
    std::string text;
    for (double value : values) {
        int length = 0;
        int capacity = 0;
        // DoubleToText allocates its text with new[] and reports a length and a capacity; only the
        // first length bytes are used.
        char* written = DoubleToText(value, &length, &capacity);
        text += "\tpushf\t" + std::string(written, static_cast<size_t>(length)) + "\n";
        delete[] written;
    }
    ASSERT_EQ(Assemble(text), 0) << application_.output.text << text;
    // The instructions sit back to back in the start segment, each one a 16-bit opcode followed by
    // its 8-byte double.
    Segment* code = parser_->GetSegments().StartSegment();
    int32_t position = 0;
    for (double value : values) {
        int16_t opcode = 0;
        double read = 0;
        position = code->ReadInt16(position, opcode);
        position = code->ReadDouble(position, read);
        // Every pushf must assemble to the same opcode, whatever its operand.
        EXPECT_EQ(static_cast<uint16_t>(opcode), 0x8003);
        // NaN equals nothing, so only its kind is checked; every other value is compared bit for
        // bit, so -0.0 cannot pass as 0.0.
        if (std::isnan(value)) {
            EXPECT_TRUE(std::isnan(read));
        } else {
            EXPECT_EQ(std::memcmp(&read, &value, sizeof value), 0) << value << " read " << read;
        }
    }
}

// The major number goes in the upper 16 bits and the minor in the lower, as 1.12 giving 0x1000C
// shows. The version starts at 0x10001, and a lower request, such as 1.5 after 1.12 or plain 1,
// leaves it unchanged. Two languages raise it to 0x10008, but names that differ only in case do
// not.
TEST_F(AssemblerParserTest, VersionOnlyGrows) {
    const struct {
        const char* text;
        int32_t version;
    } cases[] = {
        {"", 0x10001},
        {".version 1.12\n.version 1.5\n", 0x1000C},
        {".version 1\n", 0x10001},
        {".version 1.3\n", 0x10003},
        {".version abc\n", 0x10001},
        {".version 2\n", 0x20000},
        {".localized \"en\" \"k\" \"a\"\n.localized \"EN\" \"j\" \"b\"\n", 0x10001},
        {".localized \"en\" \"k\" \"a\"\n.localized \"de\" \"k\" \"b\"\n", 0x10008},
        {".version 1.12\n.localized \"en\" \"k\" \"a\"\n.localized \"de\" \"k\" \"b\"\n", 0x1000C},
    };
    // Each Assemble builds a new parser, so no version carries over from one case to the next.
    for (const auto& c : cases) {
        ASSERT_EQ(Assemble(c.text), 0) << c.text;
        EXPECT_EQ(parser_->FileVersion(), c.version) << c.text;
    }
}

// A write that fails says why, naming the output; putting the file under that name (and keeping
// an earlier output after a failure) is the program's, through OutputFile.
TEST_F(AssemblerParserTest, FailedWriteIsReported) {
    WritingFileManager& files = application_.files;
    // Budgets of 0, 31, 40 and 100 bytes make the writes fail at different points in the file.
    for (int64_t budget : {0, 31, 40, 100}) {
        SCOPED_TRACE(budget);
        application_.output.text.clear();
        ASSERT_EQ(Assemble(".string s \"some text\"\n\tpushc s\n\tout\n"), 0);
        // The budget is set only after assembling, so only the file that WriteCompiledFile opens
        // gets it.
        files.write_budget = budget;
        // The first name is the path actually written and the third is the name the message
        // reports; a failed write returns 1.
        EXPECT_EQ(parser_->WriteCompiledFile(".out.zkc.new", nullptr, "out.zkc"), 1);
        // Reset before the next case opens any file.
        files.write_budget = -1;
        // The message must start the output with the program name and must name out.zkc rather
        // than the temporary path.
        EXPECT_EQ(application_.output.text.rfind("zkasm: Unable to ", 0), 0u)
            << application_.output.text;
        EXPECT_NE(application_.output.text.find("'out.zkc': No space left on device\n"),
                  std::string::npos)
            << application_.output.text;
    }
    // With no budget, the same kind of call writes the whole file under the given name.
    ASSERT_EQ(Assemble("\tout\n"), 0);
    EXPECT_EQ(parser_->WriteCompiledFile("out.zkc", nullptr), 0);
    EXPECT_EQ(files.Contents("out.zkc").size(), 190u);
}

}  // namespace
