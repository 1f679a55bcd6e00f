// CopyIntoFile, and the library's copy and move that go through it: a flock never holds the copy
// up; a fcntl lock of another process does, with one notice, and past the bound the copy gives up
// with the file as it was; copies from two processes into one file never mix; a file-size limit
// below the new length changes nothing; a move onto a bind-mounted file copies into it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/CopyIntoFile.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "tests/support/DirectoryState.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

std::string LastText() {
    char buffer[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, buffer,
                                  sizeof buffer, nullptr);
    return std::string(buffer, length);
}

// Copies the file `from` into the file `to` with CopyIntoFile; the failure's text, or "" when it
// succeeded. *notices counts the calls of the notice.
std::string Copy(const std::string& from, const std::string& to, std::atomic<int>* notices) {
    int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int target = open(to.c_str(), O_WRONLY | O_CLOEXEC);
    std::string error = "cannot open";
    if (source >= 0 && target >= 0) {
        error.clear();
        CopyIntoFile(
            source, target, [notices] { ++*notices; }, &error);
    }
    if (source >= 0) close(source);
    if (target >= 0) close(target);
    return error;
}

// A reader's shared flock and a writer's exclusive one, as flock(1) takes them around a
// command, leave the copy to go on at once.
TEST(CopyIntoFile, FlockNeverHoldsTheCopyUp) {
    for (int kind : {LOCK_SH, LOCK_EX}) {
        SCOPED_TRACE(kind == LOCK_SH ? "shared flock" : "exclusive flock");
        TempDir dir;
        dir.Write("from", "new text");
        dir.Write("to", "old text, longer");
        int held = open((dir / "to").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, kind), 0);
        std::atomic<int> notices{0};
        EXPECT_EQ(Copy(dir / "from", dir / "to", &notices), "");
        EXPECT_EQ(TempDir::Read(dir / "to"), "new text");
        EXPECT_EQ(notices, 0);
        close(held);
    }
}

// A record lock (F_SETLK) of the calling process's own on the whole file, shared or exclusive,
// does not hold the copy up: the process would never let it go while it waited.
TEST(CopyIntoFile, OwnRecordLockNeverHoldsTheCopyUp) {
    for (short type : {F_RDLCK, F_WRLCK}) {
        SCOPED_TRACE(type == F_RDLCK ? "shared" : "exclusive");
        TempDir dir;
        dir.Write("from", "new text");
        dir.Write("to", "old text, longer");
        int held = open((dir / "to").c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(held, F_SETLK, &lock), 0);
        std::atomic<int> notices{0};
        EXPECT_EQ(Copy(dir / "from", dir / "to", &notices), "");
        EXPECT_EQ(TempDir::Read(dir / "to"), "new text");
        EXPECT_EQ(notices, 0);
        close(held);
    }
}

// A whole-file fcntl lock of another process holds the copy up: the file keeps its old bytes
// meanwhile, the notice comes once, and the copy is made once the lock goes.
TEST(CopyIntoFile, FcntlLockHoldsTheCopyUpWithOneNotice) {
    TempDir dir;
    dir.Write("from", "new text");
    dir.Write("to", "old text");
    LockHolder holder(dir / "to", F_RDLCK);
    ASSERT_TRUE(holder.Held());
    std::atomic<int> notices{0};
    std::atomic<bool> finished{false};
    std::string error = "not done";
    std::thread copier([&] {
        error = Copy(dir / "from", dir / "to", &notices);
        finished = true;
    });
    // The copy's own bound ends the wait where no notice comes, however slow the machine.
    while (notices == 0 && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(TempDir::Read(dir / "to"), "old text");
    holder.Release();
    copier.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(TempDir::Read(dir / "to"), "new text");
}

// A lock held past the bound: the library's copy gives up with the text that says so, and the
// file keeps its bytes.
TEST(CopyIntoFile, LockHeldPastTheBoundFailsTheCopy) {
    TempDir dir;
    dir.Write("from", "new text");
    dir.Write("to", "old text");
    LockHolder holder(dir / "to", F_WRLCK);
    ASSERT_TRUE(holder.Held());
    EXPECT_FALSE(CopyFileA((dir / "from").c_str(), (dir / "to").c_str(), FALSE));
    EXPECT_EQ(LastText(), "Timed out waiting for a lock");
    EXPECT_EQ(TempDir::Read(dir / "to"), "old text");
}

// Two processes copying files of different lengths into one file, many rounds each: whenever a
// reader gets the file under a lock of its own, it holds the whole of one or the other.
TEST(CopyIntoFile, CopiesFromTwoProcessesNeverMix) {
    TempDir dir;
    const std::string first(300 * 1024, 'a');
    const std::string second(200 * 1024 + 7, 'b');
    dir.Write("first", first);
    dir.Write("second", second);
    dir.Write("to", "old text");
    ASSERT_EQ(link((dir / "to").c_str(), (dir / "other").c_str()), 0);
    const char* const sources[] = {"first", "second"};
    std::atomic<int> notices{0};
    EXPECT_EQ(MixedReadings(dir / "to", 40,
                            [&](int copier, int round) {
                                return Copy(dir / sources[copier],
                                            dir / (round % 2 == 0 ? "to" : "other"), &notices)
                                    .empty();
                            },
                            {"old text", first, second}),
              0);
    std::string last = TempDir::Read(dir / "to");
    EXPECT_TRUE(last == first || last == second) << last.size() << " bytes";
}

// Under a file-size limit below the new length, the copy fails with "File too large" before a
// byte changes, whether the old file is shorter, as long, or longer than the new bytes; a new
// length within the limit is copied over a longer old file.
TEST(CopyIntoFile, FileSizeLimitBelowTheNewLengthChangesNothing) {
    constexpr rlim_t kLimit = 1024 * 1024;
    const struct {
        const char* name;
        size_t new_length;
        size_t old_length;
        bool copied;
    } cases[] = {
        {"2 MB over 3 MB", 2000000, 3000000, false},
        {"3 MB over 3 MB", 3000000, 3000000, false},
        {"3 MB over 1 MB", 3000000, 1000000, false},
        {"0.5 MB over 3 MB", 500000, 3000000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string fresh(c.new_length, 'n');
        std::string old(c.old_length, 'o');
        old[0] = 'O';
        dir.Write("from", fresh);
        dir.Write("to", old);
        pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {kLimit, kLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
            std::atomic<int> notices{0};
            std::string error = Copy(dir / "from", dir / "to", &notices);
            if (error.empty()) _exit(0);
            _exit(error == std::strerror(EFBIG) ? 1 : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.copied ? 0 : 1);
        EXPECT_TRUE(TempDir::Read(dir / "to") == (c.copied ? fresh : old));
    }
}

// A move onto a name that is a mount point (a bind-mounted file) cannot rename over it: with
// MOVEFILE_COPY_ALLOWED the bytes go into that file, and the source is gone.
TEST(CopyIntoFile, MoveOntoABindMountedFileCopiesIntoIt) {
    TempDir dir;
    dir.Write("volume", "old text");
    dir.Write("to", "");
    dir.Write("from", "new text");
    ScratchBind bind(dir / "volume", dir / "to");
    if (!bind.Mounted()) GTEST_SKIP() << "bind mounts are not permitted here";
    EXPECT_FALSE(
        MoveFileExA((dir / "from").c_str(), (dir / "to").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(TempDir::Read(dir / "volume"), "old text");
    EXPECT_TRUE(MoveFileExA((dir / "from").c_str(), (dir / "to").c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(TempDir::Read(dir / "to"), "new text");
    EXPECT_EQ(TempDir::Read(dir / "volume"), "new text");
    EXPECT_EQ(DirectoryNames(dir.Path()), (std::vector<std::string>{"to", "volume"}));
}

}  // namespace
