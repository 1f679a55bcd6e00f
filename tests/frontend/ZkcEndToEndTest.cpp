// End to end: runs the built zkc with stand-in zkc1 and zkasm scripts first on PATH. The
// stand-ins record their argument vectors (one line per run, each argument in brackets), zkc1
// writes a small assembly text to its -o file and zkasm turns its input into its -o file. Every
// run checks standard output, standard error and the exit code exactly, and that the temporary
// directory is empty afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ProcessWait.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Records "zkc1 [arg] [arg] ..." to $ZKC_TEST_LOG. A source whose name holds "fail" makes it
// fail, one holding "kill" or "segv" makes it end itself with SIGKILL or SIGSEGV (leaving a
// part of its -o file beside it, named as zkc1 names the file it writes), one holding
// "interrupt" sends a keyboard interrupt to zkc and itself (as a terminal does to both), one
// holding "term" records its process id in $ZKC_TEST_PID, sends SIGTERM to zkc alone and goes on
// to write its -o file once zkc has gone; otherwise it writes the -o file.
const char kCompiler[] =
    "#!/bin/sh\n"
    "{ printf 'zkc1'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> "
    "\"$ZKC_TEST_LOG\"\n"
    "leave() { d=; case \"$1\" in */*) d=${1%/*}/;; esac; "
    "printf part > \"$d.${1##*/}.$(printf %x $$).1f\"; }\n"
    "out=; prev=; src=\n"
    "for a in \"$@\"; do if [ -z \"$out\" ] && [ \"$prev\" = -o ]; then out=$a; fi; prev=$a; "
    "src=$a; done\n"
    "case \"$src\" in *fail*) echo \"zkc1: cannot compile $src\" >&2; exit 2;; "
    "*kill*) leave \"$out\"; kill -KILL $$;; *segv*) leave \"$out\"; kill -SEGV $$;; "
    "*interrupt*) i=0; while [ $i -lt 5000 ]; do i=$((i+1)); done; kill -INT $PPID; "
    "kill -INT $$;; "
    "*term*) echo $$ > \"$ZKC_TEST_PID\"; kill -TERM $PPID; "
    "while kill -0 $PPID 2>&-; do :; done;; esac\n"
    "printf 'assembly of %s\\n' \"$src\" > \"$out\"\n";

// Records its arguments, checks that its input is there and writes "compiled " + the input;
// ends itself with the signal $ZKASM_SIGNAL names, when set, leaving a part of its output as
// zkc1 does. Both scripts use shell builtins
// only: PATH holds nothing but the stand-ins.
const char kAssembler[] =
    "#!/bin/sh\n"
    "{ printf 'zkasm'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; echo; } >> "
    "\"$ZKC_TEST_LOG\"\n"
    "[ -f \"$3\" ] || exit 4\n"
    "[ -z \"$ZKASM_FAIL\" ] || exit 3\n"
    "leave() { d=; case \"$1\" in */*) d=${1%/*}/;; esac; "
    "printf part > \"$d.${1##*/}.$(printf %x $$).1f\"; }\n"
    "[ -z \"$ZKASM_SIGNAL\" ] || { leave \"$2\"; kill -\"$ZKASM_SIGNAL\" $$; }\n"
    "{ printf 'compiled '; while IFS= read -r l; do printf '%s\\n' \"$l\"; done < \"$3\"; } "
    "> \"$2\"\n";

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

struct Result {
    std::string out;
    std::string err;
    int exit_code;
    std::string log;  // the tools' argument vectors, the scratch directory written as $D
};

// Scratch layout: bin/ (the stand-ins), tmp/ (TMPDIR), work/ (the current directory, holding
// page.zk and lib/ with a.so and b.so).
class ZkcEndToEndTest : public testing::Test {
   protected:
    void SetUp() override {
        // The runs below send keyboard interrupts; they must have their default action here
        // even when the test runner was started with them ignored (as background jobs are).
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        for (const char* name : {"bin", "tmp", "work", "work/lib"}) {
            fs::create_directory(dir_ / name);
        }
        MakeScript("bin/zkc1", kCompiler);
        MakeScript("bin/zkasm", kAssembler);
        dir_.Write("work/lib/b.so", "");
        dir_.Write("work/lib/a.so", "");
        dir_.Write("work/lib/readme.txt", "");
        dir_.Write("work/page.zk", "<ZkEVAL EXPR=\"{ 1 }\">\n");
        path_ = dir_ / "bin";
    }

    void MakeScript(const std::string& name, const std::string& text) {
        std::string path = dir_.Write(name, text);
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
    }

    // Runs zkc in work/ with PATH, TMPDIR and the given extra environment settings; ZKC_LIB is
    // removed unless set there.
    Result Run(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}) {
        std::string command = "cd " + ShellQuote(dir_ / "work") +
                              " && env -u ZKC_LIB PATH=" + ShellQuote(path_) +
                              " TMPDIR=" + ShellQuote(tmpdir_.empty() ? dir_ / "tmp" : tmpdir_) +
                              " ZKC_TEST_LOG=" + ShellQuote(dir_ / "log") +
                              " ZKC_TEST_PID=" + ShellQuote(dir_ / "pid");
        for (const std::string& setting : environment) command += " " + ShellQuote(setting);
        command += " " + ShellQuote(ZKC_PATH);
        for (const std::string& a : arguments) command += " " + ShellQuote(a);
        command += " >" + ShellQuote(dir_ / "out") + " 2>" + ShellQuote(dir_ / "err") +
                   "; echo $? >" + ShellQuote(dir_ / "exit");
        EXPECT_EQ(0, std::system(command.c_str()));
        Result result{TempDir::Read(dir_ / "out"), TempDir::Read(dir_ / "err"),
                      std::atoi(TempDir::Read(dir_ / "exit").c_str()), TempDir::Read(dir_ / "log")};
        ReplaceAll(result.log, dir_.Path(), "$D");
        for (const char* name : {"out", "err", "exit", "log"}) fs::remove(dir_ / name);
        // Whatever happened, no temporary file may stay behind.
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir_ / "tmp")) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(keep_, left) << "temporary files left in " << dir_ / "tmp";
        return result;
    }

    std::string Work(const std::string& name) { return TempDir::Read(dir_ / ("work/" + name)); }
    bool InWork(const std::string& name) { return TempDir::Exists(dir_ / ("work/" + name)); }

    TempDir dir_;
    std::string path_;
    std::string tmpdir_;
    std::vector<std::string> keep_;  // files of tmp/ that were there before
};

const char kUsage[] =
    "Usage: zkc [options] file...\n"
    "Options:\n"
    "  --help           Display this information\n"
    "  --version        Display version number and exit\n"
    "  -B <directory>   Location of builtin shared images\n"
    "                   (overrides ZKC_LIB environment variable)\n"
    "  -w <warning>     Suppress warning <warning>\n"
    "  -W <warning>     Enable otherwise supressed warning <warning>\n"
    "  -X <warning>     Abort compilation on warning <warning>\n"
    "  -o <filename>    Place the output of compilation in <filename>\n"
    "  -c               Compile only\n"
    "  -C <version>     Generate code compatible with <version>\n"
    "  -p <level>       Warn on various pedantic syntax issues\n"
    "  -P <level>       Error on various pedantic syntax issues\n"
    "  -d               Generate pseudo-C code suitable for use with Doxygen\n"
    "                   (implies -c)\n"
    "  -D <token>       Define a symbol to be detected by ZkIFDEF and ZkIFNDEF\n"
    "  -O <bytes>       Obfuscate constants by splitting them into <bytes> bytes\n"
    "  -f               Enable whitespace compression by default for functions\n"
    "  -F               Disable text and html output by default for functions\n"
    "  -A               Make access private by default for functions\n"
    "\n"
    "<warning> may be one of:\n"
    "  - One or more warning ids, separated by commas\n"
    "  - The keyword \"all\", which indicates all warnings\n"
    "\n"
    "<level> may be one or a comma separated list of the following:\n"
    "    scope     Warn or error on unscoped variables.\n"
    "    lock      Warn or error on ZkFUNCTIONRETURN inside ZkLOCKFILE.\n"
    "    capture   Warn or error on ZkFUNCTIONRETURN inside ZkCAPTURE.\n"
    "    async     Warn or error on ZkFUNCTIONRETURN inside ZkASYNC.\n"
    "  or\n"
    "    all       All of the above options.\n";

const char kCompiled[] = "compiled assembly of page.zk\n";

TEST_F(ZkcEndToEndTest, CompilesThroughATemporaryFile) {
    Result r = Run({"-B", "lib", "page.zk"});
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(
        "zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n"
        "zkasm [-o] [page.zkc] [$D/tmp/zka.0]\n",
        r.log);
    EXPECT_EQ(kCompiled, Work("page.zkc"));
}

TEST_F(ZkcEndToEndTest, ChildArgumentVectorsForEveryOption) {
    struct Case {
        std::vector<std::string> arguments;
        std::string log;
    } cases[] = {
        {{"-B", "lib", "-D", "A",  "-D", "B",  "-w", "1,2",   "-W", "3",   "-X", "all", "-C",  "6",
          "-O", "4",   "-d", "-f", "-F", "-A", "-p", "scope", "-P", "all", "-o", "out", "x.zk"},
         "zkc1 [-o] [out] [-b] [lib/a.so] [-b] [lib/b.so] [-D] [A] [-D] [B] [-w] [1,2] [-W] [3] "
         "[-X] [all] [-C] [6] [-O] [4] [-d] [-f] [-F] [-A] [-p] [scope] [-P] [all] [x.zk]\n"},
        {{"-B", "lib", "-c", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n"},
        {{"-B", "lib", "-d", "page.zk"},
         "zkc1 [-o] [page.h] [-b] [lib/a.so] [-b] [lib/b.so] [-d] [page.zk]\n"},
        {{"-B", "lib", "-c", "-d", "page.zk"},
         "zkc1 [-o] [page.h] [-b] [lib/a.so] [-b] [lib/b.so] [-d] [page.zk]\n"},
        {{"-B", "lib", "-d", "-f", "-D", "DEBUG", "page.zk"},
         "zkc1 [-o] [page.h] [-b] [lib/a.so] [-b] [lib/b.so] [-D] [DEBUG] [-d] [-f] [page.zk]\n"},
        // A value letter takes the rest of its argument, else the next argument.
        {{"-Blib", "-c", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n"},
        {{"-B", "-c", "p.zk"}, ""},  // "-c" is -B's value, "p.zk" no directory of libraries
        {{"-cB", "lib", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n"},
        {{"-Bc", "lib", "page.zk"}, ""},  // "c" is -B's value, no directory: nothing runs
        {{"-", "-B", "lib", "-", "-c", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n"},
        {{"-B", "lib", "-c", "-C", "5.52", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n"},
        {{"-B", "lib", "-c", "-C", "5.520", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n"},
        {{"-B", "lib", "-c", "-C", "5.5", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [-C] [5.5] [page.zk]\n"},
        {{"-B", "lib", "-c", "-C", "abc", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [-C] [0] [page.zk]\n"},
        {{"-B", "lib", "-c", "-O", "0", "-O", "abc", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n"},
        {{"-B", "lib", "-c", "-O", "3", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [-O] [3] [page.zk]\n"},
        {{"-B", "lib", "-c", "-O", "4294967299", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [-O] [2147483647] [page.zk]\n"},
        {{"-B", "lib", "-c", "-w", "1",     "-w", "2",    "-W", "3",     "-W", "4",   "-X",
          "5",  "-X",  "6",  "-p", "scope", "-p", "lock", "-P", "async", "-P", "all", "page.zk"},
         "zkc1 [-o] [page.zka] [-b] [lib/a.so] [-b] [lib/b.so] [-w] [2] [-W] [4] [-X] [6] "
         "[-p] [lock] [-P] [all] [page.zk]\n"},
        {{"-B", "lib", "-c", "-o", "a.out", "x.zk", "y.zk"},
         "zkc1 [-o] [a.out] [-b] [lib/a.so] [-b] [lib/b.so] [x.zk]\n"
         "zkc1 [-o] [a.out] [-b] [lib/a.so] [-b] [lib/b.so] [y.zk]\n"},
    };
    for (const Case& c : cases) {
        Result r = Run(c.arguments);
        std::string line;
        for (const std::string& a : c.arguments) line += " " + a;
        EXPECT_EQ(c.log, r.log) << line;
        EXPECT_EQ(c.log.empty() ? 1 : 0, r.exit_code) << line;
    }
}

TEST_F(ZkcEndToEndTest, ValuesWithBlanksQuotesAndShellSyntaxArriveWhole) {
    fs::create_directory(dir_ / "work/my lib");
    dir_.Write("work/my lib/x.so", "");
    const std::string tricky = "it's \"a\" $(touch pwned); `touch pwned2` & page.zk";
    dir_.Write("work/" + tricky, "");
    Result r = Run({"-B", "my lib", "-D", "A B", "-o", "out file.zkc", tricky});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("zkc1 [-o] [$D/tmp/zka.0] [-b] [my lib/x.so] [-D] [A B] [" + tricky + "]\n" +
                  "zkasm [-o] [out file.zkc] [$D/tmp/zka.0]\n",
              r.log);
    EXPECT_EQ("compiled assembly of " + tricky + "\n", Work("out file.zkc"));
    EXPECT_FALSE(InWork("pwned"));
    EXPECT_FALSE(InWork("pwned2"));
}

TEST_F(ZkcEndToEndTest, OutputNamesReplaceOnlyTheLastComponentsExtension) {
    fs::create_directories(dir_ / "work/release.2");
    Result r = Run({"-B", "lib", "./page", "release.2/page", "page.zk.txt", ".hidden"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(
        "zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [./page]\n"
        "zkasm [-o] [./page.zkc] [$D/tmp/zka.0]\n"
        "zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [release.2/page]\n"
        "zkasm [-o] [release.2/page.zkc] [$D/tmp/zka.0]\n"
        "zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk.txt]\n"
        "zkasm [-o] [page.zk.zkc] [$D/tmp/zka.0]\n"
        "zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [.hidden]\n"
        "zkasm [-o] [.hidden.zkc] [$D/tmp/zka.0]\n",
        r.log);
    EXPECT_TRUE(InWork("release.2/page.zkc"));
    EXPECT_FALSE(InWork(".zkc"));
    EXPECT_FALSE(InWork("release.zkc"));
}

TEST_F(ZkcEndToEndTest, BuiltinDirectoryFromTheEnvironmentAndWithoutLibraries) {
    fs::create_directory(dir_ / "empty");
    Result r = Run({"-c", "page.zk"}, {"ZKC_LIB=" + (dir_ / "work/lib")});
    EXPECT_EQ("zkc1 [-o] [page.zka] [-b] [$D/work/lib/a.so] [-b] [$D/work/lib/b.so] [page.zk]\n",
              r.log);
    r = Run({"-B", dir_ / "empty", "-c", "page.zk"}, {"ZKC_LIB=" + (dir_ / "work/lib")});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ("zkc1 [-o] [page.zka] [page.zk]\n", r.log);
}

TEST_F(ZkcEndToEndTest, MessagesAndExitCodes) {
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
        int exit_code;
    } cases[] = {
        {{}, "zkc: No input file specified\n", 1},
        {{"-B", "lib"}, "zkc: No input file specified\n", 1},
        {{"-q", "page.zk"}, "zkc: Invalid option '-q'\n", 1},
        {{"-cq", "page.zk"}, "zkc: Invalid option '-q'\n", 1},
        {{"--Help"}, "zkc: Invalid option '--Help'\n", 1},
        {{"--help=x"}, "zkc: Invalid option '--help=x'\n", 1},
        {{"--"}, "zkc: Invalid option '--'\n", 1},
        {{"-o"}, "zkc: Option '-o' requires an argument\n", 1},
        {{"-B", "missing", "page.zk"},
         "zkc: Unable to locate DLLs: No such file or directory\n",
         1},
        {{"-B", "page.zk", "page.zk"}, "zkc: Unable to locate DLLs: Not a directory\n", 1},
        {{"--version"}, "", 0},
        {{"--version", "page.zk"}, "", 0},
        {{"--help"}, "", 0},
        {{"--help", "page.zk"}, "", 0},
        {{"--help", "-q"}, "zkc: Invalid option '-q'\n", 1},
    };
    for (const Case& c : cases) {
        Result r = Run(c.arguments);
        std::string line;
        for (const std::string& a : c.arguments) line += " " + a;
        EXPECT_EQ(c.err, r.err) << line;
        EXPECT_EQ(c.exit_code, r.exit_code) << line;
        EXPECT_EQ("", r.log) << line;
        if (c.arguments.size() >= 1 && c.arguments[0] == "--version") {
            EXPECT_EQ("5.52\n", r.out);
        } else if (c.arguments.size() >= 1 && c.arguments[0] == "--help") {
            EXPECT_EQ(kUsage, r.out) << line;
        } else {
            EXPECT_EQ("", r.out) << line;
        }
    }
}

TEST_F(ZkcEndToEndTest, FirstFailingSourceEndsTheRunSilently) {
    dir_.Write("work/a.zk", "");
    Result r = Run({"-B", "lib", "a.zk", "fail.zk", "c.zk"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("", r.out);
    // Only the tool's own message: zkc adds none.
    EXPECT_EQ("zkc1: cannot compile fail.zk\n", r.err);
    EXPECT_EQ(
        "zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [a.zk]\n"
        "zkasm [-o] [a.zkc] [$D/tmp/zka.0]\n"
        "zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [fail.zk]\n",
        r.log);
    EXPECT_TRUE(InWork("a.zkc"));
    EXPECT_FALSE(InWork("fail.zkc"));
    EXPECT_FALSE(InWork("c.zkc"));

    r = Run({"-B", "lib", "-c", "fail.zk", "page.zk"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("zkc1 [-o] [fail.zka] [-b] [lib/a.so] [-b] [lib/b.so] [fail.zk]\n", r.log);
}

// A tool that a signal ended is named with the signal, and what it left of its output beside
// the output goes; one that failed with an exit code has spoken for itself. Either way the run
// stops there.
TEST_F(ZkcEndToEndTest, ToolEndedBySignalIsNamedAndEndsTheRun) {
    // Named as another process's file for the same output: not the tool's to remove.
    dir_.Write("work/.segv.zka.1.1f", "");
    const std::string kCompilerRun =
        "zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        std::string err;
        std::string log;
    } cases[] = {
        {{"-B", "lib", "segv.zk", "page.zk"},
         {},
         "zkc: zkc1 terminated by signal 11 (Segmentation fault)\n",
         "zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [segv.zk]\n"},
        {{"-B", "lib", "kill.zk", "page.zk"},
         {},
         "zkc: zkc1 terminated by signal 9 (Killed)\n",
         "zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [kill.zk]\n"},
        {{"-B", "lib", "-c", "segv.zk", "page.zk"},
         {},
         "zkc: zkc1 terminated by signal 11 (Segmentation fault)\n",
         "zkc1 [-o] [segv.zka] [-b] [lib/a.so] [-b] [lib/b.so] [segv.zk]\n"},
        {{"-B", "lib", "page.zk", "page.zk"},
         {"ZKASM_SIGNAL=SEGV"},
         "zkc: zkasm terminated by signal 11 (Segmentation fault)\n",
         kCompilerRun + "zkasm [-o] [page.zkc] [$D/tmp/zka.0]\n"},
        {{"-B", "lib", "page.zk", "page.zk"},
         {"ZKASM_SIGNAL=KILL"},
         "zkc: zkasm terminated by signal 9 (Killed)\n",
         kCompilerRun + "zkasm [-o] [page.zkc] [$D/tmp/zka.0]\n"},
        {{"-B", "lib", "page.zk", "page.zk"},
         {"ZKASM_FAIL=1"},
         "",
         kCompilerRun + "zkasm [-o] [page.zkc] [$D/tmp/zka.0]\n"},
    };
    for (const Case& c : cases) {
        Result r = Run(c.arguments, c.environment);
        std::string line;
        for (const std::string& a : c.environment) line += " " + a;
        for (const std::string& a : c.arguments) line += " " + a;
        EXPECT_EQ(c.err, r.err) << line;
        EXPECT_EQ("", r.out) << line;
        EXPECT_EQ(1, r.exit_code) << line;
        EXPECT_EQ(c.log, r.log) << line;
        for (const char* output : {"segv.zka", "segv.zkc", "kill.zkc", "page.zkc"}) {
            EXPECT_FALSE(InWork(output)) << line << ": " << output;
        }
        std::vector<std::string> hidden;
        for (const auto& entry : fs::directory_iterator(dir_ / "work")) {
            std::string name = entry.path().filename().string();
            if (name[0] == '.') hidden.push_back(name);
        }
        EXPECT_EQ(std::vector<std::string>{".segv.zka.1.1f"}, hidden) << line;
    }
}

// An interrupt ends zkc by SIGINT, as it ends a compiler driver, so that a shell loop stops; zkc
// says nothing of it.
TEST_F(ZkcEndToEndTest, KeyboardInterruptStopsTheRunAndLeavesNoTemporaryFile) {
    Result r = Run({"-B", "lib", "interrupt.zk", "page.zk"});
    EXPECT_EQ(128 + SIGINT, r.exit_code);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [interrupt.zk]\n", r.log);
    EXPECT_FALSE(InWork("page.zkc"));
}

// zkc ended by SIGTERM while a tool runs passes the signal on and waits for the tool, so that
// no tool goes on to write a temporary file zkc has removed.
TEST_F(ZkcEndToEndTest, TerminationPassesToTheToolAndLeavesNoTemporaryFile) {
    for (const char* mode : {"", "-c"}) {
        std::vector<std::string> arguments = {"-B", "lib", "term.zk"};
        if (*mode != '\0') arguments.insert(arguments.begin(), mode);
        Result r = Run(arguments);
        EXPECT_EQ(128 + SIGTERM, r.exit_code) << mode;
        // The shell's report of how zkc ended; zkc itself has nothing to say.
        EXPECT_EQ("Terminated\n", r.err) << mode;
        pid_t tool = std::atoi(TempDir::Read(dir_ / "pid").c_str());
        ASSERT_GT(tool, 0) << mode;
        EXPECT_TRUE(ProcessEndsSoon(tool)) << mode;
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << mode;
        EXPECT_FALSE(InWork("term.zka")) << mode;
        EXPECT_FALSE(InWork("term.zkc")) << mode;
    }
}

TEST_F(ZkcEndToEndTest, ToolsThatCannotBeStarted) {
    fs::create_directory(dir_ / "nothing");
    path_ = dir_ / "nothing";
    Result r = Run({"-B", "lib", "page.zk"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("Unable to execute zkc1: No such file or directory\n", r.err);
    r = Run({"-B", "lib", "-c", "page.zk"});
    EXPECT_EQ("Unable to execute zkc1: No such file or directory\n", r.err);

    // zkasm is taken from zkc1's directory only, even when another PATH entry has one.
    fs::create_directory(dir_ / "compiler-only");
    MakeScript("compiler-only/zkc1", kCompiler);
    path_ = (dir_ / "nothing") + ":" + (dir_ / "compiler-only") + ":" + (dir_ / "bin");
    r = Run({"-B", "lib", "page.zk"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("Unable to execute zkasm: No such file or directory\n", r.err);
    EXPECT_EQ("zkc1 [-o] [$D/tmp/zka.0] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n", r.log);

    fs::permissions(dir_ / "compiler-only/zkc1", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    r = Run({"-B", "lib", "page.zk"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("Unable to execute zkc1: Permission denied\n", r.err);
    EXPECT_EQ("", r.log);
}

TEST_F(ZkcEndToEndTest, TemporaryFiles) {
    // A name that is taken is passed over and left as it was; a trailing '/' of TMPDIR is not
    // doubled.
    dir_.Write("tmp/zka.0", "someone else's");
    keep_ = {"zka.0"};
    tmpdir_ = (dir_ / "tmp") + "/";
    Result r = Run({"-B", "lib", "page.zk"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(
        "zkc1 [-o] [$D/tmp/zka.1] [-b] [lib/a.so] [-b] [lib/b.so] [page.zk]\n"
        "zkasm [-o] [page.zkc] [$D/tmp/zka.1]\n",
        r.log);
    EXPECT_EQ("someone else's", TempDir::Read(dir_ / "tmp/zka.0"));
    EXPECT_EQ(kCompiled, Work("page.zkc"));

    tmpdir_ = dir_ / "no-such-directory";
    r = Run({"-B", "lib", "page.zk"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("zkc: Unable to create temporary file\n", r.err);
    EXPECT_EQ("", r.log);
}

}  // namespace
