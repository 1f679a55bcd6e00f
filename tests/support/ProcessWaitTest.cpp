// Reading the status of processes that end while they are read: such a process counts as gone,
// and nothing throws.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/ProcessWait.h"
#include "tests/support/TempDir.h"

namespace {

// A child that waits until it is ended.
pid_t WaitingChild() {
    pid_t child = fork();
    if (child == 0) {
        for (;;) pause();
    }
    return child;
}

// The status file of a process that ended and was reaped after the file was opened: the read
// fails (ESRCH), and the text is empty.
TEST(ProcessWait, AStatusOpenedBeforeItsProcessEndedReadsAsGone) {
    pid_t child = WaitingChild();
    ASSERT_GT(child, 0);
    int fd = open(("/proc/" + std::to_string(child) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_GE(fd, 0);
    char byte;
    errno = 0;
    EXPECT_EQ(read(fd, &byte, 1), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
    EXPECT_EQ(ReadWhole(fd), "");
    close(fd);
}

// A status that opens but fails to read (here a directory in its place: EISDIR) is no status.
TEST(ProcessWait, AStatusThatFailsToReadIsNone) {
    TempDir scratch;
    std::filesystem::create_directories(scratch / "gone/stat");
    EXPECT_EQ(ProcessStat(".." + scratch.Path() + "/gone"), "");
    EXPECT_EQ(ProcessStat(std::to_string(getpid())).rfind(std::to_string(getpid()) + " (", 0), 0u);
}

// Processes that end at once, each in a group of its own, reaped by another thread (joined also
// when a read throws) while the test reads their status and lists /proc, many rounds: each is seen
// to end, and no read throws.
TEST(ProcessWait, ProcessesEndingWhileReadAreGone) {
    constexpr int kRounds = 100;
    std::atomic<int> reaped{0};
    for (int round = 0; round < kRounds; ++round) {
        pid_t child = fork();
        if (child == 0) {
            setpgid(0, 0);
            _exit(0);
        }
        ASSERT_GT(child, 0);
        std::jthread reaper([&] {
            waitpid(child, nullptr, 0);
            reaped++;
        });
        EXPECT_TRUE(ProcessEndsSoon(child));
        if (round % 10 == 0) {
            EXPECT_TRUE(ProcessGroupEndsSoon(child));
        }
        reaper.join();
    }
    EXPECT_EQ(reaped, kRounds);
}

}  // namespace
