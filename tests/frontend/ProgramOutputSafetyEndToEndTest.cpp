// End to end: the five programs' -o output where the name or the machine works against it. Links
// and files planted by another user in a sticky shared directory (run as root, as the user
// nobody plants them); too few file descriptors; a file system with no free inode; signals
// during the copy into a hard-linked file and during the wait for its lock, two runs at once
// onto one, a lock held past the bound, flock(1) around a run, a lock of the program's own
// process; a bind-mounted output; a file size limit, on regular files and on FIFOs it does not
// bound; a socket, which no name opens; names that lead through a descriptor of /proc to
// standard output; a path of 4,090 bytes.
//
// The full file system is a small tmpfs in a mount namespace of the test's own, skipped where
// the system refuses the mount. /dev/stdout is used only as a name: it leads to the test's own
// standard output file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/frontend/ProgramOutputFixture.h"
#include "tests/support/DirectoryState.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ProcessWait.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
// Bytes of the small file system and of the file size limit; the large outputs are well above.
constexpr int kSmallSize = 64 * 1024;

// Signals that end a program by default, sent while it writes its output.
const int kSignalsThatEnd[] = {SIGINT, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU};

// The line a program writes when the copy into its old output waits for the file's lock.
std::string NoticeLine(const Program& program, const std::string& name) {
    return std::string(program.writer) + ": Waiting for a lock on '" + name + "'\n";
}

// Whether `started` has written the notice for `name` on its standard error; gives up after a
// minute.
bool WaitForNoticeOf(const Program& program, const Started& started, const std::string& name) {
    return WaitWhileWorking({started.pid}, [&] {
        return ReadAll(started.err).find(NoticeLine(program, name)) != std::string::npos;
    });
}

class ProgramOutputSafetyTest : public ProgramOutputBase,
                                public testing::WithParamInterface<Program> {
   protected:
    // The bytes of a successful run with `arguments` into a new name.
    std::string Expected(const std::vector<std::string>& arguments) {
        Outcome made = Run(GetParam(), With(arguments, "expected.out"));
        EXPECT_EQ(made.status, 0) << made.err;
        std::string bytes = TempDir::Read(dir_ / "expected.out");
        fs::remove(dir_ / "expected.out");
        return bytes;
    }

    // The message of the program that writes the output: "<writer>: <what> '<name>': <error>".
    std::string Message(const std::string& what, const std::string& name, int error) const {
        return std::string(GetParam().writer) + ": " + what + " '" + name +
               "': " + std::strerror(error) + "\n";
    }

    // Writes "old text" as the 0640 file "out"; the names in the scratch directory then.
    std::vector<std::string> PutOldFile() {
        dir_.Write("out", "old text");
        chmod((dir_ / "out").c_str(), 0640);
        return DirectoryNames(dir_.Path());
    }

    std::string Notice(const std::string& name) const { return NoticeLine(GetParam(), name); }
    bool WaitForNotice(const Started& started) const {
        return WaitForNoticeOf(GetParam(), started, "out");
    }

    void ExpectExit(const Outcome& outcome, int code) {
        EXPECT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
        EXPECT_EQ(WEXITSTATUS(outcome.status), code) << outcome.err;
    }
};

// As root, in a directory of mode 1777: a link or a file that the user nobody planted is neither
// followed nor written; the user's own link and one of the directory's owner are followed.
TEST_P(ProgramOutputSafetyTest, SharedDirectoryTrustsOnlyTheUserAndItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant files as another user";
    const Program& program = GetParam();
    std::string expected = Expected(program.success);
    chmod(dir_.Path().c_str(), 0755);
    enum class Plant { kLinkToFile, kDanglingLink, kFile, kOwnLink, kOwnersLink };
    const struct {
        const char* name;
        Plant plant;
        bool refused;
    } cases[] = {
        {"another user's link to a root-only file", Plant::kLinkToFile, true},
        {"another user's link to nothing", Plant::kDanglingLink, true},
        {"another user's file", Plant::kFile, true},
        {"the user's own link", Plant::kOwnLink, false},
        {"a link of the directory's owner", Plant::kOwnersLink, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shared = dir_ / "shared";
        std::string out = shared + "/out";
        fs::create_directory(shared);
        chmod(shared.c_str(), 01777);
        if (c.plant == Plant::kOwnersLink) {
            ASSERT_EQ(chown(shared.c_str(), kNobody, kNobody), 0);
        }
        dir_.Write("secret", "secret text");
        chmod((dir_ / "secret").c_str(), 0600);
        if (c.plant == Plant::kFile) {
            dir_.Write("shared/out", "old text");
            chmod(out.c_str(), 0666);
        } else {
            std::string to = c.plant == Plant::kDanglingLink ? "planted" : "secret";
            ASSERT_EQ(symlink((dir_ / to).c_str(), out.c_str()), 0);
        }
        if (c.plant != Plant::kOwnLink) {
            ASSERT_EQ(lchown(out.c_str(), kNobody, kNobody), 0);
        }
        std::vector<std::string> before = DirectoryNames(dir_.Path());

        Outcome outcome = Run(program, With(program.success, "shared/out"));
        if (c.refused) {
            ExpectExit(outcome, 1);
            EXPECT_EQ(outcome.err, Message(program.open_failure, "shared/out", EACCES));
            EXPECT_EQ(TempDir::Read(dir_ / "secret"), "secret text");
        } else {
            ExpectExit(outcome, 0);
            EXPECT_EQ(outcome.err, "");
            EXPECT_EQ(TempDir::Read(dir_ / "secret"), expected);
        }
        if (c.plant == Plant::kFile) {
            EXPECT_EQ(TempDir::Read(out), "old text");
            EXPECT_EQ(LinkStatus(out).st_uid, kNobody);
        } else {
            EXPECT_TRUE(S_ISLNK(LinkStatus(out).st_mode));
        }
        EXPECT_EQ(DirectoryNames(dir_.Path()), before);
        EXPECT_EQ(DirectoryNames(shared), std::vector<std::string>{"out"});
        EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
        fs::remove_all(shared);
        fs::remove(dir_ / "secret");
    }
}

// However few descriptors the program may open, a run either writes its output or fails and
// leaves the old file as it was. Under the lowest limits the loader (exit 127) or, in a
// sanitized build, the sanitizers' own checks ("runtime error") may fail before or while the
// program runs, as a crash would: the old file stays as it was then too.
TEST_P(ProgramOutputSafetyTest, TooFewDescriptorsLeaveTheOldFile) {
    const Program& program = GetParam();
    std::string expected = Expected(program.success);
    bool failed = false;
    for (rlim_t files = 3; files <= 16; ++files) {
        SCOPED_TRACE(files);
        std::vector<std::string> before = PutOldFile();
        RunOptions options;
        options.open_files = files;
        Outcome outcome = Run(program, With(program.success, "out"), options);
        ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
        int code = WEXITSTATUS(outcome.status);
        bool crashed = code == 127 || outcome.err.find("runtime error: ") != std::string::npos;
        if (code == 0) {
            // zkcov goes on when the compiler it runs fails (here for want of descriptors): its
            // listing then says so and marks no line as code.
            const std::string written = TempDir::Read(dir_ / "out");
            const bool tool_failed =
                written.find("Warning: Unable to determine code lines through compilation") !=
                std::string::npos;
            if (!crashed && !(std::string(program.name) == "zkcov" && tool_failed)) {
                EXPECT_EQ(written, expected);
                EXPECT_EQ(outcome.err, "");
            }
        } else {
            failed = true;
            EXPECT_TRUE(code == 1 || crashed) << code;
            EXPECT_EQ(TempDir::Read(dir_ / "out"), "old text");
            EXPECT_NE(outcome.err, "");
        }
        EXPECT_EQ(LinkStatus(dir_ / "out").st_mode & 07777, 0640u);
        if (crashed) {
            // What a crash leaves: the files made for the output.
            for (const std::string& name : DirectoryNames(dir_.Path())) {
                if (name[0] == '.') fs::remove(dir_ / name);
            }
            for (const std::string& name : DirectoryNames(dir_ / "tmp")) {
                fs::remove(dir_ / ("tmp/" + name));
            }
        }
        EXPECT_EQ(DirectoryNames(dir_.Path()), before);
        EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
    }
    EXPECT_TRUE(failed) << "no limit was low enough to fail";
}

// On a file system with no free inode the output is copied into the old file; an output that
// does not fit leaves the old file with its old bytes and length.
TEST_P(ProgramOutputSafetyTest, FileSystemWithoutFreeInodes) {
    const Program& program = GetParam();
    std::string expected = Expected(program.success);
    ScratchMount tmpfs(dir_ / "full", kSmallSize, ",nr_inodes=16");
    if (!tmpfs.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    for (bool fits : {true, false}) {
        SCOPED_TRACE(fits ? "output that fits" : "output that does not fit");
        dir_.Write("full/out", "old text");
        chmod((dir_ / "full/out").c_str(), 0640);
        // Every inode left goes to a file of its own.
        for (int i = 0; i < 100 && TempDir::Exists(dir_.Write("full/" + std::to_string(i), ""));
             ++i) {
        }
        std::vector<std::string> before = DirectoryNames(dir_ / "full");
        ino_t inode = LinkStatus(dir_ / "full/out").st_ino;

        Outcome outcome = Run(program, With(fits ? program.success : program.large, "full/out"));
        ExpectExit(outcome, fits ? 0 : 1);
        EXPECT_EQ(outcome.err, fits ? "" : Message("Unable to write", "full/out", ENOSPC));
        EXPECT_EQ(TempDir::Read(dir_ / "full/out"), fits ? expected : "old text");
        EXPECT_EQ(LinkStatus(dir_ / "full/out").st_ino, inode);
        EXPECT_EQ(LinkStatus(dir_ / "full/out").st_mode & 07777, 0640u);
        EXPECT_EQ(DirectoryNames(dir_ / "full"), before);
        for (const std::string& name : before) fs::remove(dir_ / ("full/" + name));
    }
}

// A signal sent once the copy into a file with another hard link has begun is acted on after the
// copy: the file holds the whole output, and the program then ends by the signal, leaving
// nothing beside the output.
TEST_P(ProgramOutputSafetyTest, SignalDuringTheCopyIntoAHardLinkedFile) {
    const Program& program = GetParam();
    std::string expected = Expected(program.large);
    for (int signal_number : kSignalsThatEnd) {
        SCOPED_TRACE(strsignal(signal_number));
        dir_.Write("out", "old text");
        ASSERT_EQ(link((dir_ / "out").c_str(), (dir_ / "other").c_str()), 0);
        std::vector<std::string> before = DirectoryNames(dir_.Path());
        Started started = Start(program, With(program.large, "out"));
        // The copy begins when the old file changes length; the program may have finished by
        // then.
        WaitWhileWorking(
            {started.pid}, [&] { return LinkStatus(dir_ / "other").st_size != 8; },
            std::chrono::seconds(30), std::chrono::microseconds(0));
        kill(started.pid, signal_number);
        Outcome outcome = Finish(started);
        EXPECT_TRUE((WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == signal_number) ||
                    (WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0))
            << outcome.status << " " << outcome.err;
        EXPECT_EQ(TempDir::Read(dir_ / "other"), expected);
        EXPECT_EQ(DirectoryNames(dir_.Path()), before);
        EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
        fs::remove(dir_ / "out");
        fs::remove(dir_ / "other");
    }
}

// A signal that comes while the program waits for the lock on its old file ends it by that
// signal with the old file as it was and the files made for it (zkc's, and its tool's) gone.
TEST_P(ProgramOutputSafetyTest, SignalWhileWaitingForTheLock) {
    const Program& program = GetParam();
    for (int signal_number : kSignalsThatEnd) {
        SCOPED_TRACE(strsignal(signal_number));
        dir_.Write("out", "old text");
        ASSERT_EQ(link((dir_ / "out").c_str(), (dir_ / "other").c_str()), 0);
        std::vector<std::string> before = DirectoryNames(dir_.Path());
        LockHolder holder(dir_ / "other", F_RDLCK);
        ASSERT_TRUE(holder.Held());
        Started started = Start(program, With(program.success, "out"));
        EXPECT_TRUE(WaitForNotice(started));
        kill(started.pid, signal_number);
        Outcome outcome = Finish(started);
        EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == signal_number)
            << outcome.status << " " << outcome.err;
        EXPECT_EQ(outcome.err, Notice("out"));
        EXPECT_EQ(TempDir::Read(dir_ / "other"), "old text");
        EXPECT_EQ(DirectoryNames(dir_.Path()), before);
        EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
        holder.Release();
        fs::remove(dir_ / "out");
        fs::remove(dir_ / "other");
    }
}

// flock(1) around the program, holding the output's exclusive flock while the program writes it,
// or a reader's shared flock on it, never holds the program up: a plain file, and one with another
// hard link that the output is copied into.
TEST_P(ProgramOutputSafetyTest, FlockOnTheOutputNeverHoldsTheProgramUp) {
    const Program& program = GetParam();
    std::string expected = Expected(program.success);
    Program flock_program = program;
    flock_program.path = "/usr/bin/flock";
    std::vector<std::string> around{"out", program.path};
    for (const std::string& argument : With(program.success, "out")) around.push_back(argument);
    for (bool reader : {false, true}) {
        for (bool linked : {false, true}) {
            SCOPED_TRACE(std::string(reader ? "a reader's shared flock" : "flock(1) around") +
                         (linked ? ", hard-linked output" : ", plain output"));
            dir_.Write("out", "old text");
            if (linked) {
                ASSERT_EQ(link((dir_ / "out").c_str(), (dir_ / "other").c_str()), 0);
            }
            std::vector<std::string> before = DirectoryNames(dir_.Path());
            int held = reader ? open((dir_ / "out").c_str(), O_RDONLY | O_CLOEXEC) : -1;
            if (reader) {
                ASSERT_EQ(flock(held, LOCK_SH), 0);
            }
            Outcome outcome =
                reader ? Run(program, With(program.success, "out")) : Run(flock_program, around);
            if (held >= 0) close(held);
            ExpectExit(outcome, 0);
            EXPECT_EQ(outcome.err, "");
            EXPECT_EQ(TempDir::Read(dir_ / "out"), expected);
            EXPECT_EQ(DirectoryNames(dir_.Path()), before);
            fs::remove(dir_ / "out");
            fs::remove(dir_ / "other");
        }
    }
}

// An output that is a mount point (a bind-mounted single file, as a container's volume) cannot
// be renamed over: it takes the output in place.
TEST_P(ProgramOutputSafetyTest, BindMountedOutputIsWritten) {
    const Program& program = GetParam();
    std::string expected = Expected(program.success);
    TempDir aside;
    aside.Write("volume", "old text");
    dir_.Write("out", "");
    ScratchBind bind(aside / "volume", dir_ / "out");
    if (!bind.Mounted()) GTEST_SKIP() << "bind mounts are not permitted here";
    std::vector<std::string> before = DirectoryNames(dir_.Path());
    Outcome outcome = Run(program, With(program.success, "out"));
    ExpectExit(outcome, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(TempDir::Read(aside / "volume"), expected);
    EXPECT_EQ(DirectoryNames(dir_.Path()), before);
    EXPECT_EQ(DirectoryNames(aside.Path()), std::vector<std::string>{"volume"});
}

// A line put before the large input of each program (in the order of kPrograms), so that its
// output differs from the large one's in length and in the place of every later byte.
const char* const kVariantHeads[] = {
    "x\n",
    "\tout\n",
    "x\n",
    "Jan 5 2024 10:00:00.000000\t1234\tFunction Call\tapp.zkc\tapp.zk\t1\tanother\n"
    "Jan 5 2024 10:00:00.100000\t1234\tFunction Return\tapp.zkc\tapp.zk\t2\tanother\n",
    "Jan 5 2024 10:00:00.000000\t1234\tTrace\tt.zkc\tt.zk\t2\n",
};

// Two runs at once onto a name with another hard link take turns: while another process holds
// a fcntl lock on the file both wait, each saying so once, with the old file untouched, and the
// file ends as one of the outputs.
TEST_P(ProgramOutputSafetyTest, RunsAtOnceOntoAHardLinkedName) {
    const Program& program = GetParam();
    std::vector<std::string> variant = program.large;
    std::string input = variant.back();
    variant.back() = "variant-" + input;
    size_t index = 0;
    while (std::string(kPrograms[index].name) != program.name) ++index;
    dir_.Write(variant.back(), kVariantHeads[index] + TempDir::Read(dir_ / input));
    std::string first_output = Expected(program.large);
    std::string second_output = Expected(variant);
    ASSERT_NE(first_output.size(), second_output.size());
    dir_.Write("out", "old text");
    ASSERT_EQ(link((dir_ / "out").c_str(), (dir_ / "other").c_str()), 0);
    std::vector<std::string> before = DirectoryNames(dir_.Path());
    LockHolder holder(dir_ / "other", F_RDLCK);
    ASSERT_TRUE(holder.Held());
    // The second run starts once the first waits, so that the first does not reach its bound
    // while the second works its way to the lock on a busy machine.
    Started first = Start(program, With(program.large, "out"));
    EXPECT_TRUE(WaitForNotice(first));
    Started second = Start(program, With(variant, "out"));
    EXPECT_TRUE(WaitForNotice(second));
    EXPECT_EQ(TempDir::Read(dir_ / "other"), "old text");
    holder.Release();
    Outcome first_outcome = Finish(first);
    Outcome second_outcome = Finish(second);
    ExpectExit(first_outcome, 0);
    ExpectExit(second_outcome, 0);
    EXPECT_EQ(first_outcome.err, Notice("out"));
    EXPECT_EQ(second_outcome.err, Notice("out"));
    std::string got = TempDir::Read(dir_ / "other");
    EXPECT_TRUE(got == first_output || got == second_output) << got.size() << " bytes";
    EXPECT_EQ(DirectoryNames(dir_.Path()), before);
}

// A file size limit fails the write like a full disk: the program says so and exits 1, and the
// old file stays as it was. The reports of zkprof and zkcov to the standard output too.
TEST_P(ProgramOutputSafetyTest, FileSizeLimitIsAWriteFailure) {
    const Program& program = GetParam();
    RunOptions options;
    options.file_size = kSmallSize;
    // Also where the old file is longer than the limit and has another hard link, so that the
    // output would be copied into it.
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "hard-linked old file past the limit" : "plain old file");
        std::string old = linked ? std::string(3 * kSmallSize, 'o') : "old text";
        dir_.Write("out", old);
        if (linked) {
            ASSERT_EQ(link((dir_ / "out").c_str(), (dir_ / "other").c_str()), 0);
        }
        std::vector<std::string> before = DirectoryNames(dir_.Path());
        Outcome outcome = Run(program, With(program.large, "out"), options);
        ExpectExit(outcome, 1);
        if (program.name == std::string("zkc")) {
            // zkc1 may meet the limit first, on its temporary file.
            EXPECT_NE(outcome.err.find(std::strerror(EFBIG)), std::string::npos) << outcome.err;
        } else {
            EXPECT_EQ(outcome.err, Message("Unable to write", "out", EFBIG));
        }
        EXPECT_TRUE(TempDir::Read(dir_ / "out") == old);
        EXPECT_EQ(DirectoryNames(dir_.Path()), before);
        EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
        fs::remove(dir_ / "other");
    }
    std::string name = program.name;
    if (name == "zkprof" || name == "zkcov") {
        std::vector<std::string> report = program.large;
        report.erase(std::find(report.begin(), report.end(), "-o"), report.end() - 1);
        Outcome outcome = Run(program, report, options);
        ExpectExit(outcome, 1);
        EXPECT_EQ(outcome.err, std::string(program.name) +
                                   ": Unable to write to standard output: " + std::strerror(EFBIG) +
                                   "\n");
    }
    // A limit smaller than the first message: the message cannot be written, and the program
    // still ends with its own exit code rather than by the signal.
    options.file_size = 1;
    ExpectExit(Run(program, {"-Z"}, options), 1);
}

// A file size limit bounds regular files alone, as it does `cat` and `as`: a FIFO, named or as the
// descriptor the program was given, takes the whole output past the limit (zkasm's, which moves
// about in its file, too: nothing is made in memory for it). A regular file through a descriptor
// is still refused, its old bytes kept. The limit is a byte under the output; for zkc it still
// lets through its temporary assembly text, a regular file, which is smaller.
TEST_P(ProgramOutputSafetyTest, FileSizeLimitBoundsRegularFilesAlone) {
    const Program& program = GetParam();
    std::string expected = Expected(program.success);
    ASSERT_GT(expected.size(), 1u);
    RunOptions limited;
    limited.file_size = expected.size() - 1;
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    // The test holds both ends: the output, far smaller than a pipe's buffer, waits there.
    int fifo = open((dir_ / "fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    for (bool through_descriptor : {false, true}) {
        SCOPED_TRACE(through_descriptor ? "a FIFO as descriptor 3" : "a FIFO by its name");
        RunOptions options = limited;
        if (through_descriptor) {
            options.descriptor = 3;
            options.descriptor_file = "fifo";
        }
        Outcome outcome =
            Run(program, With(program.success, through_descriptor ? "/dev/fd/3" : "fifo"), options);
        ExpectExit(outcome, 0);
        EXPECT_EQ(outcome.err, "");
        std::string received;
        char block[4096];
        for (ssize_t got; (got = read(fifo, block, sizeof block)) > 0;) {
            received.append(block, static_cast<size_t>(got));
        }
        EXPECT_EQ(received, expected);
        EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
    }
    close(fifo);
    dir_.Write("out", "old text");
    std::vector<std::string> before = DirectoryNames(dir_.Path());
    RunOptions options = limited;
    options.descriptor = 3;
    options.descriptor_file = "out";
    Outcome outcome = Run(program, With(program.success, "/dev/fd/3"), options);
    ExpectExit(outcome, 1);
    EXPECT_EQ(outcome.err, Message("Unable to write", "/dev/fd/3", EFBIG));
    EXPECT_EQ(TempDir::Read(dir_ / "out"), "old text");
    EXPECT_EQ(DirectoryNames(dir_.Path()), before);
    EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
}

// A socket is no output: the system opens none by a name, neither a socket file nor a socket
// at a descriptor through /proc. The program fails as the shell does ("No such device or
// address", exit 1), sends nothing, and the socket file stays.
TEST_P(ProgramOutputSafetyTest, SocketIsNoOutput) {
    const Program& program = GetParam();
    // Bound through the directory's descriptor: the scratch path may be too long for a socket's.
    int directory = open(dir_.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    int named = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/sock", directory);
    ASSERT_EQ(bind(named, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(named, 1), 0);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    std::vector<std::string> before = DirectoryNames(dir_.Path());
    for (const char* name : {"sock", "/dev/fd/3"}) {
        SCOPED_TRACE(name);
        RunOptions options;
        options.descriptor = 3;
        options.descriptor_given = ends[0];
        Outcome outcome = Run(program, With(program.success, name), options);
        ExpectExit(outcome, 1);
        EXPECT_EQ(outcome.err, Message(program.open_failure, name, ENXIO));
        EXPECT_EQ(DirectoryNames(dir_.Path()), before);
        EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
    }
    struct stat status;
    ASSERT_EQ(lstat((dir_ / "sock").c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    char byte;
    EXPECT_EQ(recv(ends[1], &byte, 1, MSG_DONTWAIT), -1);
    close(ends[0]);
    close(ends[1]);
    close(named);
    close(directory);
}

// A name that leads through a descriptor of /proc is written through that open file, as the
// shell does: standard output stays the same file (also one whose name is gone) and holds the
// output, and no other name appears.
TEST_P(ProgramOutputSafetyTest, NameThroughADescriptorWritesThatFile) {
    const Program& program = GetParam();
    std::string expected = Expected(program.success);
    const struct {
        const char* name;
        const char* stdout_name;  // empty: a file whose name is gone
    } cases[] = {
        {"/proc/self/fd/1", "stdout-file"},
        {"/dev/stdout", "stdout-file"},
        {"/proc/self/fd/1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (*c.stdout_name != '\0' ? "" : ", removed file"));
        std::vector<std::string> before = DirectoryNames(dir_.Path());
        RunOptions options;
        options.stdout_name = c.stdout_name;
        Outcome outcome = Run(program, With(program.success, c.name), options);
        ExpectExit(outcome, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.out, expected);
        if (*c.stdout_name != '\0') {
            EXPECT_TRUE(outcome.stdout_kept);
        }
        EXPECT_EQ(DirectoryNames(dir_.Path()), before);
    }
}

// A regular file named through a descriptor the program was given (open for reading and writing,
// or for appending) is neither cut nor written before the run has succeeded: it then holds the
// whole output alone, as after the truncation of the shell and gcc, and after a failure its old
// bytes. No other name appears.
TEST_P(ProgramOutputSafetyTest, FileThroughADescriptorTakesTheOutputOnlyOnSuccess) {
    const Program& program = GetParam();
    std::string expected = Expected(program.success);
    // Longer than the output, so that old bytes left past its end show.
    const std::string old(2 * expected.size() + 16, 'o');
    const struct {
        const char* name;
        bool appends;
    } cases[] = {{"/dev/fd/3", false}, {"/proc/self/fd/3", true}};
    for (const auto& c : cases) {
        for (bool succeed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (c.appends ? ", appending" : "") +
                         (succeed ? ", success" : ", failure"));
            dir_.Write("out", old);
            std::vector<std::string> before = DirectoryNames(dir_.Path());
            RunOptions options;
            options.descriptor = 3;
            options.descriptor_file = "out";
            options.descriptor_appends = c.appends;
            Outcome outcome =
                Run(program, With(succeed ? program.success : program.failure, c.name), options);
            ExpectExit(outcome, succeed ? 0 : 1);
            EXPECT_EQ(outcome.err, succeed ? "" : program.failure_message);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(TempDir::Read(dir_ / "out"), succeed ? expected : old);
            EXPECT_EQ(DirectoryNames(dir_.Path()), before);
            EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
        }
    }
}

// Every regular file of the scratch directory and of its temporary directory with its bytes.
std::map<std::string, std::string> Contents(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const std::string& folder : {directory, directory + "/tmp"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file() || entry.is_symlink()) {
                files[entry.path().string()] = entry.is_symlink()
                                                   ? "-> " + fs::read_symlink(entry.path()).string()
                                                   : TempDir::Read(entry.path().string());
            }
        }
    }
    return files;
}

// A name that leads to one of the program's descriptors means the descriptor it was given: one
// closed at its start names nothing, also where an input of the program has taken that number
// since ("No such file or directory", exit 1). Every input keeps its bytes and no file is left.
TEST_P(ProgramOutputSafetyTest, DescriptorClosedAtStartNamesNothing) {
    const Program& program = GetParam();
    const char* const standard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int descriptor = 0; descriptor <= 3; ++descriptor) {
        std::string number = std::to_string(descriptor);
        fs::remove(dir_ / "fd-link");
        ASSERT_EQ(symlink(("/proc/self/fd/" + number).c_str(), (dir_ / "fd-link").c_str()), 0);
        std::vector<std::string> names = {"/proc/self/fd/" + number,
                                          std::string("/proc/") + kOwnProcess + "/fd/" + number,
                                          "/dev/fd/" + number, "fd-link"};
        if (descriptor < 3) names.push_back(standard[descriptor]);
        for (const std::string& name : names) {
            SCOPED_TRACE(name + " with descriptor " + number + " closed");
            std::map<std::string, std::string> before = Contents(dir_.Path());
            RunOptions options;
            options.descriptor = descriptor;
            Outcome outcome = Run(program, With(program.success, name), options);
            ExpectExit(outcome, 1);
            // Without standard error the message is lost.
            if (descriptor != 2) {
                std::string err = outcome.err;
                // The process id the name was given with, shown as the test wrote it.
                if (name.find(kOwnProcess) != std::string::npos) {
                    size_t digits = err.find("'/proc/") + 7;
                    size_t length = err.find_first_not_of("0123456789", digits) - digits;
                    err.replace(digits, length, kOwnProcess);
                }
                // zkc refuses such a name itself, before any tool runs.
                std::string writer = program.name == std::string("zkc") ? "zkc" : program.writer;
                EXPECT_EQ(err, writer + ": " + program.open_failure + " '" + name +
                                   "': " + std::strerror(ENOENT) + "\n");
            }
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(Contents(dir_.Path()), before);
        }
    }
}

// A descriptor the program was given open on one of its inputs, named as the output, is that
// input: refused with nothing written, as the input named itself is.
TEST_P(ProgramOutputSafetyTest, DescriptorOnAnInputIsThatInput) {
    const Program& program = GetParam();
    std::string name = program.name;
    std::string input = program.success.back();
    std::string refusal = name == "zkprof"  ? "' is the input logfile\n"
                          : name == "zkcov" ? "' is an input file\n"
                                            : "' is the same as input file '" + input + "'\n";
    fs::remove(dir_ / "fd-link");
    ASSERT_EQ(symlink("/proc/self/fd/3", (dir_ / "fd-link").c_str()), 0);
    for (const char* output : {"/dev/fd/3", "/proc/self/fd/3", "fd-link"}) {
        SCOPED_TRACE(output);
        std::map<std::string, std::string> before = Contents(dir_.Path());
        RunOptions options;
        options.descriptor = 3;
        options.descriptor_file = input;
        Outcome outcome = Run(program, With(program.success, output), options);
        ExpectExit(outcome, 1);
        EXPECT_EQ(outcome.err, name + ": Output file '" + output + refusal);
        EXPECT_EQ(Contents(dir_.Path()), before);
    }
}

// zkc compares every output of the run with every source before the first tool runs: an output
// that is a later source (by its name, a hard or symbolic link, a descriptor, or the default
// name of an earlier source) is refused with nothing written, with -c too.
TEST_F(ProgramOutputBase, DriverRefusesAnOutputThatIsALaterSource) {
    const Program& zkc = kPrograms[2];
    dir_.Write("b.zk", "second <ZkEVAL EXPR=\"{2}\">\n");
    dir_.Write("s.zkc", "old compiled");
    dir_.Write("s.zka", "old text");
    ASSERT_EQ(link((dir_ / "b.zk").c_str(), (dir_ / "hard.zk").c_str()), 0);
    ASSERT_EQ(symlink("b.zk", (dir_ / "soft.zk").c_str()), 0);
    const std::string same = "zkc: Output file '";
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"-o", "b.zk", "s.zk", "b.zk"}, same + "b.zk' is the same as input file 'b.zk'\n"},
        {{"-c", "-o", "b.zk", "s.zk", "b.zk"}, same + "b.zk' is the same as input file 'b.zk'\n"},
        {{"-o", "hard.zk", "s.zk", "b.zk"}, same + "hard.zk' is the same as input file 'b.zk'\n"},
        {{"-c", "-o", "hard.zk", "s.zk", "b.zk"},
         same + "hard.zk' is the same as input file 'b.zk'\n"},
        {{"-o", "soft.zk", "s.zk", "b.zk"}, same + "soft.zk' is the same as input file 'b.zk'\n"},
        {{"-o", "/dev/fd/3", "s.zk", "b.zk"},
         same + "/dev/fd/3' is the same as input file 'b.zk'\n"},
        {{"s.zk", "s.zkc"}, same + "s.zkc' is the same as input file 's.zkc'\n"},
        {{"-c", "s.zk", "s.zka"}, same + "s.zka' is the same as input file 's.zka'\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"-B", "lib"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string line;
        for (const std::string& a : arguments) line += " " + a;
        SCOPED_TRACE(line);
        std::map<std::string, std::string> before = Contents(dir_.Path());
        RunOptions options;
        options.descriptor = 3;
        options.descriptor_file = "b.zk";
        Outcome outcome = Run(zkc, arguments, options);
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 1)
            << outcome.status;
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(Contents(dir_.Path()), before);
    }
}

// Directories nested below a descriptor, made and removed with the *at calls: their paths are
// longer than a path may be from the test's own directory.
class NestedDirectories {
   public:
    NestedDirectories(const std::string& top, const std::string& component, int depth) {
        levels_.push_back(open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < depth; ++i) {
            mkdirat(levels_.back(), component.c_str(), 0755);
            levels_.push_back(
                openat(levels_.back(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        component_ = component;
    }
    ~NestedDirectories() {
        for (const std::string& name : Names()) unlinkat(levels_.back(), name.c_str(), 0);
        for (size_t i = levels_.size() - 1; i > 0; --i) {
            close(levels_[i]);
            unlinkat(levels_[i - 1], component_.c_str(), AT_REMOVEDIR);
        }
        close(levels_[0]);
    }
    NestedDirectories(const NestedDirectories&) = delete;
    NestedDirectories& operator=(const NestedDirectories&) = delete;

    // The names in the deepest directory, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        DIR* listing = fdopendir(openat(levels_.back(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (listing == nullptr) return names;
        while (struct dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(listing);
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string Read(const std::string& name) const {
        int descriptor = openat(levels_.back(), name.c_str(), O_RDONLY | O_CLOEXEC);
        std::string text = ReadAll(descriptor);
        if (descriptor >= 0) close(descriptor);
        return text;
    }

   private:
    std::vector<int> levels_;
    std::string component_;
};

// An output path of 4,090 bytes, which the kernel takes, is written.
TEST_P(ProgramOutputSafetyTest, PathOfNearlyTheLongestLength) {
    const Program& program = GetParam();
    std::string expected = Expected(program.success);
    // 20 directories of 200 bytes, each with its '/', and a name of 70 bytes.
    const std::string component(200, 'd');
    const std::string name(70, 'o');
    NestedDirectories nested(dir_.Path(), component, 20);
    std::string path;
    for (int i = 0; i < 20; ++i) path += component + "/";
    path += name;
    ASSERT_EQ(path.size(), 4090u);
    Outcome outcome = Run(program, With(program.success, path));
    ExpectExit(outcome, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(nested.Read(name), expected);
    EXPECT_EQ(nested.Names(), std::vector<std::string>{name});
}

// A record lock on the output that the program's own process holds (taken before the exec and
// kept across it, on the descriptor it is given) is not waited for: the output is written at
// once, through the descriptor and into a hard-linked name alike, as the shell and gcc write it.
// For zkc the lock is zkc's, and its tool writes the output. A lock of another process beside it
// is still waited for: the program says so, and writes once that lock is let go.
TEST_P(ProgramOutputSafetyTest, LockOfTheProgramsOwnProcessIsNotWaitedFor) {
    const Program& program = GetParam();
    std::string expected = Expected(program.success);
    const struct {
        const char* name;
        bool linked;       // "out" has another hard link, so the output is copied into it
        bool other_holds;  // another process holds a read lock on it as well
    } cases[] = {{"/dev/fd/3", false, false},
                 {"out", true, false},
                 {"/dev/fd/3", false, true},
                 {"out", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.other_holds ? ", another process's lock too" : ""));
        dir_.Write("out", "old text");
        if (c.linked) {
            ASSERT_EQ(link((dir_ / "out").c_str(), (dir_ / "other").c_str()), 0);
        }
        std::vector<std::string> before = DirectoryNames(dir_.Path());
        std::unique_ptr<LockHolder> holder;
        if (c.other_holds) {
            holder = std::make_unique<LockHolder>(dir_ / "out", F_RDLCK);
            ASSERT_TRUE(holder->Held());
        }
        RunOptions options;
        options.descriptor = 3;
        options.descriptor_file = "out";
        // A read lock of its own beside another process's read lock; else a write lock.
        options.descriptor_lock = c.other_holds ? F_RDLCK : F_WRLCK;
        Started started = Start(program, With(program.success, c.name), options);
        if (c.other_holds) {
            EXPECT_TRUE(WaitForNoticeOf(program, started, c.name));
            EXPECT_EQ(TempDir::Read(dir_ / "out"), "old text");
            holder->Release();
        }
        Outcome outcome = Finish(started);
        ExpectExit(outcome, 0);
        EXPECT_EQ(outcome.err, c.other_holds ? NoticeLine(program, c.name) : "");
        EXPECT_EQ(TempDir::Read(dir_ / "out"), expected);
        EXPECT_EQ(DirectoryNames(dir_.Path()), before);
        EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
        fs::remove(dir_ / "out");
        fs::remove(dir_ / "other");
    }
}

class ProgramOutputLockTest : public ProgramOutputBase {};

// A lock that another process holds on the old file past the bound: each of the five programs
// says once that it waits, then gives up with a message and exit 1, the old file as it was and
// nothing left beside it. The five wait at once, each for a file of its own.
TEST_F(ProgramOutputLockTest, LockHeldPastTheBoundFailsTheRun) {
    std::vector<std::unique_ptr<LockHolder>> holders;
    std::vector<Started> runs;
    for (const Program& program : kPrograms) {
        std::string out = std::string("out-") + program.name;
        dir_.Write(out, "old text");
        ASSERT_EQ(link((dir_ / out).c_str(), (dir_ / ("other-" + out)).c_str()), 0);
        holders.push_back(std::make_unique<LockHolder>(dir_ / out, F_RDLCK));
        ASSERT_TRUE(holders.back()->Held());
    }
    std::vector<std::string> before = DirectoryNames(dir_.Path());
    for (const Program& program : kPrograms) {
        runs.push_back(Start(program, With(program.success, std::string("out-") + program.name)));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const Program& program = kPrograms[i];
        SCOPED_TRACE(program.name);
        std::string out = std::string("out-") + program.name;
        Outcome outcome = Finish(runs[i]);
        EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 1)
            << outcome.status;
        EXPECT_EQ(outcome.err, NoticeLine(program, out) + program.writer + ": Unable to write '" +
                                   out + "': Timed out waiting for a lock\n");
        EXPECT_EQ(TempDir::Read(dir_ / out), "old text");
    }
    EXPECT_EQ(DirectoryNames(dir_.Path()), before);
    EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOutputSafetyTest, testing::ValuesIn(kPrograms),
                         ProgramTestName);

}  // namespace
