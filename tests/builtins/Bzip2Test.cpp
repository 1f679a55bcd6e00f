// bzip2_compress, bzip2_decompress and bzip2_last_error: round trips checked against libbzip2
// itself, the block sizes, damaged and cut-short data, and how the library is found.
#include <bzlib.h>

#include <cstdlib>
#include <string>

#include "builtins/ZKBSystem/Bzip2Run.h"
#include "tests/builtins/BuiltinFixture.h"
#include "tests/support/Shell.h"

namespace {

constexpr char kBzip2Library[] = ZKB_BZIP2_SHARED_LIBRARY;

// Text that compresses well but not trivially.
std::string Sample(size_t size) {
    std::string text;
    for (size_t i = 0; text.size() < size; i++)
        text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    text.resize(size);
    return text;
}

// Decompresses with libbzip2 directly, independently of the library under test.
bool ReferenceDecompress(const std::string& data, size_t limit, std::string* out) {
    out->assign(limit, '\0');
    unsigned length = static_cast<unsigned>(limit);
    int status = BZ2_bzBuffToBuffDecompress(out->data(), &length, const_cast<char*>(data.data()),
                                            static_cast<unsigned>(data.size()), 0, 0);
    out->resize(length);
    return status == BZ_OK;
}

std::string ReferenceCompress(const std::string& data) {
    std::string out(data.size() + data.size() / 100 + 1024, '\0');
    unsigned length = static_cast<unsigned>(out.size());
    BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()),
                             static_cast<unsigned>(data.size()), 9, 0, 0);
    out.resize(length);
    return out;
}

class Bzip2 : public BuiltinFixture {
   protected:
    Bzip2() : BuiltinFixture(ZKB_SYSTEM_LIBRARY) {}
    void SetUp() override {
        BuiltinFixture::SetUp();
        program_->RegisterSystemLibrary("BZ2", kBzip2Library);
    }

    // bzip2_compress's result, with its output in *output.
    int Compress(const std::string& data, int block_size, Variable* output) {
        return CallInteger("bzip2_compress", {Value(data), Value(block_size), output});
    }
    int Decompress(const std::string& data, Variable* output) {
        return CallInteger("bzip2_decompress", {Value(data), output});
    }
    std::string LastError() { return CallText("bzip2_last_error", {}); }
};

TEST_F(Bzip2, RoundTripsAgreeWithLibbzip2) {
    const struct {
        size_t size;
        int block_size;
    } cases[] = {{0, 1},     {5, 9},      {4096, 2},          {4097, 1},   {65535, 9}, {65536, 9},
                 {65537, 9}, {131073, 1}, {(1 << 20) + 3, 9}, {300000, 9}, {300000, 1}};
    for (const auto& c : cases) {
        std::string data = Sample(c.size);
        Variable* compressed = Value("");
        ASSERT_EQ(Compress(data, c.block_size, compressed), 1) << c.size;
        std::string packed = Text(compressed);
        EXPECT_EQ(packed.substr(0, 4), "BZh" + std::to_string(c.block_size)) << c.size;
        std::string reference;
        ASSERT_TRUE(ReferenceDecompress(packed, data.size() + 1, &reference)) << c.size;
        EXPECT_EQ(reference, data) << c.size;

        Variable* unpacked = Value("");
        ASSERT_EQ(Decompress(packed, unpacked), 1) << c.size;
        EXPECT_EQ(Text(unpacked), data) << c.size;
        Variable* foreign = Value("");
        ASSERT_EQ(Decompress(ReferenceCompress(data), foreign), 1) << c.size;
        EXPECT_EQ(Text(foreign), data) << c.size;
    }
    EXPECT_EQ(LastError(), "");
}

TEST_F(Bzip2, FailuresLeaveTheOutputAndKeepTheirText) {
    std::string good = ReferenceCompress(Sample(20000));
    std::string corrupt = good;
    corrupt[good.size() / 2] ^= 0x55;
    const struct {
        const char* function;
        std::string data;
        int block_size;
        const char* error;
    } cases[] = {
        {"bzip2_compress", "x", 0, "Block size must be between 1 and 9 inclusive"},
        {"bzip2_compress", "x", 10, "Block size must be between 1 and 9 inclusive"},
        {"bzip2_decompress", "hello", 0, "Invalid input data header"},
        {"bzip2_decompress", corrupt, 0, "Invalid input data"},
        {"bzip2_decompress", good.substr(0, good.size() - 10), 0,
         "Unexpected end of compressed data"},
        {"bzip2_decompress", "", 0, "Unexpected end of compressed data"},
    };
    for (const auto& c : cases) {
        Variable* output = Value("untouched");
        int result = std::string(c.function) == "bzip2_compress"
                         ? Compress(c.data, c.block_size, output)
                         : Decompress(c.data, output);
        EXPECT_EQ(result, 0) << c.error;
        EXPECT_EQ(Text(output), "untouched") << c.error;
        EXPECT_EQ(LastError(), c.error);
    }
    // A success does not clear the text.
    EXPECT_EQ(Compress("fine", 5, Value("")), 1);
    EXPECT_EQ(LastError(), "Unexpected end of compressed data");
}

// Runs a shell command; its exit status.
int Shell(const std::string& command) { return std::system(command.c_str()); }

TEST_F(Bzip2, ReadsEveryStreamAsTheBzip2ProgramDoes) {
    std::string file = data_ / "two.bz2";
    ASSERT_EQ(
        Shell("(printf 'first,' | bzip2 -1; printf 'second' | bzip2 -9) > " + ShellQuote(file)), 0);
    std::string two = TempDir::Read(file);
    std::string expected;
    ASSERT_EQ(Shell("bzip2 -dc " + ShellQuote(file) + " > " + ShellQuote(data_ / "two.out")), 0);
    expected = TempDir::Read(data_ / "two.out");
    ASSERT_EQ(expected, "first,second");
    Variable* output = Value("");
    ASSERT_EQ(Decompress(two, output), 1) << LastError();
    EXPECT_EQ(Text(output), expected);
    // Other bytes after a stream are reported, and the output stays as it was.
    const std::string trailing[] = {two + "garbage", two + "BZ", two + std::string(3, '\0')};
    for (const std::string& data : trailing) {
        Variable* untouched = Value("untouched");
        EXPECT_EQ(Decompress(data, untouched), 0);
        EXPECT_EQ(Text(untouched), "untouched");
        EXPECT_EQ(LastError(), "Trailing data after the compressed data");
    }
    Variable* cut = Value("untouched");
    EXPECT_EQ(Decompress(two + two.substr(0, 20), cut), 0);
    EXPECT_EQ(LastError(), "Unexpected end of compressed data");
}

// At every block size the output is byte for byte what the bzip2 program writes, and the
// program reads it back.
TEST_F(Bzip2, CompressesAsTheBzip2ProgramDoes) {
    std::string data = Sample(250000);
    data_.Write("sample", data);
    for (int block_size = 1; block_size <= 9; block_size++) {
        std::string level = std::to_string(block_size);
        std::string theirs = data_ / ("theirs" + level);
        ASSERT_EQ(Shell("bzip2 -" + level + " -c " + ShellQuote(data_ / "sample") + " > " +
                        ShellQuote(theirs)),
                  0);
        Variable* output = Value("");
        ASSERT_EQ(Compress(data, block_size, output), 1);
        EXPECT_EQ(Text(output), TempDir::Read(theirs)) << block_size;
        data_.Write("ours.bz2", Text(output));
        EXPECT_EQ(Shell("bzip2 -dc " + ShellQuote(data_ / "ours.bz2") + " | cmp -s - " +
                        ShellQuote(data_ / "sample")),
                  0)
            << block_size;
    }
}

// A result may not pass its limit (the longest text of a value in the builtins; a probe library
// runs the same code with smaller limits): the run stops before it holds more, also across
// streams, and the output stays as it was.
TEST_F(Bzip2, ResultsStopAtTheirLimit) {
    std::string error;
    ASSERT_NE(host_.Load(ZKB_BZIP2_PROBE_LIBRARY, &error), nullptr) << error;
    std::string zeros = ReferenceCompress(std::string(100000, '\0'));
    const struct {
        std::string data;
        int limit;
        bool ok;
    } cases[] = {
        {zeros, 100000, true},         {zeros, 99999, false},          {zeros, 4096, false},
        {zeros + zeros, 200000, true}, {zeros + zeros, 150000, false},
    };
    for (const auto& c : cases) {
        Variable* output = Value("untouched");
        EXPECT_EQ(CallInteger("bzip2_decompress_limited", {Value(c.data), Value(c.limit), output}),
                  c.ok ? 1 : 0)
            << c.limit;
        EXPECT_EQ(Text(output).size(), c.ok ? c.data.size() / zeros.size() * 100000 : 9u);
        if (!c.ok) {
            EXPECT_EQ(LastError(), "Result too long for a value");
        }
    }
}

// A bomb, a few hundred bytes that decompress to megabytes, stops at the limit; a result of
// exactly the limit, gathered from several blocks, is whole. Past the size that is kept as it
// comes (here small), a result is only counted, and one within the limit is decompressed once
// more: it comes whole all the same.
TEST_F(Bzip2, LargeResultsStopAtTheLimitOrComeWhole) {
    std::string error;
    ASSERT_NE(host_.Load(ZKB_BZIP2_PROBE_LIBRARY, &error), nullptr) << error;
    std::string text = Sample(3000000);
    std::string zeros(3000000, '\0');
    std::string packed_text = ReferenceCompress(text);
    std::string packed_zeros = ReferenceCompress(zeros) + ReferenceCompress(zeros);
    zeros += zeros;
    std::string bomb = ReferenceCompress(std::string(20000000, 'z'));
    ASSERT_LT(bomb.size(), 1000u);
    const struct {
        const std::string* data;
        const std::string* original;  // null: too long
        int limit;
        int store;  // 0: the builtins' own
    } cases[] = {
        {&packed_text, &text, 3000000, 0},      {&packed_text, nullptr, 2999999, 0},
        {&bomb, nullptr, 5000000, 0},           {&bomb, nullptr, 5000000, 100000},
        {&packed_zeros, &zeros, 6000000, 4096}, {&packed_zeros, nullptr, 5999999, 4096},
        {&packed_text, &text, 3000000, 65536},
    };
    for (const auto& c : cases) {
        Variable* output = Value("untouched");
        EXPECT_EQ(CallInteger("bzip2_decompress_limited",
                              {Value(*c.data), Value(c.limit), output, Value(c.store)}),
                  c.original ? 1 : 0)
            << c.limit << " " << c.store;
        if (c.original) {
            EXPECT_TRUE(Text(output) == *c.original) << c.limit << " " << c.store;
        } else {
            EXPECT_EQ(Text(output), "untouched");
            EXPECT_EQ(LastError(), "Result too long for a value");
        }
    }
}

TEST_F(Bzip2, TheLibraryComesFromTheEngine) {
    const struct {
        const char* path;  // null: nothing registered
        const char* error;
    } cases[] = {
        {nullptr, "System library \"BZ2\" is not registered"},
        {"/nonexistent/libbz2.so", "Failed to load system library \"BZ2\""},
        {ZKB_OTHER_SHARED_LIBRARY, "Failed to load system library function \"BZ2_bzCompressInit\""},
    };
    for (const auto& c : cases) {
        TestProgram* program = host_.StartProgram(scripts_.Path(), data_.Path());
        if (c.path) program->RegisterSystemLibrary("BZ2", c.path);
        Variable* output = Value("untouched");
        OwnedVariable result(host_.Call(program, "bzip2_compress", {Value("x"), Value(9), output}));
        EXPECT_EQ(result->ValueInteger(), 0) << c.error;
        OwnedVariable error(host_.Call(program, "bzip2_last_error", {}));
        EXPECT_EQ(Text(error.get()), c.error);
        // Only a complete table is kept for the program.
        EXPECT_EQ(program->LookupPersistent(false, "Zirk-BZ2-API", 12), nullptr);
        host_.EndProgram(program);
    }
    EXPECT_EQ(Compress("x", 9, Value("")), 1);
    EXPECT_NE(program_->LookupPersistent(false, "Zirk-BZ2-API", 12), nullptr);
}

}  // namespace
