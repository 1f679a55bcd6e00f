// The copy's lock against one let go between the refusal and the look at what refused it: the
// copy must take the lock then, never go on without one. The window is made certain by a fcntl
// of this program's own, in front of the C library's, that lets the holder go each time the
// copy's write lock is refused.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <functional>
#include <string>

#include "platform/CopyIntoFile.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TempDir.h"

namespace {

using FcntlFunction = int (*)(int, int, ...);

pid_t watched_process = 0;
std::function<void()> on_refusal;
std::atomic<int> write_locks_taken{0};

}  // namespace

// Every fcntl of this program comes here first.
extern "C" int fcntl(int descriptor, int command, ...) {
    static const auto real = reinterpret_cast<FcntlFunction>(dlsym(RTLD_NEXT, "fcntl"));
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = real(descriptor, command, argument);
    if (command != F_OFD_SETLK || getpid() != watched_process) return result;
    const auto* lock = static_cast<const struct flock*>(argument);
    if (lock->l_type != F_WRLCK) return result;
    if (result == 0) {
        ++write_locks_taken;
    } else if (on_refusal) {
        const int error = errno;
        std::function<void()> release;
        release.swap(on_refusal);
        release();
        errno = error;
    }
    return result;
}

namespace {

TEST(CopyLockRace, ALockLetGoAfterTheRefusalIsTakenNotGoneWithout) {
    TempDir dir;
    dir.Write("from", "new text");
    dir.Write("to", "old text");
    LockHolder holder(dir / "to", F_RDLCK);
    ASSERT_TRUE(holder.Held());
    watched_process = getpid();
    on_refusal = [&holder] { holder.Release(); };
    int source = open((dir / "from").c_str(), O_RDONLY | O_CLOEXEC);
    int target = open((dir / "to").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(source, 0);
    ASSERT_GE(target, 0);
    std::string error;
    CopyIntoFile(source, target, {}, &error);
    close(source);
    close(target);
    watched_process = 0;
    EXPECT_EQ(error, "");
    EXPECT_FALSE(on_refusal) << "the copy's lock was never refused";
    EXPECT_EQ(write_locks_taken, 1) << "the copy went on without its lock";
    EXPECT_EQ(TempDir::Read(dir / "to"), "new text");
}

}  // namespace
