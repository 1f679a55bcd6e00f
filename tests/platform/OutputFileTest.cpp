// OutputFile: what each kind of name ends up as after a commit, a discard, and a signal; the
// ways a file keeps its mode, owner, group, hard links and symbolic links; devices, FIFOs and
// names through /proc descriptors written in place; the room a copy takes before it overwrites;
// links and files of another user in a shared sticky directory. Cases that need another user
// run in a child that gives up root, in a folder every user can reach, or are made as root with
// lchown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/InheritedDescriptors.h"
#include "platform/OutputFile.h"
#include "platform/PathIdentity.h"
#include "tests/support/DirectoryState.h"
#include "tests/support/ScratchDevice.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Way = OutputFile::Way;

constexpr uid_t kNobody = 65534;

// Writes `bytes` as the program would: opens the write path with create and truncate.
bool WriteBytes(const OutputFile& output, const std::string& bytes) {
    int descriptor = open(output.WritePath(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    bool written =
        write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(descriptor) == 0 && written;
}

// Runs `body` in a child process and returns its wait status.
int InChild(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// After a failure: the old "out" as it was, or nothing at all where there was none.
void ExpectOldOutputOnly(const TempDir& dir, bool existed) {
    EXPECT_EQ(DirectoryNames(dir.Path()),
              existed ? std::vector<std::string>{"out"} : std::vector<std::string>{});
    if (existed) {
        EXPECT_EQ(TempDir::Read(dir / "out"), "old text");
    }
}

// What is there before the output is written, and what is expected after a commit.
struct RegularCase {
    const char* name;
    std::function<void(const TempDir&)> make;
    Way way;
    const char* file;  // the file that must hold the new bytes
    std::vector<std::string> names;
};

TEST(OutputFile, RegularFilesAndLinks) {
    const RegularCase cases[] = {
        {"new name", [](const TempDir&) {}, Way::kReplace, "out", {"out"}},
        {"existing 0640 file",
         [](const TempDir& d) {
             d.Write("out", "old text");
             chmod((d / "out").c_str(), 0640);
         },
         Way::kReplace,
         "out",
         {"out"}},
        {"second hard link",
         [](const TempDir& d) {
             d.Write("out", "old text");
             chmod((d / "out").c_str(), 0640);
             link((d / "out").c_str(), (d / "other").c_str());
         },
         Way::kCopyIn,
         "other",
         {"other", "out"}},
        {"link to a file",
         [](const TempDir& d) {
             d.Write("target", "old text");
             chmod((d / "target").c_str(), 0640);
             symlink("target", (d / "out").c_str());
         },
         Way::kReplace,
         "target",
         {"out", "target"}},
        {"dangling link",
         [](const TempDir& d) { symlink("target", (d / "out").c_str()); },
         Way::kReplace,
         "target",
         {"out", "target"}},
    };
    for (const RegularCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.make(dir);
        struct stat before = LinkStatus(dir / c.file);
        bool existed = TempDir::Exists(dir / c.file);
        OutputFile output((dir / "out").c_str());
        ASSERT_TRUE(output.Prepare()) << output.Error();
        EXPECT_EQ(output.HowWritten(), c.way);
        ASSERT_TRUE(WriteBytes(output, "new text"));
        ASSERT_TRUE(output.Commit()) << output.Error();
        EXPECT_EQ(TempDir::Read(dir / c.file), "new text");
        EXPECT_EQ(DirectoryNames(dir.Path()), c.names);
        struct stat after = LinkStatus(dir / c.file);
        EXPECT_TRUE(S_ISREG(after.st_mode));
        mode_t mode = existed ? before.st_mode & 07777 : 0666 & ~CurrentUmask();
        EXPECT_EQ(after.st_mode & 07777, mode);
        if (c.way == Way::kCopyIn) {
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        // A link stays a link: its target took the bytes.
        if (std::string(c.file) == "target") {
            EXPECT_TRUE(S_ISLNK(LinkStatus(dir / "out").st_mode));
        }
    }
}

// A discarded output leaves the old file, or nothing, as it was.
TEST(OutputFile, DiscardLeavesTheOldFile) {
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed);
        TempDir dir;
        if (existed) dir.Write("out", "old text");
        {
            OutputFile output((dir / "out").c_str());
            ASSERT_TRUE(output.Prepare()) << output.Error();
            ASSERT_TRUE(WriteBytes(output, "partial"));
            if (existed) {
                output.Discard();
            }  // else the destructor discards
        }
        ExpectOldOutputOnly(dir, existed);
    }
}

TEST(OutputFile, RefusedNames) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    dir.Write("readonly", "old");
    chmod((dir / "readonly").c_str(), 0444);
    const struct {
        std::string path;
        std::string error;
        bool needs_user;
    } cases[] = {
        {dir / "folder", std::strerror(EISDIR), false},
        {dir / "missing/out", std::strerror(ENOENT), false},
        {dir / "new/", std::strerror(EISDIR), false},
        {"", std::strerror(ENOENT), false},
        // Root may write any file.
        {dir / "readonly", std::strerror(EACCES), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.needs_user && geteuid() == 0) continue;
        OutputFile output(c.path.c_str());
        EXPECT_FALSE(output.Prepare());
        EXPECT_EQ(output.Error(), c.error);
    }
    EXPECT_EQ(DirectoryNames(dir.Path()), (std::vector<std::string>{"folder", "readonly"}));
}

// A character device and a FIFO are written in place and stay what they are; no file is made
// for them, in $TMPDIR or anywhere.
TEST(OutputFile, DevicesAndFifosAreWrittenInPlace) {
    TempDir dir;
    // The null device, made in the scratch directory: the machine's own entry is never used.
    bool device = MakeScratchDevice(dir / "null", ScratchDevice::kNull);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "tmp");
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    for (const char* name : {"null", "fifo"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "null" && !device) continue;
        std::string received;
        std::thread reader;
        if (std::string(name) == "fifo") {
            reader = std::thread([&] { received = TempDir::Read(dir / "fifo"); });
        }
        OutputFile output((dir / name).c_str());
        ASSERT_TRUE(output.Prepare()) << output.Error();
        EXPECT_EQ(output.HowWritten(), Way::kInPlace);
        EXPECT_TRUE(WriteBytes(output, "compiled"));
        EXPECT_TRUE(output.Commit()) << output.Error();
        if (reader.joinable()) reader.join();
        if (std::string(name) == "fifo") {
            EXPECT_EQ(received, "compiled");
        }
        EXPECT_EQ(DirectoryNames(dir / "tmp"), std::vector<std::string>{});
    }
    unsetenv("TMPDIR");
    if (device) {
        EXPECT_TRUE(S_ISCHR(LinkStatus(dir / "null").st_mode));
    }
    EXPECT_TRUE(S_ISFIFO(LinkStatus(dir / "fifo").st_mode));
    // A discarded device output leaves the device.
    if (device) {
        OutputFile output((dir / "null").c_str());
        ASSERT_TRUE(output.Prepare());
        output.Discard();
        EXPECT_TRUE(S_ISCHR(LinkStatus(dir / "null").st_mode));
    }
    if (!device) GTEST_SKIP() << "mknod is not permitted here";
}

// A signal in the middle of writing removes the file made for the output and ends the program
// by that signal; the old file stays as it was. Every signal that can be caught and ends a program
// by default does so, the real-time ones too; none dumps a core here.
TEST(OutputFile, SignalLeavesTheOldFile) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX}) {
        for (bool existed : {false, true}) {
            SCOPED_TRACE(std::to_string(signal_number) + (existed ? " existing" : " new"));
            TempDir dir;
            if (existed) dir.Write("out", "old text");
            int status = InChild([&] {
                struct rlimit no_core = {0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                struct sigaction action;
                std::memset(&action, 0, sizeof action);
                action.sa_handler = SIG_DFL;
                sigaction(signal_number, &action, nullptr);
                OutputFile output((dir / "out").c_str());
                if (!output.Prepare() || !WriteBytes(output, "partial")) return 2;
                raise(signal_number);
                return 3;
            });
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
            ExpectOldOutputOnly(dir, existed);
        }
    }
}

// A signal the program was started with ignored stays ignored.
TEST(OutputFile, IgnoredSignalStaysIgnored) {
    TempDir dir;
    int status = InChild([&] {
        signal(SIGINT, SIG_IGN);
        OutputFile output((dir / "out").c_str());
        if (!output.Prepare() || !WriteBytes(output, "text")) return 2;
        raise(SIGINT);
        return output.Commit() ? 0 : 3;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(TempDir::Read(dir / "out"), "text");
}

// Where the process cannot give the new file the old one's owner, or cannot make a file beside
// it, the old file takes the bytes in place and keeps its owner, group, mode and number.
TEST(OutputFile, FileOfAnotherOwnerIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner";
    const struct {
        const char* name;
        mode_t directory_mode;
    } cases[] = {
        {"writable directory", 0777},
        {"directory the user cannot write", 0755},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why_not;
        std::unique_ptr<TempDir> reachable = TempDir::ForEveryUser(&why_not);
        if (!reachable) GTEST_SKIP() << why_not;
        const TempDir& dir = *reachable;
        fs::create_directory(dir / "d");
        fs::create_directory(dir / "tmp");
        chmod(dir.Path().c_str(), 0755);
        chmod((dir / "d").c_str(), c.directory_mode);
        chmod((dir / "tmp").c_str(), 0777);
        dir.Write("d/out", "old text");
        chmod((dir / "d/out").c_str(), 0666);
        struct stat before = LinkStatus(dir / "d/out");
        for (bool commit : {false, true}) {
            int status = InChild([&] {
                setenv("TMPDIR", (dir / "tmp").c_str(), 1);
                if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 2;
                OutputFile output((dir / "d/out").c_str());
                if (!output.Prepare() || output.HowWritten() != Way::kCopyIn) return 3;
                if (!WriteBytes(output, "new text")) return 4;
                if (!commit) return 0;  // the destructor discards
                return output.Commit() ? 0 : 5;
            });
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(TempDir::Read(dir / "d/out"), commit ? "new text" : "old text");
            struct stat after = LinkStatus(dir / "d/out");
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(DirectoryNames(dir / "d"), std::vector<std::string>{"out"});
            EXPECT_EQ(DirectoryNames(dir / "tmp"), std::vector<std::string>{});
        }
    }
}

// Where nothing can be made beside the old file, the output is made in memory and copied in on
// Commit; a discard or a signal before then leaves the old file as it was.
TEST(OutputFile, NothingMadeBesideIsCopiedFromMemory) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner";
    enum class End { kCommit, kDiscard, kSignal };
    for (End end : {End::kCommit, End::kDiscard, End::kSignal}) {
        SCOPED_TRACE(static_cast<int>(end));
        std::string why_not;
        std::unique_ptr<TempDir> reachable = TempDir::ForEveryUser(&why_not);
        if (!reachable) GTEST_SKIP() << why_not;
        const TempDir& dir = *reachable;
        fs::create_directory(dir / "d");
        chmod(dir.Path().c_str(), 0755);
        chmod((dir / "d").c_str(), 0755);
        dir.Write("d/out", "old text");
        chmod((dir / "d/out").c_str(), 0666);
        int status = InChild([&] {
            signal(SIGTERM, SIG_DFL);
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 3;
            OutputFile output((dir / "d/out").c_str());
            if (!output.Prepare() || output.HowWritten() != Way::kCopyIn) return 4;
            if (!WriteBytes(output, "new text")) return 5;
            if (end == End::kSignal) raise(SIGTERM);
            if (end == End::kDiscard) return 0;  // the destructor discards
            return output.Commit() ? 0 : 6;
        });
        if (end == End::kSignal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_EQ(TempDir::Read(dir / "d/out"), end == End::kCommit ? "new text" : "old text");
        EXPECT_EQ(LinkStatus(dir / "d/out").st_uid, 0u);
        EXPECT_EQ(DirectoryNames(dir / "d"), std::vector<std::string>{"out"});
    }
}

// With too few descriptors to make, open or copy, every step fails with the system's text and
// leaves the old file, hard-linked or not, as it was; with enough, the output is written.
TEST(OutputFile, TooFewDescriptorsChangeNothing) {
    for (bool linked : {false, true}) {
        bool failed = false;
        bool written = false;
        for (int spare = 0; spare <= 6; ++spare) {
            SCOPED_TRACE(std::to_string(spare) + (linked ? " spare, hard-linked" : " spare"));
            TempDir dir;
            dir.Write("out", "old text");
            if (linked) link((dir / "out").c_str(), (dir / "other").c_str());
            std::vector<std::string> names = DirectoryNames(dir.Path());
            int status = InChild([&] {
                int lowest = dup(0);
                close(lowest);
                struct rlimit limit = {static_cast<rlim_t>(lowest + spare),
                                       static_cast<rlim_t>(lowest + spare)};
                if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 9;
                OutputFile output((dir / "out").c_str());
                if (!output.Prepare()) return output.Error() == std::strerror(EMFILE) ? 1 : 8;
                if (!WriteBytes(output, "new text")) return 2;  // the destructor discards
                if (!output.Commit()) return output.Error() == std::strerror(EMFILE) ? 3 : 8;
                return 0;
            });
            ASSERT_TRUE(WIFEXITED(status)) << status;
            int code = WEXITSTATUS(status);
            EXPECT_LE(code, 3);
            (code == 0 ? written : failed) = true;
            EXPECT_EQ(TempDir::Read(dir / "out"), code == 0 ? "new text" : "old text");
            EXPECT_EQ(DirectoryNames(dir.Path()), names);
        }
        EXPECT_TRUE(failed);
        EXPECT_TRUE(written);
    }
}

// The copy into an old file takes the room for the new bytes before it overwrites an old one:
// where there is none, the old file keeps its bytes and length. A shorter output shortens it.
TEST(OutputFile, CopyInTakesTheRoomFirst) {
    TempDir dir;
    fs::create_directory(dir / "small");
    ScratchMount tmpfs(dir / "small", 64 * 1024);
    if (!tmpfs.Mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const struct {
        std::string old_bytes;
        std::string new_bytes;
        bool fits;
    } cases[] = {
        {"old text", std::string(40 * 1024, 'n'), false},
        {std::string(20 * 1024, 'o'), "new text", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fits);
        dir.Write("small/out", c.old_bytes);
        ASSERT_EQ(link((dir / "small/out").c_str(), (dir / "small/other").c_str()), 0);
        OutputFile output((dir / "small/out").c_str());
        ASSERT_TRUE(output.Prepare()) << output.Error();
        EXPECT_EQ(output.HowWritten(), Way::kCopyIn);
        ASSERT_TRUE(WriteBytes(output, c.new_bytes));
        EXPECT_EQ(output.Commit(), c.fits);
        EXPECT_EQ(output.Error(), c.fits ? "" : std::strerror(ENOSPC));
        EXPECT_EQ(TempDir::Read(dir / "small/other"), c.fits ? c.new_bytes : c.old_bytes);
        EXPECT_EQ(DirectoryNames(dir / "small"), (std::vector<std::string>{"other", "out"}));
        fs::remove(dir / "small/out");
        fs::remove(dir / "small/other");
    }
}

// A name that leads through a descriptor link of /proc to a regular file: the output goes into
// memory and the file takes it only at the commit, whole and with no old byte left (also where
// the descriptor appends); until then, and after a discard, it is as it was. The same file stays,
// also one whose name is gone.
TEST(OutputFile, NameThroughADescriptorTakesTheOutputAtTheCommit) {
    const std::string old = "old text, longer than the new";
    for (bool removed : {false, true}) {
        for (bool append : {false, true}) {
            for (bool commit : {true, false}) {
                for (const char* form : {"/proc/self/fd/", "/dev/fd/", "/proc/PID/fd/"}) {
                    SCOPED_TRACE(std::string(form) + (removed ? " removed" : "") +
                                 (append ? " append" : "") + (commit ? " commit" : " discard"));
                    TempDir dir;
                    int descriptor =
                        open((dir / "file").c_str(),
                             O_RDWR | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0), 0600);
                    ASSERT_GE(descriptor, 0);
                    ASSERT_EQ(write(descriptor, old.data(), old.size()),
                              static_cast<ssize_t>(old.size()));
                    struct stat before;
                    fstat(descriptor, &before);
                    if (removed) unlink((dir / "file").c_str());
                    std::string name = form;
                    if (name == "/proc/PID/fd/") {
                        name = "/proc/" + std::to_string(getpid()) + "/fd/";
                    }
                    name += std::to_string(descriptor);
                    // The file, by a name of the test's own.
                    const std::string own = "/proc/self/fd/" + std::to_string(descriptor);
                    OutputFile output(name.c_str());
                    ASSERT_TRUE(output.Prepare()) << output.Error();
                    EXPECT_EQ(output.HowWritten(), Way::kCopyIn);
                    ASSERT_TRUE(WriteBytes(output, "new text"));
                    EXPECT_EQ(TempDir::Read(own), old);
                    if (commit) {
                        EXPECT_TRUE(output.Commit()) << output.Error();
                        EXPECT_EQ(TempDir::Read(own), "new text");
                    } else {
                        output.Discard();
                        EXPECT_EQ(TempDir::Read(own), old);
                    }
                    struct stat after;
                    fstat(descriptor, &after);
                    EXPECT_EQ(after.st_ino, before.st_ino);
                    EXPECT_EQ(DirectoryNames(dir.Path()), removed
                                                              ? std::vector<std::string>{}
                                                              : std::vector<std::string>{"file"});
                    close(descriptor);
                }
            }
        }
    }
}

// A pipe named through a descriptor link is written in place as the bytes come, before the
// commit: its reader gets the output as it is made.
TEST(OutputFile, PipeThroughADescriptorIsWrittenAsTheBytesCome) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::string name = "/proc/self/fd/" + std::to_string(ends[1]);
    OutputFile output(name.c_str());
    ASSERT_TRUE(output.Prepare()) << output.Error();
    EXPECT_EQ(output.HowWritten(), Way::kInPlace);
    ASSERT_TRUE(WriteBytes(output, "new text"));
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    char text[16] = {};
    EXPECT_EQ(read(ends[0], text, sizeof text), 8);
    EXPECT_TRUE(output.Commit()) << output.Error();
    EXPECT_EQ(std::string(text), "new text");
    close(ends[0]);
    close(ends[1]);
}

// An output that leads to a file the program reads is refused before anything is made, cut or
// changed, whatever name reaches it.
TEST(OutputFile, InputIsRefusedBeforeAnythingChanges) {
    TempDir dir;
    dir.Write("input", "old text");
    ASSERT_EQ(link((dir / "input").c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(symlink("input", (dir / "soft").c_str()), 0);
    int descriptor = open((dir / "input").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    std::vector<std::string> before = DirectoryNames(dir.Path());
    for (const std::string& name : {dir / "input", dir / "hard", dir / "soft",
                                    "/proc/self/fd/" + std::to_string(descriptor)}) {
        SCOPED_TRACE(name);
        OutputFile output(name.c_str());
        output.AddInput((dir / "input").c_str());
        EXPECT_FALSE(output.Prepare());
        EXPECT_EQ(output.SameInput(), dir / "input");
        EXPECT_EQ(output.Error(), "");
        EXPECT_EQ(TempDir::Read(dir / "input"), "old text");
        EXPECT_EQ(DirectoryNames(dir.Path()), before);
    }
    close(descriptor);
}

// Only a regular file is the output that an input is (IsOutputTheInput), whatever name leads to
// it; a FIFO, a pipe and a device that both name are not, for nothing is lost in them.
TEST(OutputFile, OnlyARegularFileIsTheOutputAnInputIs) {
    TempDir dir;
    dir.Write("file", "text");
    ASSERT_EQ(link((dir / "file").c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(symlink("file", (dir / "soft").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("fifo", (dir / "to-fifo").c_str()), 0);
    bool device = MakeScratchDevice(dir / "null", ScratchDevice::kNull);
    int file = open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::string through_file = "/proc/self/fd/" + std::to_string(file);
    std::string through_pipe = "/proc/self/fd/" + std::to_string(ends[1]);
    const struct {
        std::string output;
        std::string input;
        bool same;
    } cases[] = {
        {dir / "file", dir / "file", true},  {dir / "hard", dir / "file", true},
        {dir / "soft", dir / "file", true},  {through_file, dir / "file", true},
        {dir / "fifo", dir / "fifo", false}, {dir / "to-fifo", dir / "fifo", false},
        {through_pipe, through_pipe, false}, {dir / "null", dir / "null", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output + " " + c.input);
        if (!device && c.input == dir / "null") continue;
        EXPECT_EQ(IsOutputTheInput(c.output.c_str(), c.input.c_str()), c.same);
    }
    close(file);
    close(ends[0]);
    close(ends[1]);
    if (!device) GTEST_SKIP() << "mknod is not permitted here; the device case did not run";
}

// Once the descriptors open at the start are recorded, a name through one the process opened
// since leads nowhere; one it started with is written as before.
TEST(OutputFile, DescriptorOpenedSinceStartNamesNothing) {
    TempDir dir;
    dir.Write("given", "given text");
    dir.Write("own", "own text");
    int status = InChild([&] {
        int given = open((dir / "given").c_str(), O_RDWR);
        InheritedDescriptors::Record();
        int own = open((dir / "own").c_str(), O_RDWR | O_CLOEXEC);
        std::string own_name = "/proc/self/fd/" + std::to_string(own);
        OutputFile refused(own_name.c_str());
        if (refused.Prepare() || refused.Error() != std::strerror(ENOENT)) return 1;
        if (!OutputFile::NamesDescriptorNotReceived(own_name.c_str())) return 2;
        std::string given_name = "/proc/self/fd/" + std::to_string(given);
        if (OutputFile::NamesDescriptorNotReceived(given_name.c_str())) return 3;
        OutputFile written(given_name.c_str());
        if (!written.Prepare() || !WriteBytes(written, "new text") || !written.Commit()) return 4;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(TempDir::Read(dir / "own"), "own text");
    EXPECT_EQ(TempDir::Read(dir / "given"), "new text");
}

// In a sticky directory that others may write, a link is followed and an existing file written
// only when it belongs to the process's user or to the directory's owner, on every hop of a
// chain of links; otherwise nothing is made or written.
TEST(OutputFile, SharedDirectoryTrustsOnlyTheUserAndItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
    const struct {
        const char* name;
        mode_t directory_mode;
        uid_t directory_owner;
        const char* kind;  // "link", "dangling", "file", "fifo", "hop": a root link to shared/next
        uid_t entry_owner;
        bool refused;
    } cases[] = {
        {"another user's link", 01777, 0, "link", kNobody, true},
        {"another user's link, group-writable directory", 01770, 0, "link", kNobody, true},
        {"another user's link to nothing", 01777, 0, "dangling", kNobody, true},
        {"another user's file", 01777, 0, "file", kNobody, true},
        {"another user's FIFO", 01777, 0, "fifo", kNobody, true},
        {"another user's link on the second hop", 01777, 0, "hop", kNobody, true},
        {"the user's own link", 01777, 0, "link", 0, false},
        {"the user's own file", 01777, 0, "file", 0, false},
        {"a link of the directory's owner", 01777, kNobody, "link", kNobody, false},
        {"another user's link, directory not sticky", 0777, 0, "link", kNobody, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        chmod(dir.Path().c_str(), 0755);
        std::string shared = dir / "shared";
        fs::create_directory(shared);
        chmod(shared.c_str(), c.directory_mode);
        ASSERT_EQ(chown(shared.c_str(), c.directory_owner, 0), 0);
        dir.Write("secret", "secret text");
        chmod((dir / "secret").c_str(), 0600);
        std::string kind = c.kind;
        std::string planted = shared + (kind == "hop" ? "/next" : "/out");
        if (kind == "file") {
            dir.Write("shared/out", "old text");
        } else if (kind == "fifo") {
            ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0);
        } else {
            ASSERT_EQ(symlink((dir / (kind == "dangling" ? "planted" : "secret")).c_str(),
                              planted.c_str()),
                      0);
        }
        ASSERT_EQ(lchown(planted.c_str(), c.entry_owner, c.entry_owner), 0);
        std::string name = shared + "/out";
        if (kind == "hop") {
            name = dir / "out";
            ASSERT_EQ(symlink("shared/next", name.c_str()), 0);
        }
        OutputFile output(name.c_str());
        if (c.refused) {
            EXPECT_FALSE(output.Prepare());
            EXPECT_EQ(output.Error(), std::strerror(EACCES));
            EXPECT_EQ(TempDir::Read(dir / "secret"), "secret text");
            EXPECT_FALSE(TempDir::Exists(dir / "planted"));
            EXPECT_EQ(DirectoryNames(shared).size(), 1u);
        } else {
            ASSERT_TRUE(output.Prepare()) << output.Error();
            ASSERT_TRUE(WriteBytes(output, "new text"));
            EXPECT_TRUE(output.Commit()) << output.Error();
            EXPECT_EQ(TempDir::Read(kind == "file" ? shared + "/out" : dir / "secret"), "new text");
        }
    }
}

// A file that is a mount point (a bind-mounted single file) cannot be renamed over: the finished
// output goes into it in place, and nothing else is left beside it.
TEST(OutputFile, BindMountedFileTakesTheOutputInPlace) {
    TempDir dir;
    dir.Write("volume", "old text");
    chmod((dir / "volume").c_str(), 0640);
    dir.Write("out", "");
    ScratchBind bind(dir / "volume", dir / "out");
    if (!bind.Mounted()) GTEST_SKIP() << "bind mounts are not permitted here";
    for (bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "commit" : "discard");
        OutputFile output((dir / "out").c_str());
        ASSERT_TRUE(output.Prepare()) << output.Error();
        ASSERT_TRUE(WriteBytes(output, "new text"));
        if (commit) {
            EXPECT_TRUE(output.Commit()) << output.Error();
        } else {
            output.Discard();
        }
        EXPECT_EQ(TempDir::Read(dir / "volume"), commit ? "new text" : "old text");
        EXPECT_EQ(LinkStatus(dir / "out").st_mode & 07777, 0640u);
        EXPECT_EQ(DirectoryNames(dir.Path()), (std::vector<std::string>{"out", "volume"}));
    }
}

// Root gives the new file the old one's owner and group.
TEST(OutputFile, ReplacedFileKeepsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner";
    TempDir dir;
    dir.Write("out", "old text");
    ASSERT_EQ(chown((dir / "out").c_str(), kNobody, kNobody), 0);
    chmod((dir / "out").c_str(), 0640);
    OutputFile output((dir / "out").c_str());
    ASSERT_TRUE(output.Prepare()) << output.Error();
    EXPECT_EQ(output.HowWritten(), Way::kReplace);
    ASSERT_TRUE(WriteBytes(output, "new text"));
    ASSERT_TRUE(output.Commit()) << output.Error();
    struct stat after = LinkStatus(dir / "out");
    EXPECT_EQ(after.st_uid, kNobody);
    EXPECT_EQ(after.st_gid, kNobody);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(TempDir::Read(dir / "out"), "new text");
}

}  // namespace
