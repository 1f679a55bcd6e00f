// End to end: the five programs' -o output where the name or the machine works against it. Links
// and files planted by another user in a sticky shared directory (run as root, as the user
// nobody plants them); too few file descriptors; a file system with no free inode; a signal
// during the copy into a hard-linked file, and two runs at once onto one; a file size limit;
// names that lead through a descriptor of /proc to standard output; a path of 4,090 bytes.
//
// The full file system is a small tmpfs in a mount namespace of the test's own, skipped where
// the system refuses the mount. /dev/stdout is used only as a name: it leads to the test's own
// standard output file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/frontend/ProgramOutputFixture.h"
#include "tests/support/DirectoryState.h"
#include "tests/support/ProcessWait.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
// Bytes of the small file system and of the file size limit; the large outputs are well above.
constexpr int kSmallSize = 64 * 1024;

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
            // zkcov goes on when a tool it runs fails: its listing then differs.
            if (!crashed) {
                EXPECT_EQ(TempDir::Read(dir_ / "out"), expected);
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

// SIGINT sent once the copy into a file with another hard link has begun is acted on after the
// copy: the file holds the whole output.
TEST_P(ProgramOutputSafetyTest, SignalDuringTheCopyIntoAHardLinkedFile) {
    const Program& program = GetParam();
    std::string expected = Expected(program.large);
    dir_.Write("out", "old text");
    ASSERT_EQ(link((dir_ / "out").c_str(), (dir_ / "other").c_str()), 0);
    std::vector<std::string> before = DirectoryNames(dir_.Path());
    Started started = Start(program, With(program.large, "out"));
    // The copy begins when the old file changes length; the program may have finished by then.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (LinkStatus(dir_ / "other").st_size == 8 && std::chrono::steady_clock::now() < give_up) {
    }
    kill(started.pid, SIGINT);
    Outcome outcome = Finish(started);
    EXPECT_TRUE((WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGINT) ||
                (WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0))
        << outcome.status << " " << outcome.err;
    EXPECT_EQ(TempDir::Read(dir_ / "other"), expected);
    EXPECT_EQ(DirectoryNames(dir_.Path()), before);
    EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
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

// Whether the child `process` has ended; it is left to be waited for.
bool Ended(pid_t process) {
    siginfo_t info;
    info.si_pid = 0;
    return waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid != 0;
}

// The processes waiting for a flock on the file numbered `inode` (/proc/locks marks them "->").
// A line read twice while the list changes counts once.
size_t LockWaiters(ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string mark = ":" + std::to_string(inode) + " ";
    std::set<std::string> waiters;
    for (std::string line; std::getline(locks, line);) {
        size_t arrow = line.find("-> ");
        if (arrow == std::string::npos || line.find(mark) == std::string::npos) continue;
        std::istringstream fields(line.substr(arrow + 3));
        std::string kind, advisory, access, process;
        fields >> kind >> advisory >> access >> process;
        waiters.insert(process);
    }
    return waiters.size();
}

// Two runs at once onto a name with another hard link take turns: while the test holds the
// file's lock both wait with the old file untouched, and the file ends as one of the outputs.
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
    int held = open((dir_ / "other").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Started first = Start(program, With(program.large, "out"));
    Started second = Start(program, With(variant, "out"));
    // Both work their way to the lock, slowly on a busy machine.
    WaitWhileWorking({first.pid, second.pid}, [&] {
        return LockWaiters(LinkStatus(dir_ / "other").st_ino) >= 2 || Ended(first.pid) ||
               Ended(second.pid);
    });
    EXPECT_EQ(LockWaiters(LinkStatus(dir_ / "other").st_ino), 2u);
    EXPECT_EQ(TempDir::Read(dir_ / "other"), "old text");
    close(held);
    ExpectExit(Finish(first), 0);
    ExpectExit(Finish(second), 0);
    std::string got = TempDir::Read(dir_ / "other");
    EXPECT_TRUE(got == first_output || got == second_output) << got.size() << " bytes";
    EXPECT_EQ(DirectoryNames(dir_.Path()), before);
}

// A file size limit fails the write like a full disk: the program says so and exits 1, and the
// old file stays as it was. The reports of zkprof and zkcov to the standard output too.
TEST_P(ProgramOutputSafetyTest, FileSizeLimitIsAWriteFailure) {
    const Program& program = GetParam();
    std::vector<std::string> before = PutOldFile();
    RunOptions options;
    options.file_size = kSmallSize;
    Outcome outcome = Run(program, With(program.large, "out"), options);
    ExpectExit(outcome, 1);
    if (program.name == std::string("zkc")) {
        // zkc1 may meet the limit first, on its temporary file.
        EXPECT_NE(outcome.err.find(std::strerror(EFBIG)), std::string::npos) << outcome.err;
    } else {
        EXPECT_EQ(outcome.err, Message("Unable to write", "out", EFBIG));
    }
    EXPECT_EQ(TempDir::Read(dir_ / "out"), "old text");
    EXPECT_EQ(DirectoryNames(dir_.Path()), before);
    EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
    std::string name = program.name;
    if (name == "zkprof" || name == "zkcov") {
        std::vector<std::string> report = program.large;
        report.erase(std::find(report.begin(), report.end(), "-o"), report.end() - 1);
        outcome = Run(program, report, options);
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

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOutputSafetyTest, testing::ValuesIn(kPrograms),
                         ProgramTestName);

}  // namespace
