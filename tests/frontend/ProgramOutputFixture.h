// The five programs that write a named -o output (zkc1, zkasm, zkc, zkprof, zkcov), the
// arguments of a run of each that succeeds, fails, or writes a large output, and a fixture that
// runs them in a scratch directory with their inputs, under limits of the test's choosing.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

struct Program {
    const char* name;
    const char* path;
    // Arguments for a run writing `OUT`: one that succeeds, one that fails, one with an output
    // too large for the full file system.
    std::vector<std::string> success;
    std::vector<std::string> failure;
    std::vector<std::string> large;
    // Standard error of the failing run.
    const char* failure_message;
    // The program whose messages name the output (zkc's is written by zkasm), and how it says
    // that the output could not be had.
    const char* writer;
    const char* open_failure;
};

// Test names and failure messages show the program's name.
inline void PrintTo(const Program& program, std::ostream* stream) { *stream << program.name; }

inline std::vector<std::string> With(std::vector<std::string> arguments, const std::string& out) {
    for (std::string& argument : arguments) {
        if (argument == "OUT") argument = out;
    }
    return arguments;
}

inline const Program kPrograms[] = {
    {"zkc1",
     ZKC1_PATH,
     {"-o", "OUT", "s.zk"},
     {"-o", "OUT", "s.zk", "missing.zk"},
     {"-o", "OUT", "large.zk"},
     "zkc1: Unable to open 'missing.zk': No such file or directory\n",
     "zkc1",
     "Unable to create"},
    {"zkasm",
     ZKASM_PATH,
     {"-o", "OUT", "s.zka"},
     {"-o", "OUT", "bad.zka"},
     {"-o", "OUT", "large.zka"},
     "bad.zka:1: AE_315: unrecognized operation code: nosuchop\n",
     "zkasm",
     "Unable to create"},
    {"zkc",
     ZKC_PATH,
     {"-B", "lib", "-o", "OUT", "s.zk"},
     {"-B", "lib", "-o", "OUT", "missing.zk"},
     {"-B", "lib", "-o", "OUT", "large.zk"},
     "zkc1: Unable to open 'missing.zk': No such file or directory\n",
     "zkasm",
     "Unable to create"},
    {"zkprof",
     ZKPROF_PATH,
     {"-o", "OUT", "p.log"},
     {"-p", "999", "-o", "OUT", "p.log"},
     {"-o", "OUT", "large-profile.log"},
     "zkprof: Nothing to output\n",
     "zkprof",
     "Unable to open"},
    {"zkcov",
     ZKCOV_PATH,
     {"-o", "OUT", "c.log"},
     {"-p", "999", "-o", "OUT", "c.log"},
     {"-o", "OUT", "large-coverage.log"},
     "zkcov: Nothing to output\n",
     "zkcov",
     "Unable to open"},
};

inline std::string ProgramTestName(const testing::TestParamInfo<Program>& info) {
    return info.param.name;
}

// All the bytes of the open file `descriptor`, from its start.
inline std::string ReadAll(int descriptor) {
    std::string text;
    char block[4096];
    for (off_t offset = 0;;) {
        ssize_t got = pread(descriptor, block, sizeof block, offset);
        if (got <= 0) return text;
        text.append(block, static_cast<size_t>(got));
        offset += got;
    }
}

// The signals a program is started with at their default action, whatever the test runner was
// started with.
inline const int kDefaultSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                      SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
    // Standard output is still the file named `stdout_name` (RunOptions) after the run.
    bool stdout_kept = false;
};

struct RunOptions {
    rlim_t file_size = 0;        // RLIMIT_FSIZE when not 0
    rlim_t open_files = 0;       // RLIMIT_NOFILE when not 0
    rlim_t address_space = 0;    // RLIMIT_AS when not 0
    rlim_t stack = 0;            // RLIMIT_STACK when not 0
    rlim_t data = 0;             // RLIMIT_DATA when not 0
    bool one_processor = false;  // runs on the first processor the test may run on alone
    // Settings ("NAME=value") added to the program's environment.
    std::vector<std::string> environment;
    // Standard output goes to this file in the scratch directory, kept there; else to one whose
    // name is removed before the program starts.
    std::string stdout_name;
    // A descriptor the program starts with closed, or (when `descriptor_file` is set) open for
    // reading and writing on that file of the scratch directory.
    int descriptor = -1;
    std::string descriptor_file;
    // That file is opened for appending (as the shell's 3>>file), not for reading and writing.
    bool descriptor_appends = false;
    // Else an open descriptor of the test's own that the program gets at `descriptor` (a
    // socket, say, which no name opens).
    int descriptor_given = -1;
    // A descriptor of the test's own that the program gets as its standard input (a terminal
    // the test made, say); else the file "stdin" of the scratch directory.
    int stdin_given = -1;
    // F_RDLCK or F_WRLCK: a record lock (F_SETLK) on the whole of that file that the program's
    // own process takes before the exec and keeps across it; 0 for none.
    short descriptor_lock = 0;
};

// The word that an argument holds in place of the program's own process id ("/proc/PID/fd/3").
inline constexpr char kOwnProcess[] = "PID";

// A program started and not yet waited for; its standard output and error are files the test
// holds open.
struct Started {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
    std::string stdout_name;
};

class ProgramOutputBase : public testing::Test {
   protected:
    void SetUp() override {
        std::filesystem::create_directory(dir_ / "lib");
        std::filesystem::create_directory(dir_ / "tmp");
        std::filesystem::create_directory(dir_ / "full");
        dir_.Write("stdin", "");
        MakeInputs();
    }

    void MakeInputs() {
        dir_.Write("s.zk", "hello <ZkEVAL EXPR=\"{1+2}\">\n");
        dir_.Write("s.zka", "\tout\n");
        dir_.Write("bad.zka", "\tnosuchop\n");
        std::string large;
        for (int i = 0; i < 4000; ++i) {
            large +=
                "line " + std::to_string(i) + " <ZkEVAL EXPR=\"{" + std::to_string(i) + "+1}\">\n";
        }
        dir_.Write("large.zk", large);
        const char call[] = "\tFunction Call\tapp.zkc\tapp.zk\t1\t";
        const char ret[] = "\tFunction Return\tapp.zkc\tapp.zk\t2\t";
        std::string log;
        for (int i = 0; i < 2000; ++i) {
            std::string name = "function_with_a_long_name_" + std::to_string(i);
            log += "Jan 5 2024 10:00:00.000000\t1234" + std::string(call) + name + "\n";
            log += "Jan 5 2024 10:00:00.100000\t1234" + std::string(ret) + name + "\n";
        }
        dir_.Write("p.log", log.substr(0, log.find('\n', log.find("Return")) + 1));
        std::string source;
        std::string trace;
        for (int i = 1; i <= 4000; ++i) {
            source += "source line " + std::to_string(i) + " of the listing\n";
            trace += "Jan 5 2024 10:00:00.000000\t1234\tTrace\tt.zkc\tbig.zk\t" +
                     std::to_string(i) + "\n";
        }
        dir_.Write("t.zk", "one\ntwo\n");
        dir_.Write("c.log", "Jan 5 2024 10:00:00.000000\t1234\tTrace\tt.zkc\tt.zk\t2\n");
        dir_.Write("big.zk", source);
        dir_.Write("large-profile.log", log);
        dir_.Write("large-coverage.log", trace);
        // The assembler's large input is what the compiler makes of the large source.
        Outcome made = Run(kPrograms[0], {"-o", "large.zka", "large.zk"});
        ASSERT_EQ(made.status, 0) << made.err;
    }

    // Starts `program` in the scratch directory with the build's tools first on PATH, $TMPDIR
    // in the scratch directory, no signal blocked, those of kDefaultSignals at their defaults,
    // no core dumped, and the limits of `options`.
    Started Start(const Program& program, const std::vector<std::string>& arguments,
                  const RunOptions& options = {}) {
        std::vector<std::string> words{program.path};
        words.insert(words.end(), arguments.begin(), arguments.end());
        // Room for the process id in place of kOwnProcess, made before the fork.
        for (std::string& word : words) word.reserve(word.size() + 16);
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        int given = -1;
        if (!options.descriptor_file.empty()) {
            int mode = options.descriptor_appends ? O_WRONLY | O_APPEND : O_RDWR;
            given = open((dir_ / options.descriptor_file).c_str(), mode | O_CLOEXEC);
        } else if (options.descriptor_given >= 0) {
            given = fcntl(options.descriptor_given, F_DUPFD_CLOEXEC, 0);
        }
        std::string bin = std::filesystem::path(ZKC1_PATH).parent_path().string();
        std::string path = "PATH=" + bin + ":/usr/bin:/bin";
        std::string tmpdir = "TMPDIR=" + (dir_ / "tmp");
        std::vector<std::string> settings = options.environment;
        std::vector<char*> environment{path.data(), tmpdir.data()};
        for (std::string& setting : settings) environment.push_back(setting.data());
        environment.push_back(nullptr);
        Started started;
        started.stdout_name = options.stdout_name;
        std::string out_name = options.stdout_name.empty() ? ".stdout" : options.stdout_name;
        started.out = open((dir_ / out_name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        started.err =
            open((dir_ / ".stderr").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (options.stdout_name.empty()) unlink((dir_ / ".stdout").c_str());
        unlink((dir_ / ".stderr").c_str());
        int in = options.stdin_given >= 0 ? fcntl(options.stdin_given, F_DUPFD_CLOEXEC, 0)
                                          : open((dir_ / "stdin").c_str(), O_RDONLY | O_CLOEXEC);
        started.pid = fork();
        if (started.pid == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int signal_number : kDefaultSignals) signal(signal_number, SIG_DFL);
            // A signal that dumps a core leaves no file in the scratch directory.
            struct rlimit no_core = {0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            if (options.file_size != 0) {
                struct rlimit limit = {options.file_size, options.file_size};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (options.address_space != 0) {
                struct rlimit limit = {options.address_space, options.address_space};
                setrlimit(RLIMIT_AS, &limit);
            }
            cpu_set_t processors;
            CPU_ZERO(&processors);
            if (options.one_processor &&
                sched_getaffinity(0, sizeof processors, &processors) == 0) {
                int first = 0;
                while (first < CPU_SETSIZE && !CPU_ISSET(first, &processors)) ++first;
                CPU_ZERO(&processors);
                CPU_SET(first, &processors);
                if (sched_setaffinity(0, sizeof processors, &processors) != 0) _exit(126);
            }
            if (chdir(dir_.Path().c_str()) != 0) _exit(126);
            dup2(in, 0);
            dup2(started.out, 1);
            dup2(started.err, 2);
            if (options.descriptor >= 0) {
                // Kept open across the exec; closed when no file is given.
                if (given == options.descriptor) {
                    fcntl(given, F_SETFD, 0);
                } else if (given >= 0) {
                    dup2(given, options.descriptor);
                    // Closed now: closed at the exec, it would take the lock below with it.
                    close(given);
                } else {
                    close(options.descriptor);
                }
                if (given >= 0 && options.descriptor_lock != 0) {
                    struct flock lock = {};
                    lock.l_type = options.descriptor_lock;
                    lock.l_whence = SEEK_SET;
                    if (fcntl(options.descriptor, F_SETLK, &lock) != 0) _exit(126);
                }
            }
            char process[16];
            std::snprintf(process, sizeof process, "%d", static_cast<int>(getpid()));
            for (std::string& word : words) {
                size_t place = word.find(kOwnProcess);
                if (place != std::string::npos) {
                    word.replace(place, sizeof kOwnProcess - 1, process);
                    argv[&word - words.data()] = word.data();
                }
            }
            if (options.open_files != 0) {
                struct rlimit limit = {options.open_files, options.open_files};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            // Last, as they bound this process too until it runs the program.
            if (options.stack != 0) {
                struct rlimit limit = {options.stack, options.stack};
                setrlimit(RLIMIT_STACK, &limit);
            }
            if (options.data != 0) {
                struct rlimit limit = {options.data, options.data};
                setrlimit(RLIMIT_DATA, &limit);
            }
            execve(program.path, argv.data(), environment.data());
            _exit(127);
        }
        close(in);
        if (given >= 0) close(given);
        return started;
    }

    // Waits for a started program and collects what it left on its standard output and error.
    Outcome Finish(Started& started) {
        Outcome outcome;
        waitpid(started.pid, &outcome.status, 0);
        outcome.out = ReadAll(started.out);
        outcome.err = ReadAll(started.err);
        if (!started.stdout_name.empty()) {
            struct stat named;
            struct stat held;
            outcome.stdout_kept = lstat((dir_ / started.stdout_name).c_str(), &named) == 0 &&
                                  fstat(started.out, &held) == 0 && named.st_ino == held.st_ino;
            unlink((dir_ / started.stdout_name).c_str());
        }
        close(started.out);
        close(started.err);
        return outcome;
    }

    Outcome Run(const Program& program, const std::vector<std::string>& arguments,
                const RunOptions& options = {}) {
        Started started = Start(program, arguments, options);
        return Finish(started);
    }

    TempDir dir_;
};
