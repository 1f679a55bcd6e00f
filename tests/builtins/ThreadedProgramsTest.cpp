// Programs side by side, as a server runs them: for each builtin library a few rows give on eight
// threads at once, each thread starting and ending programs while the others run, what they give
// on one. Each row's arguments are texts; what a call leaves is its result and every argument
// after it (by-reference outputs), written out whole, and what the program wrote to its page.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/builtins/LibraryFixture.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "values/Variable.h"

namespace {

// Eight threads each run four programs, so 32 transcripts are compared against the single
// reference run.
constexpr int kThreads = 8;
constexpr int kProgramsPerThread = 4;

// One call of a named row; its texts become variables in the given order, and each is dumped after
// the call so by-reference outputs show.
struct RowCall {
    const char* row;
    std::vector<std::string> arguments;
};

// The name labels the test instance and its printout; the path is the library that SetUp loads.
struct LibraryRows {
    const char* name;
    const char* path;
    std::vector<RowCall> calls;
};

// Prints only the name, so gtest failure messages stay short instead of showing every row.
void PrintTo(const LibraryRows& library, std::ostream* out) { *out << library.name; }

const LibraryRows kLibraries[] = {
    {"ZKBString",
     ZKB_STRING_LIBRARY,
     {{"toupper", {"abc"}}, {"substring", {"abcdef", "2", "3"}}, {"padl", {"7", "4", "0"}}}},
    {"ZKBSystem",
     ZKB_SYSTEM_LIBRARY,
     {{"zirk_hex_encode", {"abc"}},
      {"encodeentities", {"<a&b>"}},
      {"slugify", {"Hello World"}},
      {"zirk_decimal_scale", {"1.2500"}}}},
    {"ZKBFile",
     ZKB_FILE_LIBRARY,
     {{"fexists", {"in.txt"}}, {"fsize", {"in.txt"}}, {"file_read", {"in.txt", "data", ""}}}},
    // The generator is the program's: seeded alike, every program draws the same numbers.
    {"ZKBMath",
     ZKB_MATH_LIBRARY,
     {{"power", {"2", "10"}},
      {"rnd", {"3.14159", "2"}},
      {"srandom", {"7"}},
      {"random", {"1000"}},
      {"random", {"1000"}}}},
    {"ZKBTime",
     ZKB_TIME_LIBRARY,
     {{"time_t_year", {"946684800", "0"}},
      {"time_t_hour", {"1719835200", "local"}},
      {"mktime_t", {"2000", "1", "1", "0", "0", "0", "0"}}}},
    {"ZKBLogging", ZKB_LOGGING_LIBRARY, {{"zirk_setlogmask", {"err"}}}},
    {"ZKBCrypto",
     ZKB_CRYPTO_LIBRARY,
     {{"crypto_md5", {"abc"}},
      {"crypto_sha256", {"abc", "hex", ""}},
      {"crypto_hmac_sha1", {"Hi There", "key", "hex", ""}},
      {"crypto_evp_encrypt", {"aes-128-cbc", "0123456789abcdef", "fedcba9876543210", "msg", ""}},
      {"crypto_pbkdf2", {"sha1", "password", "salt", "2", "20", ""}},
      {"crypto_digest_size", {"nosuch"}},
      {"crypto_last_error", {}}}},
    {"ZKBTemplate",
     ZKB_TEMPLATE_LIBRARY,
     {{"zirk_template_compile_dump", {"Hi <zkt:zirk output=\"off\"/>", ""}}}},
    {"ZKBArchive",
     ZKB_ARCHIVE_LIBRARY,
     {{"xml_parse_var", {"<a x=\"1\"><b>t</b></a>", ""}},
      {"xml_parse_set_colon_replacement", {"_"}}}},
    {"ZKBGD",
     ZKB_GD_LIBRARY,
     {{"gdImageCreate", {"4", "3"}},
      {"gdImageColorAllocate", {"1", "255", "0", "0", "0"}},
      {"gdImageColorAllocate", {"1", "0", "0", "255", "0"}},
      {"gdImageLine", {"1", "0", "0", "3", "2", "1"}},
      {"gdImageGetPixel", {"1", "1", "1"}},
      {"gdImagePngMem", {"1", ""}},
      {"gdImageSX", {"9"}},
      {"gdLastError", {}}}},
};

// Bytes outside printable ASCII as \xHH, so that a difference shows.
std::string Printable(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        // A backslash is escaped too, so a literal backslash in the bytes never reads like the
        // start of an escape.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            text += static_cast<char>(c);
        } else {
            // The high nibble and then the low nibble pick hex digits: a newline, 0x0a, gives 0
            // and 10, written as \x0a.
            text += std::string("\\x") + kDigits[c >> 4] + kDigits[c & 15];
        }
    }
    return text;
}

class ThreadedProgramsTest : public ::testing::TestWithParam<LibraryRows> {
   protected:
    void SetUp() override {
        std::string error;
        // A fatal assertion in SetUp stops the test, so no row runs against a library that failed
        // to load.
        ASSERT_NE(host_.Load(GetParam().path, &error), nullptr) << error;
        // The ZKBFile rows look for this file in the data directory.
        data_.Write("in.txt", "file text");
    }

    // A program of its own runs the rows; what they left, one line per row.
    std::string RunRows() {
        // Every call starts a fresh program on the one shared host, so concurrent calls share only
        // the host and the loaded library.
        TestProgram* program = host_.StartProgram(scripts_.Path(), data_.Path());
        // The GD and SSL libraries are set on every program, whichever library is under test.
        program->RegisterSystemLibrary("GD", LIBGD_PATH);
        program->SetSSLLibrary(LIBCRYPTO_PATH);
        std::string transcript;
        for (const RowCall& call : GetParam().calls) {
            std::vector<ScriptValue> arguments;
            std::vector<Variable*> passed;
            for (const std::string& text : call.arguments) {
                // The variable is built from the text's bytes with an explicit length, so the byte
                // count comes from the string itself.
                arguments.emplace_back(
                    new Variable("", 0, text.data(), static_cast<int32_t>(text.size())));
                // arguments keeps the variables alive; passed hands their raw pointers to the
                // call, and both must outlive it because the variables are dumped afterwards.
                passed.push_back(arguments.back().get());
            }
            ScriptValue result(host_.Call(program, host_.FindFunction(call.row, -1), passed));
            // A line reads row, arrow, result, then each argument after a bar, for example for
            // toupper: the result, then the one argument.
            transcript += std::string(call.row) + " -> " + Printable(result.Dump());
            for (const ScriptValue& argument : arguments)
                transcript += " | " + Printable(argument.Dump());
            transcript += "\n";
        }
        transcript += "page: " + Printable(program->Page());
        // The page is read before the program ends.
        host_.EndProgram(program);
        return transcript;
    }

    TempDir scripts_;
    TempDir data_;
    TestHost host_;
};

TEST_P(ThreadedProgramsTest, RowsGiveOnEightThreadsWhatTheyGiveOnOne) {
    for (const RowCall& call : GetParam().calls) {
        // Checking every row's name first makes a missing row fail here, named, rather than inside
        // the threads.
        ASSERT_NE(host_.FindFunction(call.row, -1), nullptr) << call.row;
    }
    // The reference transcript is produced on the main thread before any other thread starts.
    const std::string alone = RunRows();
    // Each thread has its own vector, so threads never write to the same container.
    std::vector<std::string> differing[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // t is captured by copy because the loop changes it; the reference captures stay valid
        // because every thread is joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kProgramsPerThread; i++) {
                std::string transcript = RunRows();
                if (transcript != alone) differing[t].push_back(transcript);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; t++) {
        for (const std::string& transcript : differing[t]) {
            // ADD_FAILURE does not stop the test, so every differing transcript from every thread
            // is reported.
            ADD_FAILURE() << "thread " << t << " gave:\n" << transcript << "\nalone:\n" << alone;
        }
    }
}

// The name lambda makes each library's name the suffix of its test instance's name.
INSTANTIATE_TEST_SUITE_P(Libraries, ThreadedProgramsTest, ::testing::ValuesIn(kLibraries),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
