// End to end: the five programs under a memory limit that their work needs. Running out of memory
// is a failure like any other: "<program>: Out of memory", exit code 1, the old -o file as it was
// and no file left beside it or in $TMPDIR; no program ends by SIGABRT. zkc passes on the message
// of zkc1, whose work it is. zkprof reads its log on worker threads where it has more than one
// processor; where they run out of memory it reads on alone, so that a limit under which one
// processor completes the run fails it on none, and the output is that of a run without a limit.
//
// In a plain build the limit is an address-space limit (RLIMIT_AS) set in the child. The address
// sanitizer needs terabytes of address space for its shadow memory, and its operator new ends the
// program where it cannot allocate. So in a sanitized build the sanitizer's malloc fails every
// block over 1 MiB instead (allocator_may_return_null, max_allocation_size_mb), and an operator
// new preloaded into the programs (tests/support/ThrowingNew.cpp) throws std::bad_alloc where
// malloc fails, as the C++ library's own does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/frontend/ProgramOutputFixture.h"
#include "tests/support/DirectoryState.h"

namespace {

// Set by the build where the programs are built with the sanitizers.
#if defined(ZIRK_SANITIZED_BUILD)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Above what each program needs to start and to do its small run, well below what the large
// inputs below need.
constexpr rlim_t kAddressSpace = rlim_t{24} << 20;

// The limit for the child, as RunOptions.
RunOptions MemoryLimited() {
    RunOptions options;
    if (kSanitized) {
        options.environment = {
            "ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1:"
            "verify_asan_link_order=0:detect_leaks=0",
            std::string("LD_PRELOAD=") + THROWING_NEW_PATH};
    } else {
        options.address_space = kAddressSpace;
    }
    return options;
}

// Standard error without the sanitizer's warnings about the blocks it refused ("==<pid>==...").
std::string WithoutSanitizerLines(const std::string& text) {
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, 2, "==") != 0) kept += text.substr(start, end - start);
        start = end;
    }
    return kept;
}

class ProgramMemoryTest : public ProgramOutputBase, public testing::WithParamInterface<Program> {
   protected:
    // Inputs whose work needs far more memory than the limit: a source of 200,000 lines for
    // zkc1 (and zkc), an assembly text of 400,000 strings for zkasm, and a log that is a single
    // line of 32 MiB (of NUL bytes, a sparse file) for zkprof and zkcov.
    void MakeLargeInputs() {
        std::string source;
        for (int i = 0; i < 200000; ++i) {
            source +=
                "line " + std::to_string(i) + " <ZkEVAL EXPR=\"{" + std::to_string(i) + "+1}\">\n";
        }
        dir_.Write("huge.zk", source);
        std::string assembly;
        for (int i = 0; i < 400000; ++i) {
            const std::string name = "s_" + std::to_string(i);
            assembly += ".string\t" + name + "\t\"line " + std::to_string(i) +
                        " of the text\"\n\tpushc\t" + name + "\n\tout\n";
        }
        dir_.Write("huge.zka", assembly);
        int log = open((dir_ / "huge.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(log, 0);
        ASSERT_EQ(ftruncate(log, off_t{32} << 20), 0);
        close(log);
    }

    // The arguments of a run of the program on its large input, and the message it ends with.
    static std::vector<std::string> LargeRun(const Program& program) {
        const std::string name = program.name;
        if (name == "zkc1") return {"-o", "OUT", "huge.zk"};
        if (name == "zkasm") return {"-o", "OUT", "huge.zka"};
        if (name == "zkc") return {"-B", "lib", "-o", "OUT", "huge.zk"};
        return {"-o", "OUT", "huge.log"};
    }
    static std::string OutOfMemory(const Program& program) {
        const std::string name = program.name;
        return (name == "zkc" ? std::string("zkc1") : name) + ": Out of memory\n";
    }
};

TEST_P(ProgramMemoryTest, RunningOutOfMemoryFailsAndLeavesTheOldFile) {
    const Program& program = GetParam();
    MakeLargeInputs();
    // The limit leaves room for the program's small run.
    Outcome small = Run(program, With(program.success, "small.out"), MemoryLimited());
    ASSERT_TRUE(WIFEXITED(small.status)) << small.status << "\n" << small.err;
    ASSERT_EQ(WEXITSTATUS(small.status), 0) << small.err;
    dir_.Write("out", "old text");
    const std::vector<std::string> before = DirectoryNames(dir_.Path());

    Outcome outcome = Run(program, With(LargeRun(program), "out"), MemoryLimited());
    ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status << "\n" << outcome.err;
    EXPECT_EQ(WEXITSTATUS(outcome.status), 1);
    EXPECT_EQ(WithoutSanitizerLines(outcome.err), OutOfMemory(program));
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(TempDir::Read(dir_ / "out"), "old text");
    EXPECT_EQ(DirectoryNames(dir_.Path()), before);
    EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
}

// From the smallest address-space limit under which the program loads up to a few MiB above
// what its work needs, every run ends in an exit code, never by a signal, but for a band at
// start in which the C library and the C++ runtime set themselves up before the program can act.
// A run that fails says so; the old -o file is left as it was whatever the end.
TEST_P(ProgramMemoryTest, EveryLimitAboveTheStartBandEndsInAnExitCode) {
    if (kSanitized) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    const Program& program = GetParam();
    MakeLargeInputs();
    constexpr rlim_t kStep = rlim_t{96} << 10;
    constexpr rlim_t kStartBand = rlim_t{224} << 10;
    for (const std::vector<std::string>& arguments : {program.success, LargeRun(program)}) {
        rlim_t loads = 0;
        for (rlim_t limit = rlim_t{3} << 20; limit <= rlim_t{9} << 20; limit += kStep) {
            dir_.Write("out", "old text");
            RunOptions options;
            options.address_space = limit;
            Outcome outcome = Run(program, With(arguments, "out"), options);
            if (loads == 0 && WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 127) {
                continue;
            }
            if (loads == 0) loads = limit;
            if (limit < loads + kStartBand) continue;
            const std::string where = std::string(program.name) + " " + arguments.back() +
                                      " under " + std::to_string(limit >> 10) + " KiB (loads at " +
                                      std::to_string(loads >> 10) + " KiB)";
            ASSERT_TRUE(WIFEXITED(outcome.status)) << where << ": " << outcome.status << "\n"
                                                   << outcome.err;
            ASSERT_LE(WEXITSTATUS(outcome.status), 1) << where << "\n" << outcome.err;
            if (WEXITSTATUS(outcome.status) == 1) {
                EXPECT_NE(outcome.err, "") << where;
                EXPECT_EQ(TempDir::Read(dir_ / "out"), "old text") << where;
            }
        }
        EXPECT_NE(loads, rlim_t{0}) << program.name << " never loaded";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramMemoryTest, testing::ValuesIn(kPrograms),
                         ProgramTestName);

// The five programs, and zkc with every builtin library, under a limit on the stack
// (RLIMIT_STACK) or the data segment (RLIMIT_DATA): each run that the program's own code starts
// ends with the output of a run without a limit and exit code 0, or with "<program>: Out of
// memory" alone and exit code 1, the old -o file as it was and nothing beside it or in $TMPDIR;
// never by a signal. A limit that leaves no room for the reserves a program makes when it starts
// ends it there, before it makes any file. zkc passes on its tools' messages; zkcov lists a source
// whose zkc1 ran out of memory as one whose code lines it could not learn, and ends with 0.
class ProgramLimitTest : public ProgramOutputBase {
   protected:
    struct Row {
        std::string name;
        const Program* program;
        std::vector<std::string> arguments;  // writing "out"
        std::string output;                  // of a run without a limit
    };

    static const Program& Named(const std::string& name) {
        for (const Program& program : kPrograms) {
            if (program.name == name) return program;
        }
        return kPrograms[0];
    }

    // The rows, each with the output of a run without a limit.
    std::vector<Row> Rows() {
        std::vector<Row> rows;
        for (const Program& program : kPrograms) {
            rows.push_back({program.name, &program, With(program.success, "out"), ""});
        }
        rows.push_back({"zkc with the builtin libraries",
                        &Named("zkc"),
                        {"-B", BUILTIN_DIR, "-o", "out", "s.zk"},
                        ""});
        for (Row& row : rows) {
            std::filesystem::remove(dir_ / "out");
            Outcome outcome = Run(*row.program, row.arguments);
            EXPECT_EQ(outcome.status, 0) << row.name << "\n" << outcome.err;
            EXPECT_EQ(outcome.err, "") << row.name;
            row.output = TempDir::Read(dir_ / "out");
        }
        return rows;
    }

    // Runs `row` under `options` over an old -o file and checks how it ended; true when it
    // completed.
    bool RunsWell(const Row& row, const RunOptions& options, const std::string& where) {
        dir_.Write("out", "old text");
        const std::vector<std::string> before = DirectoryNames(dir_.Path());
        Outcome outcome = Run(*row.program, row.arguments, options);
        const std::string at = row.name + " under " + where;
        EXPECT_TRUE(WIFEXITED(outcome.status)) << at << ": " << outcome.status << "\n"
                                               << outcome.err;
        EXPECT_EQ(DirectoryNames(dir_.Path()), before) << at;
        EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{}) << at;
        RemoveLeftFiles(before);
        if (!WIFEXITED(outcome.status)) return false;
        const std::string name = row.program->name;
        if (WEXITSTATUS(outcome.status) == 0 && name == "zkcov" &&
            outcome.err == "zkc1: Out of memory\n") {
            EXPECT_EQ(TempDir::Read(dir_ / "out"),
                      "      -:      0:Source:t.zk\r\n"
                      "      -:      0:Warning: Unable to determine code lines through "
                      "compilation\r\n"
                      "#######:      1:one\r\n"
                      "      1:      2:two\r\n")
                << at;
            return false;
        }
        if (WEXITSTATUS(outcome.status) == 0) {
            EXPECT_EQ(outcome.err, "") << at;
            EXPECT_EQ(TempDir::Read(dir_ / "out"), row.output) << at;
            return true;
        }
        EXPECT_EQ(WEXITSTATUS(outcome.status), 1) << at << "\n" << outcome.err;
        // zkc passes on the message of the tool that ran out of memory.
        std::vector<std::string> messages{name + ": Out of memory\n"};
        if (name == "zkc") {
            messages.push_back("zkc1: Out of memory\n");
            messages.push_back("zkasm: Out of memory\n");
        }
        EXPECT_NE(std::find(messages.begin(), messages.end(), outcome.err), messages.end())
            << at << ": " << outcome.err;
        EXPECT_EQ(outcome.out, "") << at;
        EXPECT_EQ(TempDir::Read(dir_ / "out"), "old text") << at;
        return false;
    }

    // Removes what a run left in the scratch directory beside the names `before`, and in $TMPDIR,
    // so that the next run starts clean.
    void RemoveLeftFiles(const std::vector<std::string>& before) {
        for (const std::string& name : DirectoryNames(dir_.Path())) {
            if (std::find(before.begin(), before.end(), name) == before.end()) {
                std::filesystem::remove_all(std::filesystem::path(dir_.Path()) / name);
            }
        }
        for (const std::string& name : DirectoryNames(dir_ / "tmp")) {
            std::filesystem::remove_all(std::filesystem::path(dir_ / "tmp") / name);
        }
    }

    // The least stack size limit, in steps of 4 KiB, under which cat completes 40 runs in a row:
    // below it the dynamic loader may not have the stack it needs to start any program. A
    // process has used some KiB more or less of its stack when its own code starts, from run to
    // run, so a limit near that floor fails a run now and then.
    rlim_t LoaderStack() {
        const Program cat{"cat", "/bin/cat", {}, {}, {}, "", "", ""};
        for (rlim_t limit = rlim_t{4} << 10; limit <= rlim_t{64} << 10; limit += rlim_t{4} << 10) {
            RunOptions options;
            options.stack = limit;
            int runs = 0;
            while (runs < 40) {
                Outcome outcome = Run(cat, {"s.zk"}, options);
                if (outcome.status != 0 || outcome.out != TempDir::Read(dir_ / "s.zk")) break;
                ++runs;
            }
            if (runs == 40) return limit;
        }
        return 0;
    }
};

// Stack size limits from the least under which programs start (by 4 KiB near it, by 8 KiB above),
// then past the reserve of 256 KiB that each program's work may take to where each run
// completes. How much stack a process has used when its own code starts varies by up to 8 KiB
// from run to run, so each limit is run more than once, four times near the least.
TEST_F(ProgramLimitTest, EveryStackLimitEndsInTheOutputOrOutOfMemory) {
    const rlim_t floor = LoaderStack();
    ASSERT_NE(floor, rlim_t{0}) << "cat never completed under a stack limit up to 64 KiB";
    std::vector<rlim_t> limits;
    for (rlim_t limit = floor; limit <= rlim_t{64} << 10;
         limit += limit < floor + (rlim_t{8} << 10) ? rlim_t{4} << 10 : rlim_t{8} << 10) {
        limits.push_back(limit);
    }
    for (rlim_t limit = rlim_t{256} << 10; limit <= rlim_t{384} << 10; limit += rlim_t{32} << 10) {
        limits.push_back(limit);
    }
    for (const Row& row : Rows()) {
        bool completed = false;
        for (rlim_t limit : limits) {
            RunOptions options;
            options.stack = limit;
            const int runs = limit < floor + (rlim_t{12} << 10) ? 4 : 2;
            for (int run = 0; run < runs; ++run) {
                completed |= RunsWell(row, options, std::to_string(limit >> 10) + " KiB of stack");
            }
        }
        EXPECT_TRUE(completed) << row.name << " never completed";
    }
}

// Data limits from the least under which the program starts (below it the dynamic loader fails:
// exit code 127, or a signal) up to 256 KiB past the least under which it completes. zkc1 loads
// the builtin libraries under limits at which the loader may fail to map one or to allocate what
// it needs for it: that is running out of memory too.
TEST_F(ProgramLimitTest, EveryDataLimitEndsInTheOutputOrOutOfMemory) {
    if (kSanitized) GTEST_SKIP() << "the address sanitizer cannot run under a data limit";
    constexpr rlim_t kStep = rlim_t{16} << 10;
    for (const Row& row : Rows()) {
        bool started = false;
        rlim_t completes = 0;
        for (rlim_t limit = rlim_t{64} << 10; limit <= rlim_t{4} << 20; limit += kStep) {
            if (completes != 0 && limit > completes + (rlim_t{256} << 10)) break;
            RunOptions options;
            options.data = limit;
            if (!started) {
                dir_.Write("out", "old text");
                const std::vector<std::string> before = DirectoryNames(dir_.Path());
                Outcome outcome = Run(*row.program, row.arguments, options);
                started = WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) <= 1;
                RemoveLeftFiles(before);
                if (!started) continue;
            }
            if (RunsWell(row, options, std::to_string(limit >> 10) + " KiB of data") &&
                completes == 0) {
                completes = limit;
            }
        }
        EXPECT_NE(completes, rlim_t{0}) << row.name << " never completed";
    }
}

// A page of many small functions: its line list and its code need far more memory than the
// limits below.
std::string FunctionPage(int blocks) {
    std::string page;
    for (int i = 0; i < blocks; ++i) {
        const std::string n = std::to_string(i);
        page += "<ZkFUNCTION NAME = \"f" + n + "\" PARAMETERS = \"n\">\n" +
                "<ZkFUNCTIONRETURN VALUE = \"{ l.n * " + n + " + 1 }\">\n</ZkFUNCTION>\n<p>row " +
                n + "</p>\n";
    }
    return page;
}

class ProgramMemoryRunTest : public ProgramOutputBase {
   protected:
    // Checks a run that may end either way: complete, with `complete` in the output, or out of
    // memory with the old output and nothing beside it.
    void ExpectCompleteOrOutOfMemory(const Outcome& outcome, const char* program,
                                     const std::vector<std::string>& before,
                                     const std::function<bool(const std::string&)>& complete,
                                     const std::string& where) {
        ASSERT_TRUE(WIFEXITED(outcome.status)) << where << ": " << outcome.status << "\n"
                                               << outcome.err;
        if (WEXITSTATUS(outcome.status) == 0) {
            EXPECT_TRUE(complete(TempDir::Read(dir_ / "out"))) << where;
            return;
        }
        EXPECT_EQ(WEXITSTATUS(outcome.status), 1) << where;
        EXPECT_EQ(WithoutSanitizerLines(outcome.err), std::string(program) + ": Out of memory\n")
            << where;
        EXPECT_EQ(TempDir::Read(dir_ / "out"), "old text") << where;
        EXPECT_EQ(DirectoryNames(dir_.Path()), before) << where;
        EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{}) << where;
    }
};

// zkc1 -L writes its list once the whole source is read, before the output is put under its name:
// a run that runs out of memory part of the way fails as a plain compile does, its old output
// kept byte for byte. In a sanitized build every allocation fails from a point in the run on.
TEST_F(ProgramMemoryRunTest, LineListRunningOutOfMemoryKeepsTheOldFile) {
    const int blocks = kSanitized ? 20000 : 60000;
    dir_.Write("page.zk", FunctionPage(blocks));
    std::vector<RunOptions> runs;
    if (kSanitized) {
        for (const char* after : {"3000", "30000", "70000"}) {
            RunOptions options = MemoryLimited();
            options.environment.push_back(std::string("THROWING_NEW_FAIL_AFTER=") + after);
            runs.push_back(options);
        }
    } else {
        for (rlim_t mib : {16, 20, 24, 28}) {
            RunOptions options;
            options.address_space = mib << 20;
            runs.push_back(options);
        }
    }
    auto complete = [blocks](const std::string& list) {
        return std::count(list.begin(), list.end(), '\n') == blocks;
    };
    for (const RunOptions& options : runs) {
        dir_.Write("out", "old text");
        const std::vector<std::string> before = DirectoryNames(dir_.Path());
        Outcome outcome = Run(kPrograms[0], {"-L", "-o", "out", "page.zk"}, options);
        const std::string where = options.address_space != 0
                                      ? std::to_string(options.address_space >> 20) + " MiB"
                                      : options.environment.back();
        ExpectCompleteOrOutOfMemory(outcome, "zkc1", before, complete, where);
        if (kSanitized) {
            EXPECT_EQ(WEXITSTATUS(outcome.status), 1) << where;
        }
    }
}

// A source, or an included file, for which the address space has no room is memory the compile
// cannot have, as much as an allocation that fails: "Out of memory", not a file that cannot be
// opened. The source is a sparse file of 64 MiB, so it takes no room on the disk.
TEST_F(ProgramMemoryRunTest, ASourceTheAddressSpaceCannotMapIsOutOfMemory) {
    if (kSanitized) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    int big = open((dir_ / "big.zk").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(big, 0);
    ASSERT_EQ(ftruncate(big, off_t{64} << 20), 0);
    close(big);
    dir_.Write("page.zk", "<p>page</p>\n");
    dir_.Write("includes.zk", "<ZkINCLUDE FILE=\"big.zk\">\n");
    dir_.Write("includes-text.zk", "<ZkINCLUDE FILE=\"big.zk\" INTERPRET=\"off\">\n");
    const std::vector<std::vector<std::string>> runs = {{"-o", "out", "big.zk"},
                                                        {"-o", "out", "page.zk", "big.zk"},
                                                        {"-o", "out", "includes.zk"},
                                                        {"-o", "out", "includes-text.zk"}};
    for (const std::vector<std::string>& arguments : runs) {
        const std::string& sources = arguments.back();
        dir_.Write("out", "old text");
        const std::vector<std::string> before = DirectoryNames(dir_.Path());
        RunOptions options;
        options.address_space = kAddressSpace;
        Outcome outcome = Run(kPrograms[0], arguments, options);
        ASSERT_TRUE(WIFEXITED(outcome.status)) << sources << ": " << outcome.status;
        EXPECT_EQ(WEXITSTATUS(outcome.status), 1) << sources;
        EXPECT_EQ(outcome.err, "zkc1: Out of memory\n") << sources;
        EXPECT_EQ(TempDir::Read(dir_ / "out"), "old text") << sources;
        EXPECT_EQ(DirectoryNames(dir_.Path()), before) << sources;
    }
}

// zkc compiles with every builtin library: from the least address-space limit under which zkc1
// loads up to the first under which it loads them all and compiles, each run either completes or
// says "Out of memory". A library the loader has no room for is out of memory too (not a library
// that cannot be registered), and no library's own start fails under a tight limit.
TEST_F(ProgramMemoryRunTest, BuiltinLibrariesWithoutRoomAreOutOfMemory) {
    if (kSanitized) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    // In byte order of their names, as zkc hands them over.
    std::vector<std::string> libraries;
    for (const auto& entry : std::filesystem::directory_iterator(BUILTIN_DIR)) {
        if (entry.path().extension() == ".so") libraries.push_back(entry.path().string());
    }
    ASSERT_GE(libraries.size(), 13u) << "the builtin libraries in " << BUILTIN_DIR;
    std::sort(libraries.begin(), libraries.end());
    std::vector<std::string> arguments;
    for (const std::string& library : libraries) {
        arguments.push_back("-b");
        arguments.push_back(library);
    }
    dir_.Write("page.zk", "<p>page</p>\n");
    for (const char* word : {"-o", "out", "page.zk"}) arguments.push_back(word);
    constexpr rlim_t kStep = rlim_t{32} << 10;
    constexpr rlim_t kStartBand = rlim_t{224} << 10;
    rlim_t loads = 0;
    rlim_t completes = 0;
    for (rlim_t limit = rlim_t{3} << 20; completes == 0 && limit <= rlim_t{64} << 20;
         limit += kStep) {
        dir_.Write("out", "old text");
        RunOptions options;
        options.address_space = limit;
        Outcome outcome = Run(kPrograms[0], arguments, options);
        if (loads == 0 && WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 127) continue;
        if (loads == 0) loads = limit;
        if (limit < loads + kStartBand) continue;
        const std::string where =
            std::to_string(limit >> 10) + " KiB (loads at " + std::to_string(loads >> 10) + " KiB)";
        ASSERT_TRUE(WIFEXITED(outcome.status)) << where << ": " << outcome.status << "\n"
                                               << outcome.err;
        if (WEXITSTATUS(outcome.status) == 0) {
            completes = limit;
            break;
        }
        EXPECT_EQ(WEXITSTATUS(outcome.status), 1) << where;
        EXPECT_EQ(outcome.err, "zkc1: Out of memory\n") << where;
        EXPECT_EQ(TempDir::Read(dir_ / "out"), "old text") << where;
    }
    EXPECT_NE(completes, rlim_t{0}) << "zkc1 never loaded its libraries";
}

// zkprof's main thread meets the end of its memory deep in its work with room on its stack for
// the unwinder, whatever the limit: it never ends by a signal.
TEST_F(ProgramMemoryRunTest, ProfileMainThreadRunningOutOfMemoryEndsInAMessage) {
    if (kSanitized) GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    std::string log;
    for (int i = 0; i < 300000; ++i) {
        const std::string clock = "Jan 5 2024 10:00:00." + std::to_string(100000 + i % 900000);
        const std::string place =
            "\t1\tFunction Call\t/srv/mid.zkc\tmid.zk\t2\tf" + std::to_string(i);
        log += clock + place + "\n";
        log +=
            clock + "\t1\tFunction Return\t/srv/mid.zkc\tmid.zk\t2\tf" + std::to_string(i) + "\n";
    }
    dir_.Write("prof.log", log);
    log.clear();
    auto complete = [](const std::string& report) {
        return report.find("f299999") != std::string::npos;
    };
    for (rlim_t mib : {200, 250, 300, 300}) {
        dir_.Write("out", "old text");
        const std::vector<std::string> before = DirectoryNames(dir_.Path());
        RunOptions options;
        options.address_space = mib << 20;
        Outcome outcome = Run(kPrograms[3], {"-o", "out", "prof.log"}, options);
        ExpectCompleteOrOutOfMemory(outcome, "zkprof", before, complete,
                                    std::to_string(mib) + " MiB");
    }
}

class ProfileMemoryTest : public ProgramOutputBase {
   protected:
    static const Program& Profiler() {
        for (const Program& program : kPrograms) {
            if (std::string(program.name) == "zkprof") return program;
        }
        return kPrograms[0];
    }

    // A log of |lines| calls and returns in three processes (101, 102, 103) whose calls nest up
    // to six deep, of functions f0 ... f<names - 1> drawn by a fixed sequence of numbers; the
    // calls still open at the end return.
    static std::string NestedCalls(int lines, int names) {
        std::string log;
        std::vector<int> open[3];
        uint32_t state = 2024;
        auto add = [&log](int line, int process, bool call, int name) {
            char time[40];
            std::snprintf(time, sizeof time, "Jan 5 2024 10:%02d:%02d.%06d", line / 60000000 % 60,
                          line / 1000000 % 60, line % 1000000);
            log += std::string(time) + "\t" + std::to_string(101 + process) +
                   (call ? "\tFunction Call" : "\tFunction Return") +
                   "\t/srv/app.zkc\tapp.zk\t2\tf" + std::to_string(name) + "\n";
        };
        for (int line = 0; line < lines; ++line) {
            state = state * 1103515245u + 12345u;
            const uint32_t number = state >> 8;
            const int process = static_cast<int>(number % 3);
            std::vector<int>& stack = open[process];
            if (!stack.empty() && (stack.size() >= 6 || (number >> 4) % 2 == 0)) {
                add(line, process, false, stack.back());
                stack.pop_back();
            } else {
                stack.push_back(static_cast<int>((number >> 5) % static_cast<uint32_t>(names)));
                add(line, process, true, stack.back());
            }
        }
        for (int process = 0; process < 3; ++process) {
            for (; !open[process].empty(); open[process].pop_back()) {
                add(lines, process, false, open[process].back());
            }
        }
        return log;
    }

    // True when zkprof on calls.log under an address-space limit of |limit| ends well with
    // |expected| as its output, on one processor (reading the log on its own thread) or on every
    // processor the test may use.
    bool Completes(rlim_t limit, bool one_processor, const std::string& expected) {
        RunOptions options;
        options.address_space = limit;
        options.one_processor = one_processor;
        Outcome outcome = Run(Profiler(), {"calls.log"}, options);
        return WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0 &&
               outcome.err.empty() && outcome.out == expected;
    }
};

TEST_F(ProfileMemoryTest, ALimitThatOneProcessorCompletesUnderFailsNoneOfTheReaderThreads) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer needs terabytes of address space";
    // 60,000 lines in stretches enough for every reader thread: calls nested up to six deep in
    // three processes, 2,000 names, so that the call graphs grow large tables while the threads
    // read.
    dir_.Write("calls.log", NestedCalls(60000, 2000));
    Outcome unlimited = Run(Profiler(), {"calls.log"});
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    ASSERT_FALSE(unlimited.out.empty());

    // The least limit, to 32 KiB, under which the run completes on one processor: what the
    // calling thread alone needs on this machine.
    rlim_t fails = rlim_t{1} << 20;
    rlim_t completes = rlim_t{1} << 30;
    ASSERT_FALSE(Completes(fails, true, unlimited.out));
    ASSERT_TRUE(Completes(completes, true, unlimited.out));
    while (completes - fails > (rlim_t{32} << 10)) {
        const rlim_t middle = (fails + completes) / 2 / 4096 * 4096;
        (Completes(middle, true, unlimited.out) ? completes : fails) = middle;
    }
    // From that limit on, in steps of 32 KiB through the quarter MiB above it where the threads
    // run out of memory while they read, and on up to where every reader thread has all it
    // wants, every run completes with all the processors too, with the same report; twice at
    // each step near the limit, where whether and when the threads run out varies from run to
    // run.
    for (rlim_t more = 0; more <= (rlim_t{256} << 10); more += rlim_t{32} << 10) {
        for (int run = 0; run < 2; ++run) {
            EXPECT_TRUE(Completes(completes + more, false, unlimited.out))
                << "limit " << completes << " + " << more << ", run " << run;
        }
    }
    for (rlim_t more : {rlim_t{1} << 20, rlim_t{4} << 20, rlim_t{16} << 20, rlim_t{64} << 20,
                        rlim_t{160} << 20}) {
        EXPECT_TRUE(Completes(completes + more, false, unlimited.out))
            << "limit " << completes << " + " << more;
    }
}

}  // namespace
