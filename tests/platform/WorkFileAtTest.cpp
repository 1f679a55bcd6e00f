// Work files for replacing a file whole: the mode each is made with, names that always fit, and
// which leftovers the next work file of a name removes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/Handle.h"
#include "platform/WinFile.h"
#include "platform/WorkFileAt.h"
#include "tests/support/TempDir.h"
#include "tests/support/WithoutTmpfile.h"

namespace {

namespace fs = std::filesystem;

int ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::set<std::string> Names(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Takes an open-file-description lock on the first byte, as a save under way holds it.
bool LockFirstByte(int fd) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

TEST(WorkFileAt, AWorkFileHasTheModeOfWhatItReplacesBeforeAnyByte) {
    mode_t mask = umask(0);
    umask(mask);
    const int usual = 0666 & ~static_cast<int>(mask);
    const std::string long_name(255, 'l');
    const struct {
        const char* what;
        std::string name;
        int before;        // the mode of a regular file there; -1: none
        const char* link;  // the name is a link to this; null: none
        bool owner_only;
        int mode;
    } cases[] = {
        {"a free name", "new", -1, nullptr, false, usual},
        {"a free name for a private key", "key", -1, nullptr, true, 0600},
        {"a file of the same owner", "group", 0640, nullptr, false, 0640},
        {"a file others may read", "shared", 0666, nullptr, false, 0666},
        {"a file, owner only asked for", "kept", 0644, nullptr, true, 0600},
        {"a link to a file", "link", -1, "target", false, 0600},
        {"a link that leads nowhere", "dangling", -1, "nowhere", false, usual},
        {"a name of 255 bytes", long_name, 0604, nullptr, false, 0604},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.before >= 0) {
            dir.Write(c.name, "old");
            chmod((dir / c.name).c_str(), static_cast<mode_t>(c.before));
        }
        if (c.link != nullptr) {
            if (std::string(c.link) == "target") dir.Write("target", "old");
            ASSERT_EQ(symlink(c.link, (dir / c.name).c_str()), 0);
        }
        int directory = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(directory, 0);
        std::string made;
        HANDLE handle = CreateWorkFileAt(directory, c.name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                         c.owner_only, &made);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        EXPECT_EQ(made.rfind(WorkFilePrefix(c.name.c_str()), 0), 0u);
        EXPECT_EQ(made.size(), WorkFilePrefix(c.name.c_str()).size() + 16);
        EXPECT_LE(made.size(), 255u);
        EXPECT_EQ(made[0], '.');
        EXPECT_EQ(ModeOf(dir / made), c.mode);
        // Locked: another description of the file cannot take the lock.
        int other = open((dir / made).c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_FALSE(LockFirstByte(other));
        close(other);
        CloseHandle(handle);
        close(directory);
    }
}

// Of the files named like work files of a name, the next work file removes those that no
// handle locks; a locked one, another user's, another name's, a directory and a name of
// another shape stay.
TEST(WorkFileAt, TheNextWorkFileRemovesTheLeftoversOfItsName) {
    TempDir dir;
    const std::string prefix = WorkFilePrefix("w.txt");
    const std::string left = prefix + "0123456789abcdef";
    const std::string also_left = prefix + "fedcba9876543210";
    const std::string live = prefix + "00000000000000aa";
    const std::string other_name = WorkFilePrefix("v.txt") + "0123456789abcdef";
    const std::string other_shape = prefix + "0123456789ABCDEF";
    const std::string directory_entry = prefix + "00000000000000bb";
    for (const std::string& name : {left, also_left, live, other_name, other_shape}) {
        dir.Write(name, "part of a save");
    }
    chmod((dir / also_left).c_str(), 0200);
    fs::create_directory(dir / directory_entry);
    int held = open((dir / live).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_TRUE(LockFirstByte(held));
    int directory = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string made;
    HANDLE handle = CreateWorkFileAt(directory, "w.txt", GENERIC_WRITE, false, &made);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Names(dir),
              (std::set<std::string>{live, other_name, other_shape, directory_entry, made}));
    // A second work file of the name leaves the first alone while it is open.
    std::string second;
    HANDLE again = CreateWorkFileAt(directory, "w.txt", GENERIC_WRITE, false, &second);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fs::exists(dir / made));
    CloseHandle(handle);
    CloseHandle(again);
    close(held);
    RemoveLeftoverWorkFilesAt(directory, "w.txt");
    EXPECT_EQ(Names(dir), (std::set<std::string>{other_name, other_shape, directory_entry}));
    close(directory);
}

// Where no unnamed file can be made, a work file has a name before it is locked. Two processes
// making work files for one name at one instant, round after round (each sweeping the other's
// leftovers as it begins), never lose one: each work file still has its name once made, and is
// renamed over the file.
TEST(WorkFileAt, TwoSavesOfOneNameAtOnceKeepTheirWorkFilesWithoutUnnamedFiles) {
    constexpr int kRounds = 1000;
    constexpr int kSavers = 2;
    constexpr int kNoFilter = 100;
    TempDir dir;
    dir.Write("w.txt", "old");
    auto* barrier = static_cast<pthread_barrier_t*>(mmap(nullptr, sizeof(pthread_barrier_t),
                                                         PROT_READ | PROT_WRITE,
                                                         MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(barrier, MAP_FAILED);
    pthread_barrierattr_t shared;
    pthread_barrierattr_init(&shared);
    pthread_barrierattr_setpshared(&shared, PTHREAD_PROCESS_SHARED);
    pthread_barrier_init(barrier, &shared, kSavers);
    pid_t savers[kSavers];
    for (pid_t& saver : savers) {
        saver = fork();
        ASSERT_GE(saver, 0);
        if (saver != 0) continue;
        bool filtered = DropUnnamedFiles(dir.Path().c_str());
        int directory = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int failures = 0;
        for (int round = 0; round < kRounds; round++) {
            pthread_barrier_wait(barrier);
            if (!filtered) continue;
            std::string made;
            HANDLE handle = CreateWorkFileAt(directory, "w.txt", GENERIC_WRITE, false, &made);
            if (handle == INVALID_HANDLE_VALUE) {
                failures++;
                continue;
            }
            struct stat held;
            struct stat named;
            int fd = platform_internal::DescriptorFromHandle(handle);
            if (fstat(fd, &held) != 0 || fstatat(directory, made.c_str(), &named, 0) != 0 ||
                held.st_ino != named.st_ino || write(fd, "new", 3) != 3 ||
                renameat(directory, made.c_str(), directory, "w.txt") != 0) {
                failures++;
            }
            CloseHandle(handle);
        }
        _exit(filtered ? std::min(failures, 99) : kNoFilter);
    }
    for (pid_t saver : savers) {
        int status = 0;
        ASSERT_EQ(waitpid(saver, &status, 0), saver);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == kNoFilter) {
            GTEST_SKIP() << "unnamed files cannot be taken away here (no seccomp filter)";
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << "work files lost";
    }
    pthread_barrier_destroy(barrier);
    munmap(barrier, sizeof(pthread_barrier_t));
    EXPECT_EQ(TempDir::Read(dir / "w.txt"), "new");
    EXPECT_EQ(Names(dir), std::set<std::string>{"w.txt"});
}

}  // namespace
