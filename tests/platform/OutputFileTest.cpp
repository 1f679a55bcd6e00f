// OutputFile: what each kind of name ends up as after a commit, a discard, and a signal; the
// ways a file keeps its mode, owner, group, hard links and symbolic links; devices and FIFOs
// written in place. Cases that need another user run in a child that gives up root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/OutputFile.h"
#include "tests/support/DirectoryState.h"
#include "tests/support/ScratchDevice.h"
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

// A character device and a FIFO are written in place and stay what they are; a writer that
// seeks gets its bytes copied in from a file in $TMPDIR.
TEST(OutputFile, DevicesAndFifosAreWrittenInPlace) {
    TempDir dir;
    // The null device, made in the scratch directory: the machine's own entry is never used.
    bool device = MakeScratchDevice(dir / "null", ScratchDevice::kNull);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "tmp");
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    for (OutputFile::Access access :
         {OutputFile::Access::kSequential, OutputFile::Access::kSeeking}) {
        for (const char* name : {"null", "fifo"}) {
            SCOPED_TRACE(name);
            if (std::string(name) == "null" && !device) continue;
            std::string received;
            std::thread reader;
            if (std::string(name) == "fifo") {
                reader = std::thread([&] { received = TempDir::Read(dir / "fifo"); });
            }
            OutputFile output((dir / name).c_str(), access);
            ASSERT_TRUE(output.Prepare()) << output.Error();
            EXPECT_EQ(output.HowWritten(),
                      access == OutputFile::Access::kSequential ? Way::kInPlace : Way::kCopyIn);
            EXPECT_TRUE(WriteBytes(output, "compiled"));
            EXPECT_TRUE(output.Commit()) << output.Error();
            if (reader.joinable()) reader.join();
            if (std::string(name) == "fifo") {
                EXPECT_EQ(received, "compiled");
            }
            EXPECT_EQ(DirectoryNames(dir / "tmp"), std::vector<std::string>{});
        }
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
// by that signal; the old file stays as it was.
TEST(OutputFile, SignalLeavesTheOldFile) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        for (bool existed : {false, true}) {
            SCOPED_TRACE(std::to_string(signal_number) + (existed ? " existing" : " new"));
            TempDir dir;
            if (existed) dir.Write("out", "old text");
            int status = InChild([&] {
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
        TempDir dir;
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

// Where no file can be made anywhere (the output's directory, $TMPDIR and /tmp all refuse),
// the output is written in place; a failure or a signal then leaves the file cut to length 0,
// never with part of the output in it. The child hides /tmp behind a read-only file system in a
// mount namespace of its own.
TEST(OutputFile, WrittenInPlaceWhereNothingCanBeMade) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another owner";
    enum class End { kCommit, kDiscard, kSignal };
    for (End end : {End::kCommit, End::kDiscard, End::kSignal}) {
        SCOPED_TRACE(static_cast<int>(end));
        TempDir dir;
        fs::create_directory(dir / "d");
        chmod(dir.Path().c_str(), 0755);
        chmod((dir / "d").c_str(), 0755);
        dir.Write("d/out", "old text");
        chmod((dir / "d/out").c_str(), 0666);
        int status = InChild([&] {
            if (chdir(dir.Path().c_str()) != 0) return 2;
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", "/tmp", "tmpfs", MS_RDONLY, "size=16k") != 0) {
                return 77;
            }
            unsetenv("TMPDIR");
            signal(SIGTERM, SIG_DFL);
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 3;
            OutputFile output("d/out");
            if (!output.Prepare() || output.HowWritten() != Way::kInPlace) return 4;
            if (!WriteBytes(output, "new text")) return 5;
            if (end == End::kSignal) raise(SIGTERM);
            if (end == End::kDiscard) return 0;  // the destructor discards
            return output.Commit() ? 0 : 6;
        });
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            GTEST_SKIP() << "no mount namespace here";
        }
        if (end == End::kSignal) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_EQ(TempDir::Read(dir / "d/out"), end == End::kCommit ? "new text" : "");
        EXPECT_EQ(LinkStatus(dir / "d/out").st_uid, 0u);
        EXPECT_EQ(DirectoryNames(dir / "d"), std::vector<std::string>{"out"});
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
