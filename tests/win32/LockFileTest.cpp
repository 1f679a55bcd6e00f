// Lock files between threads and processes: taking, judging, taking over and deleting them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/MD5.h"
#include "core/win32/Win32FileManager.h"
#include "platform/Process.h"
#include "platform/WinFile.h"
#include "platform/WinSystem.h"
#include "tests/support/TempDir.h"
#include "tests/win32/TestApplication.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The id of a process that has ended.
DWORD DeadProcessId() {
    const char* argv[] = {"/bin/sh", "-c", "exit 0", nullptr};
    int pid = StartProcess(argv[0], argv);
    int code = 0;
    WaitForProcess(pid, &code);
    return static_cast<DWORD>(pid);
}

class LockFile : public testing::Test {
   protected:
    std::string OwnRecord() {
        return std::to_string(GetCurrentProcessId()) + "!" + std::to_string(GetCurrentThreadId()) +
               ":test-host";
    }
    // Writes a lock file holding `record`, last written `age` seconds ago.
    void WriteLock(const std::string& record, int age = 0) {
        dir_.Write("resource.lock", record);
        fs::last_write_time(lock_, fs::file_time_type::clock::now() - std::chrono::seconds(age));
    }
    // True when nothing but the lock file itself is left beside it.
    bool OnlyLockLeft() {
        for (const auto& entry : fs::directory_iterator(dir_.Path())) {
            if (entry.path().filename() != "resource.lock") return false;
        }
        return true;
    }

    TempDir dir_;
    std::string lock_ = dir_ / "resource.lock";
    TestApplication application_;
    Win32FileManager manager_{&application_};
};

TEST_F(LockFile, FreePathIsTakenWithTheOwnerRecord) {
    EXPECT_EQ(0, manager_.Lock(lock_.c_str()));
    EXPECT_EQ(OwnRecord(), TempDir::Read(lock_));
    EXPECT_TRUE(OnlyLockLeft());
    EXPECT_EQ(3, manager_.Lock_Valid(lock_.c_str()));
}

TEST_F(LockFile, SecondLockOfTheSameThreadIsADeadlock) {
    ASSERT_EQ(0, manager_.Lock(lock_.c_str()));
    EXPECT_EQ(3, manager_.Lock(lock_.c_str()));
    EXPECT_STREQ("Possible deadlock detected", manager_.Error().Text());
    EXPECT_TRUE(OnlyLockLeft());
    EXPECT_EQ(OwnRecord(), TempDir::Read(lock_));
}

TEST_F(LockFile, JudgingRecords) {
    std::string dead = std::to_string(DeadProcessId());
    std::string me = std::to_string(GetCurrentProcessId());
    struct Case {
        std::string record;
        int age;
        int expected;
    } cases[] = {
        {me + "!0:test-host", 0, 3},    // own process, no thread
        {me + ":test-host", 0, 3},      // no '!': no thread
        {me + "!1:test-host", 0, 0},    // own process, another thread: alive
        {"1!1:test-host", 0, 0},        // a live process of this identity
        {dead + "!1:test-host", 0, 1},  // a dead one
        {dead + "!1:test-host", 3600, 1},
        {"1!1:other-host", 59, 0},  // another identity: by age
        {"1!1:other-host", 61, 1},
        {"1!1:test-host ", 61, 1},  // identities compare byte for byte
        {"0!0:test-host", 61, 1},   // no process id: by age
        {"", 10, 0},                // no record: by age
        {"", 61, 1},
        {"garbage", 61, 1},
        {"  +" + me + "!" + std::to_string(GetCurrentThreadId()) + ":test-host", 0, 3},
        {"1!1:other-host", -3600, 0},  // written "in the future": fresh
    };
    for (const Case& c : cases) {
        WriteLock(c.record, c.age);
        EXPECT_EQ(c.expected, manager_.Lock_Valid(lock_.c_str()))
            << "'" << c.record << "' age " << c.age;
    }
    application_.lock_timeout = 0;  // other identities never go stale
    WriteLock("1!1:other-host", 100000);
    EXPECT_EQ(0, manager_.Lock_Valid(lock_.c_str()));
}

TEST_F(LockFile, JudgingAMissingFileIsAnError) {
    EXPECT_EQ(2, manager_.Lock_Valid(lock_.c_str()));
    EXPECT_STREQ("No such file or directory", manager_.Error().Text());
}

TEST_F(LockFile, StaleLocksAreTakenOver) {
    WriteLock(std::to_string(DeadProcessId()) + "!7:test-host");
    EXPECT_EQ(0, manager_.Lock(lock_.c_str()));
    EXPECT_EQ(OwnRecord(), TempDir::Read(lock_));
    EXPECT_TRUE(OnlyLockLeft());
    fs::remove(lock_);
    WriteLock("1!1:other-host", 120);
    EXPECT_EQ(0, manager_.Lock(lock_.c_str()));
    EXPECT_EQ(OwnRecord(), TempDir::Read(lock_));
    EXPECT_TRUE(OnlyLockLeft());
}

TEST_F(LockFile, TimesOutWhileAnotherOwnerHoldsIt) {
    WriteLock("1!1:test-host");  // process 1 is alive
    application_.TimeOutAfter(milliseconds(100));
    EXPECT_EQ(1, manager_.Lock(lock_.c_str()));
    EXPECT_STREQ("Timed out waiting for lock", manager_.Error().Text());
    EXPECT_TRUE(OnlyLockLeft());
    EXPECT_EQ("1!1:test-host", TempDir::Read(lock_));
}

TEST_F(LockFile, LeftoverTemporaryOfThisThreadIsReplaced) {
    ASSERT_EQ(0, manager_.Lock(lock_.c_str()));
    ASSERT_TRUE(manager_.Lock_Delete(lock_.c_str()));
    // What an interrupted call of this thread would leave: its temporary file.
    unsigned char digest[16];
    char hex[32];
    MD5::Digest("test-host", 9, digest);
    MD5::ToHex(digest, hex);
    std::string leftover = lock_ + "." + std::string(hex, 32) + "." +
                           std::to_string(GetCurrentProcessId()) + "." +
                           std::to_string(GetCurrentThreadId());
    dir_.Write(fs::path(leftover).filename().string(), "stale");
    EXPECT_EQ(0, manager_.Lock(lock_.c_str()));
    EXPECT_TRUE(OnlyLockLeft());
}

TEST_F(LockFile, AWaiterRemovesTemporariesOfTakersThatAreGone) {
    // What takers of this host killed while they waited leave beside the lock, among names that
    // only look alike.
    unsigned char digest[16];
    char hex[32];
    MD5::Digest("test-host", 9, digest);
    MD5::ToHex(digest, hex);
    MD5::Digest("other-host", 10, digest);
    char other[32];
    MD5::ToHex(digest, other);
    const std::string dead = std::to_string(DeadProcessId());
    const std::string own = "resource.lock." + std::string(hex, 32) + ".";
    const std::vector<std::string> gone = {own + dead + ".1", own + dead + ".4294967295"};
    const std::vector<std::string> kept = {
        own + "1.1",                                              // a live process
        own + std::to_string(GetCurrentProcessId()) + ".999999",  // another thread of this one
        "resource.lock." + std::string(other, 32) + "." + dead + ".1",  // another host's
        own + dead + ".1.x",
        own + dead + ".",
        own + dead,
        own + "4294967296.1",
        "other.lock." + std::string(hex, 32) + "." + dead + ".1",
    };
    for (const std::string& name : gone) dir_.Write(name, "");
    for (const std::string& name : kept) dir_.Write(name, "");
    WriteLock("1!1:test-host");  // process 1 is alive and holds the lock
    // The first check comes before the first wait, the second after it: the sweep is made
    // however slowly the machine gets there.
    application_.TimeOutAtCheck(2);
    EXPECT_EQ(1, manager_.Lock(lock_.c_str()));
    for (const std::string& name : gone) EXPECT_FALSE(TempDir::Exists(dir_ / name)) << name;
    for (const std::string& name : kept) EXPECT_TRUE(TempDir::Exists(dir_ / name)) << name;
    EXPECT_EQ("1!1:test-host", TempDir::Read(lock_));
}

TEST_F(LockFile, MoveFailureIsReportedNotAwaited) {
    std::string lock = dir_ / "missing/resource.lock";
    EXPECT_EQ(2, manager_.Lock(lock.c_str()));
    EXPECT_STREQ("No such file or directory", manager_.Error().Text());
}

TEST_F(LockFile, LockDelete) {
    EXPECT_TRUE(manager_.Lock_Delete(lock_.c_str()));  // missing: done
    ASSERT_EQ(0, manager_.Lock(lock_.c_str()));
    EXPECT_TRUE(manager_.Lock_Delete(lock_.c_str()));
    EXPECT_FALSE(TempDir::Exists(lock_));
    // A lock that cannot be deleted is reported, after the configured retries:
    // (1000 / 100) * 5 + 1 = 51 further attempts.
    fs::create_directories(dir_ / "resource.lock/inside");
    application_.configuration.lock_interval = 100;
    application_.configuration.lock_retry_time = 5;
    application_.skip_sleeps = true;
    EXPECT_FALSE(manager_.Lock_Delete(lock_.c_str()));
    EXPECT_EQ(51, application_.sleeps);
    EXPECT_STREQ("Is a directory", manager_.Error().Text());
    // The application's time-out ends the retries.
    application_.sleeps = 0;
    application_.TimeOutAfter(milliseconds(1));
    std::this_thread::sleep_for(milliseconds(5));
    EXPECT_FALSE(manager_.Lock_Delete(lock_.c_str()));
    EXPECT_EQ(0, application_.sleeps);
}

TEST_F(LockFile, RelativeFormsResolveInsideTheDataDirectory) {
    ASSERT_TRUE(manager_.SetDataDirectory(dir_.Path().c_str()));
    EXPECT_EQ(0, manager_.Lock(0, "resource.lock"));
    EXPECT_EQ(3, manager_.Lock_Valid(0, "resource.lock"));
    EXPECT_EQ(2, manager_.Lock(0, "../outside.lock"));
    EXPECT_STREQ("The specified path references a path outside the configured data directory",
                 manager_.Error().Text());
    EXPECT_EQ(2, manager_.Lock(0, ""));
    EXPECT_STREQ("The specified path names the configured directory itself",
                 manager_.Error().Text());
    EXPECT_EQ(2, manager_.Lock_Valid(0, "../outside.lock"));
    EXPECT_FALSE(manager_.Lock_Delete(0, "../outside.lock"));
    EXPECT_TRUE(manager_.Lock_Delete(0, "resource.lock"));
    EXPECT_TRUE(OnlyLockLeft() || !TempDir::Exists(lock_));
}

TEST_F(LockFile, AnotherThreadWaitsForTheHolder) {
    ASSERT_EQ(0, manager_.Lock(lock_.c_str()));
    std::atomic<bool> released{false};
    std::atomic<int> result{-1};
    std::atomic<bool> acquired_after_release{false};
    std::thread waiter([&] {
        Win32FileManager manager(&application_);
        result = manager.Lock(lock_.c_str());
        acquired_after_release = released.load();
        manager.Lock_Delete(lock_.c_str());
    });
    std::this_thread::sleep_for(milliseconds(150));
    released = true;
    ASSERT_TRUE(manager_.Lock_Delete(lock_.c_str()));
    waiter.join();
    EXPECT_EQ(0, result.load());
    EXPECT_TRUE(acquired_after_release.load());
}

// A lock is named by its name itself: a symbolic link there is refused by taking, judging and
// releasing alike, in both forms, whatever it leads to; a plain name beside it works.
TEST_F(LockFile, ALinkInTheLocksPlaceIsRefusedByAllThree) {
    constexpr const char* kNamesLink = "The specified path names a symbolic link";
    ASSERT_TRUE(manager_.SetDataDirectory(dir_.Path().c_str()));
    ASSERT_EQ(0, manager_.Lock(0, "held.lock"));
    const std::string held = TempDir::Read(dir_ / "held.lock");
    fs::create_directory(dir_ / "dir");
    fs::create_symlink("free.lock", dir_ / "dangling");
    fs::create_symlink("held.lock", dir_ / "to_held");
    fs::create_symlink(dir_ / "held.lock", dir_ / "to_held_absolute");
    fs::create_symlink("dir", dir_ / "to_dir");
    for (const char* name : {"dangling", "to_held", "to_held_absolute", "to_dir"}) {
        const std::string path = dir_ / name;
        EXPECT_EQ(2, manager_.Lock(0, name)) << name;
        EXPECT_STREQ(kNamesLink, manager_.Error().Text()) << name;
        EXPECT_EQ(2, manager_.Lock_Valid(0, name)) << name;
        EXPECT_STREQ(kNamesLink, manager_.Error().Text()) << name;
        EXPECT_FALSE(manager_.Lock_Delete(0, name)) << name;
        EXPECT_STREQ(kNamesLink, manager_.Error().Text()) << name;
        EXPECT_EQ(2, manager_.Lock(path.c_str())) << name;
        EXPECT_STREQ(kNamesLink, manager_.Error().Text()) << name;
        EXPECT_EQ(2, manager_.Lock_Valid(path.c_str())) << name;
        EXPECT_STREQ(kNamesLink, manager_.Error().Text()) << name;
        EXPECT_FALSE(manager_.Lock_Delete(path.c_str())) << name;
        EXPECT_STREQ(kNamesLink, manager_.Error().Text()) << name;
        EXPECT_TRUE(fs::is_symlink(path)) << name;
    }
    EXPECT_FALSE(TempDir::Exists(dir_ / "free.lock"));
    EXPECT_EQ(held, TempDir::Read(dir_ / "held.lock"));
    EXPECT_EQ(3, manager_.Lock_Valid(0, "held.lock"));
    EXPECT_TRUE(manager_.Lock_Delete(0, "held.lock")) << manager_.Error().Text();
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 5);
}

// A link put in place of a held lock file while a taker waits ends the wait with the refusal,
// and the taker's temporary goes.
TEST_F(LockFile, ALinkPutInPlaceWhileWaitingIsRefused) {
    WriteLock("1!1:test-host");  // process 1 is alive and holds the lock
    application_.TimeOutAfter(milliseconds(30000));
    std::atomic<int> result{-1};
    std::string error;
    std::thread waiter([&] {
        Win32FileManager manager(&application_);
        result = manager.Lock(lock_.c_str());
        error = manager.Error().Text();
    });
    std::this_thread::sleep_for(milliseconds(50));
    fs::create_symlink("elsewhere", dir_ / "swap");
    fs::rename(dir_ / "swap", lock_);
    waiter.join();
    EXPECT_EQ(2, result.load());
    EXPECT_EQ("The specified path names a symbolic link", error);
    EXPECT_TRUE(OnlyLockLeft());
    EXPECT_TRUE(fs::is_symlink(lock_));
}

// Every name a directory entry takes can be a lock, although its temporary's name adds the
// digest and the taker's numbers: a name too long for that keeps its start and the digest of
// the whole name in the temporary's name. Waiters remove such temporaries of dead takers too.
TEST_F(LockFile, NamesUpToTheLongestAnEntryTakesAreLocks) {
    for (std::size_t length : {200, 201, 254, 255}) {
        const std::string name(length, 'n');
        const std::string path = dir_ / name;
        EXPECT_EQ(0, manager_.Lock(path.c_str())) << length << manager_.Error().Text();
        EXPECT_EQ(OwnRecord(), TempDir::Read(path)) << length;
        EXPECT_EQ(3, manager_.Lock_Valid(path.c_str())) << length;
        EXPECT_TRUE(manager_.Lock_Delete(path.c_str())) << length;
        EXPECT_TRUE(fs::is_empty(dir_.Path())) << length;
    }
    unsigned char digest[16];
    char hex[32];
    const std::string name(255, 'n');
    MD5::Digest(name.data(), name.size(), digest);
    MD5::ToHex(digest, hex);
    const std::string stem = name.substr(0, 167) + "." + std::string(hex, 32);
    MD5::Digest("test-host", 9, digest);
    MD5::ToHex(digest, hex);
    const std::string abandoned =
        stem + "." + std::string(hex, 32) + "." + std::to_string(DeadProcessId()) + ".1";
    ASSERT_LE(abandoned.size(), 255u);
    dir_.Write(abandoned, "");
    dir_.Write(name, "1!1:test-host");  // process 1 is alive and holds the lock
    application_.TimeOutAtCheck(2);     // after the first wait, as above
    EXPECT_EQ(1, manager_.Lock((dir_ / name).c_str()));
    EXPECT_FALSE(TempDir::Exists(dir_ / abandoned));
    EXPECT_EQ("1!1:test-host", TempDir::Read(dir_ / name));
}

// Runs this test binary again as a lock client; see LockFileChild.DISABLED_Run below.
int StartChild(const std::string& role, const std::string& directory) {
    static const std::string self = fs::read_symlink("/proc/self/exe").string();
    setenv("ZIRK_LOCK_CHILD", role.c_str(), 1);
    setenv("ZIRK_LOCK_DIR", directory.c_str(), 1);
    const char* argv[] = {self.c_str(), "--gtest_filter=LockFileChild.DISABLED_Run",
                          "--gtest_also_run_disabled_tests", nullptr};
    int pid = StartProcess(self.c_str(), argv);
    unsetenv("ZIRK_LOCK_CHILD");
    unsetenv("ZIRK_LOCK_DIR");
    return pid;
}

TEST_F(LockFile, ProcessesWaitForEachOther) {
    int child = StartChild("hold", dir_.Path());
    ASSERT_GT(child, 0);
    while (!TempDir::Exists(dir_ / "held")) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(0, manager_.Lock_Valid(lock_.c_str()));
    EXPECT_EQ(0, manager_.Lock(lock_.c_str()));
    EXPECT_TRUE(TempDir::Exists(dir_ / "released"));  // not before the child let go
    int code = -1;
    ASSERT_TRUE(WaitForProcess(child, &code));
    EXPECT_EQ(0, code);
}

TEST_F(LockFile, ProcessesExcludeEachOtherAndTakeOverOnce) {
    // Several processes contend for a lock left behind by a dead owner.
    WriteLock(std::to_string(DeadProcessId()) + "!1:test-host");
    std::vector<int> children;
    for (int i = 0; i < 4; i++) children.push_back(StartChild("contend", dir_.Path()));
    for (int child : children) {
        int code = -1;
        ASSERT_TRUE(WaitForProcess(child, &code));
        EXPECT_EQ(0, code);
    }
    EXPECT_FALSE(TempDir::Exists(lock_));
    EXPECT_EQ(std::string(40, 'x'), TempDir::Read(dir_ / "count"));
}

// What a forked contender reports through its exit code.
enum ContendResult {
    kContendOk = 0,
    kContendNotTaken = 10,      // + the code of Lock
    kContendTwoHolders = 20,    // another holder was inside the lock
    kContendLockLost = 21,      // the lock file no longer held the holder's record
    kContendNotReleased = 22,   // Lock_Delete failed
    kContendNotAbandoned = 23,  // the test could not leave its stale record behind
};

// A record whose process cannot exist (beyond any process id limit): a lock left by a dead owner.
constexpr const char* kAbandonedRecord = "2147483646!1:test-host";

// One contender: takes the lock `turns` times; in the lock it checks that nobody else is inside
// and that the lock file still holds its record; then it releases the lock, or on every other
// turn dies as far as the others can tell, leaving its lock with a dead owner's record.
int Contend(const std::string& dir, int contender, int turns) {
    TestApplication application;
    application.configuration.lock_interval = 1;
    application.TimeOutAfter(std::chrono::seconds(5));
    Win32FileManager manager(&application);
    const std::string lock = dir + "/resource.lock";
    const std::string inside = dir + "/inside";
    const std::string own = std::to_string(GetCurrentProcessId()) + "!" +
                            std::to_string(GetCurrentThreadId()) + ":test-host";
    for (int turn = 0; turn < turns; turn++) {
        const int code = manager.Lock(lock.c_str());
        if (code != 0) return kContendNotTaken + code;
        HANDLE marker = CreateFileA(inside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker == INVALID_HANDLE_VALUE) return kContendTwoHolders;
        CloseHandle(marker);
        std::this_thread::yield();
        if (TempDir::Read(lock) != own) return kContendLockLost;
        DeleteFileA(inside.c_str());
        if ((turn + contender) % 2 == 0) {
            const std::string record = dir + "/abandoned." + std::to_string(contender);
            std::ofstream(record, std::ios::binary) << kAbandonedRecord;
            if (!MoveFileExA(record.c_str(), lock.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                return kContendNotAbandoned;
            }
        } else if (!manager.Lock_Delete(lock.c_str())) {
            return kContendNotReleased;
        }
    }
    return kContendOk;
}

// Forked processes contend, round after round, for a lock whose owner died. However the
// take-overs interleave with each other and with holders releasing, no two processes hold the
// lock at once, no holder loses it, and a released lock never comes back (its owner's next Lock
// would find its own record and report a deadlock; at the end it would be left at the path).
TEST_F(LockFile, ContendedTakeOversNeverGiveTwoHoldersNorBringBackAReleasedLock) {
    constexpr int kRounds = 40;
    constexpr int kProcesses = 8;
    constexpr int kTurns = 4;
    for (int round = 0; round < kRounds; round++) {
        WriteLock(kAbandonedRecord);
        std::vector<int> children;
        for (int i = 0; i < kProcesses; i++) {
            const int contender = round * kProcesses + i;
            children.push_back(
                ForkProcess([&, contender] { return Contend(dir_.Path(), contender, kTurns); }));
            ASSERT_GT(children.back(), 0);
        }
        for (int child : children) {
            int code = -1;
            ASSERT_TRUE(WaitForProcess(child, &code));
            EXPECT_EQ(kContendOk, code) << "round " << round;
        }
        ASSERT_FALSE(HasFailure());
        // Released or abandoned: what is left is at most a dead owner's record, and no temporary.
        if (TempDir::Exists(lock_)) {
            EXPECT_EQ(kAbandonedRecord, TempDir::Read(lock_));
        }
        EXPECT_TRUE(OnlyLockLeft());
        ASSERT_FALSE(HasFailure()) << "round " << round;
    }
}

// The child side of the process tests, run only when they start it.
TEST(LockFileChild, DISABLED_Run) {
    const char* role = std::getenv("ZIRK_LOCK_CHILD");
    const char* directory = std::getenv("ZIRK_LOCK_DIR");
    if (role == nullptr || directory == nullptr) GTEST_SKIP() << "runs only as a child process";
    TestApplication application;
    Win32FileManager manager(&application);
    std::string dir = directory;
    std::string lock = dir + "/resource.lock";
    auto touch = [&](const char* name, const std::string& content = "") {
        std::ofstream(dir + "/" + name, std::ios::app) << content;
    };
    if (std::string(role) == "hold") {
        ASSERT_EQ(0, manager.Lock(lock.c_str()));
        touch("held");
        std::this_thread::sleep_for(milliseconds(300));
        touch("released");
        ASSERT_TRUE(manager.Lock_Delete(lock.c_str()));
        return;
    }
    for (int round = 0; round < 10; round++) {
        ASSERT_EQ(0, manager.Lock(lock.c_str())) << manager.Error().Text();
        // Inside the lock: no one else may be here.
        ASSERT_FALSE(TempDir::Exists(dir + "/inside"));
        touch("inside");
        touch("count", "x");
        std::this_thread::sleep_for(milliseconds(2));
        fs::remove(dir + "/inside");
        ASSERT_TRUE(manager.Lock_Delete(lock.c_str()));
    }
}

}  // namespace
