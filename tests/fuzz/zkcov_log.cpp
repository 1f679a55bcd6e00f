// The engine's log through zkcov: the program's own application class reads the log from a
// scratch file, opens the sources it names in the scratch directory (-b) and writes their
// listings into another scratch file. A stand-in takes the place of zkc1 -L, so no process is
// started per input: it lists as code every non-empty line of the source, and a line "@<text>"
// puts <text> into the compiler's output as it is (a line "@fail" makes the compilation fail).
//
// Input: an optional first line of options (-p, -f), the log, then, after a form feed, the text of
// the source f.zk. The sources a.zk (short lines, CR LF), b.zk (no final line end, a NUL byte, a
// long line) and e.zk (empty) are always there; other names are missing files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/DecimalContext.h"
#include "tests/fuzz/LogToolInput.h"
#include "tests/fuzz/MallocLimit.h"
#include "tools/LogRecord.h"
#include "tools/Win32CodeCoverageApplication.h"

namespace {

// Sources and log together; larger inputs only repeat what small ones reach.
constexpr size_t kMaxInput = 1024 * 1024;

TempDir* scratch = nullptr;

class StandInCoverageApplication : public QuietApplication<Win32CodeCoverageApplication> {
   public:
    using QuietApplication::QuietApplication;

    const char* TemporaryDirectory() override { return scratch->Path().c_str(); }
    // Sources stay inside the scratch directory: a name with a separator is passed over.
    bool HandleRecord(const LogRecord* record) override {
        const String& name = record->source_file;
        if (std::memchr(name.Text(), '/', static_cast<size_t>(name.Length())) != nullptr) {
            return true;
        }
        return Win32CodeCoverageApplication::HandleRecord(record);
    }
    bool RunCompiler(const char* source, const char* output) override {
        // What zkc1 cannot read (a directory, a missing file) fails its compilation.
        std::string text;
        std::FILE* in = std::fopen(source, "rb");
        if (in == nullptr) return false;
        char block[4096];
        for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;)
            text.append(block, got);
        bool read = std::ferror(in) == 0;
        std::fclose(in);
        if (!read) return false;
        std::ofstream lines(output, std::ios::binary | std::ios::trunc);
        size_t at = 0;
        for (int number = 1; at < text.size(); ++number) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (line == "@fail") return false;
            if (line[0] == '@') {
                lines << line.substr(1) << '\n';
            } else if (!line.empty()) {
                lines << number << '\n';
            }
        }
        return static_cast<bool>(lines);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    LimitMalloc(size_t(256) << 20);
    SetDecimalContext64();
    scratch = new TempDir;
    std::atexit([] { delete scratch; });
    scratch->Write("a.zk", "<ZkASSIGN x=1>\r\n\r\n<ZkIF x>\r\nyes\r\n</ZkIF>\r\n");
    scratch->Write("b.zk", std::string("one\n\ntwo\0three\n", 15) + std::string(5000, 'x') +
                               "\nlast without end");
    scratch->Write("e.zk", "");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    LogToolInput input("zkcov", "pf", "pf");
    std::string log = input.Take(*scratch, data, size);
    size_t feed = log.find('\f');
    // The log file holds the bytes before the form feed, f.zk those after it.
    scratch->Write("f.zk", feed == std::string::npos ? std::string() : log.substr(feed + 1));
    if (feed != std::string::npos)
        std::ofstream(input.LogPath(), std::ios::binary) << log.substr(0, feed);
    input.Add("-b");
    input.Add(scratch->Path());
    std::vector<char*>& arguments = input.Arguments();
    StandInCoverageApplication application(input.Count(), arguments.data());
    application.Run();
    return 0;
}
