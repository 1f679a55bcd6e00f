// End to end: how zkc1, zkasm, zkc, zkprof and zkcov leave their -o output, for every kind of
// name (a new name, an existing 0640 file, a character device, a FIFO with a reader, a symbolic
// link, a full file system), after a run that succeeds and after one that fails: the bytes, the
// file type, the mode, the messages and every name left in the directories. And zkc1 ended by
// a signal in the middle of a large compilation.
//
// The full file system is a small tmpfs in a mount namespace of the test's own where the
// system permits one, else a file size limit on the program (then writes fail with "File too
// large"). The device is the null device made with mknod in the scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/frontend/ProgramOutputFixture.h"
#include "tests/support/DirectoryState.h"
#include "tests/support/ProcessWait.h"
#include "tests/support/ScratchDevice.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Bytes of the small file system; the large inputs give outputs well above it.
constexpr int kFullSize = 64 * 1024;

enum class Target { kNew, kExisting, kDevice, kFifo, kLink, kFull };
const char* const kTargetNames[] = {"new name", "existing 0640 file", "character device",
                                    "FIFO",     "symbolic link",      "full file system"};

class ProgramOutputTest : public ProgramOutputBase, public testing::WithParamInterface<Program> {};

// Reads a FIFO on a thread of its own until told to stop, without blocking its writer's open.
class FifoReader {
   public:
    explicit FifoReader(const std::string& path)
        : descriptor_(open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { Read(); }) {}
    ~FifoReader() { Stop(); }
    // Reads what is left after the writer ended and returns all that was read.
    std::string Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (descriptor_ >= 0) close(descriptor_);
        descriptor_ = -1;
        return text_;
    }

   private:
    void Read() {
        char block[4096];
        for (;;) {
            ssize_t got = read(descriptor_, block, sizeof block);
            if (got > 0) {
                text_.append(block, static_cast<size_t>(got));
            } else if (stop_) {
                return;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    int descriptor_;
    std::atomic<bool> stop_{false};
    std::string text_;
    std::thread thread_;
};

TEST_P(ProgramOutputTest, EveryKindOfOutputName) {
    const Program& program = GetParam();
    // The bytes of a successful run, from the run into a new name.
    std::string expected;
    const mode_t new_mode = 0666 & ~CurrentUmask();
    bool device = MakeScratchDevice(dir_ / "device", ScratchDevice::kNull);
    fs::remove(dir_ / "device");
    // The small tmpfs on full/ where the system permits one.
    ScratchMount tmpfs(dir_ / "full", kFullSize);
    bool full = tmpfs.Mounted();
    for (Target target : {Target::kNew, Target::kExisting, Target::kDevice, Target::kFifo,
                          Target::kLink, Target::kFull}) {
        for (bool succeed : {true, false}) {
            SCOPED_TRACE(std::string(kTargetNames[static_cast<int>(target)]) +
                         (succeed ? ", success" : ", failure"));
            if (target == Target::kDevice && !device) continue;
            std::string name = target == Target::kFull ? "full/out" : "out";
            std::string file = target == Target::kLink ? "target" : name;  // what takes bytes
            if (target == Target::kExisting || target == Target::kLink || target == Target::kFull) {
                dir_.Write(file, "old text");
                chmod((dir_ / file).c_str(), 0640);
            }
            if (target == Target::kLink) fs::create_symlink("target", dir_ / "out");
            if (target == Target::kDevice) {
                ASSERT_TRUE(MakeScratchDevice(dir_ / "out", ScratchDevice::kNull));
            }
            if (target == Target::kFifo) {
                ASSERT_EQ(mkfifo((dir_ / "out").c_str(), 0600), 0);
            }
            std::vector<std::string> before = DirectoryNames(dir_.Path());
            std::vector<std::string> full_before = DirectoryNames(dir_ / "full");
            FifoReader* reader = target == Target::kFifo ? new FifoReader(dir_ / "out") : nullptr;
            // On the full file system, the failing run is the one whose output does not fit.
            const std::vector<std::string>& arguments = succeed                   ? program.success
                                                        : target == Target::kFull ? program.large
                                                                                  : program.failure;
            RunOptions options;
            options.file_size = target == Target::kFull && !full ? kFullSize : 0;
            Outcome outcome = Run(program, With(arguments, name), options);
            std::string received = reader != nullptr ? reader->Stop() : "";
            delete reader;

            EXPECT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
            EXPECT_EQ(WEXITSTATUS(outcome.status), succeed ? 0 : 1) << outcome.err;
            EXPECT_EQ(outcome.out, "");
            if (succeed) {
                EXPECT_EQ(outcome.err, "");
            } else if (target != Target::kFull) {
                EXPECT_EQ(outcome.err, program.failure_message);
            } else {
                // The program that writes the output names it; zkc's zkc1 may meet a size limit
                // first, on its own temporary file.
                std::string reason = std::strerror(full ? ENOSPC : EFBIG);
                std::string writer = program.name == std::string("zkc") ? "zkasm" : program.name;
                std::string message = writer + ": Unable to write 'full/out': " + reason + "\n";
                if (full || program.name != std::string("zkc")) {
                    EXPECT_EQ(outcome.err, message);
                } else {
                    EXPECT_NE(outcome.err.find(reason), std::string::npos) << outcome.err;
                }
            }
            // No name came or went, but a new output.
            std::vector<std::string> after = DirectoryNames(dir_.Path());
            if (target == Target::kNew && succeed) before.insert(before.begin(), "out");
            std::sort(before.begin(), before.end());
            EXPECT_EQ(after, before);
            EXPECT_EQ(DirectoryNames(dir_ / "full"), full_before);
            EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});

            struct stat status = LinkStatus(dir_ / file);
            switch (target) {
                case Target::kNew:
                    if (succeed) {
                        expected = TempDir::Read(dir_ / "out");
                        EXPECT_FALSE(expected.empty());
                        EXPECT_TRUE(S_ISREG(status.st_mode));
                        EXPECT_EQ(status.st_mode & 07777, new_mode);
                    }
                    break;
                case Target::kExisting:
                case Target::kLink:
                case Target::kFull:
                    EXPECT_TRUE(S_ISREG(status.st_mode));
                    EXPECT_EQ(status.st_mode & 07777, 0640u);
                    EXPECT_EQ(TempDir::Read(dir_ / file), succeed ? expected : "old text");
                    if (target == Target::kLink) {
                        EXPECT_TRUE(S_ISLNK(LinkStatus(dir_ / "out").st_mode));
                    }
                    break;
                case Target::kDevice:
                    EXPECT_TRUE(S_ISCHR(status.st_mode));
                    break;
                case Target::kFifo:
                    EXPECT_TRUE(S_ISFIFO(status.st_mode));
                    if (succeed) {
                        EXPECT_EQ(received, expected);
                    }
                    break;
            }
            fs::remove(dir_ / "out");
            fs::remove(dir_ / "target");
            fs::remove(dir_ / "full/out");
        }
    }
    if (!device) GTEST_SKIP() << "mknod is not permitted here; the device cases did not run";
}

// Only a regular file is ever an output that is an input: a device that is both (as /dev/null)
// loses nothing, and the run goes on as for any empty input (zkprof and zkcov find nothing in
// an empty log).
TEST_P(ProgramOutputTest, ADeviceThatIsInputAndOutputIsNotTheSameFile) {
    const Program& program = GetParam();
    if (!MakeScratchDevice(dir_ / "device", ScratchDevice::kNull)) {
        GTEST_SKIP() << "mknod is not permitted here";
    }
    std::string name = program.name;
    bool report = name == "zkprof" || name == "zkcov";
    std::vector<std::string> before = DirectoryNames(dir_.Path());
    Outcome outcome = Run(program, {"-o", "device", "device"});
    EXPECT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
    EXPECT_EQ(WEXITSTATUS(outcome.status), report ? 1 : 0);
    EXPECT_EQ(outcome.err, report ? name + ": Nothing to output\n" : "");
    EXPECT_TRUE(S_ISCHR(LinkStatus(dir_ / "device").st_mode));
    EXPECT_EQ(DirectoryNames(dir_.Path()), before);
    EXPECT_EQ(DirectoryNames(dir_ / "tmp"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramOutputTest, testing::ValuesIn(kPrograms),
                         ProgramTestName);

// A signal in the middle of a large compilation ends zkc1 by that signal and leaves the old
// output as it was, or no output, and nothing else.
using Zkc1Signal = ProgramOutputBase;

TEST_F(Zkc1Signal, EndsTheRunWithoutPartialOutput) {
    // Large enough that zkc1 is still writing when the signal comes.
    std::string source;
    std::string line;
    for (int i = 0; i < 200; ++i) line += "text <ZkEVAL EXPR=\"{a" + std::to_string(i) + "+1}\">";
    for (int i = 0; i < 3000; ++i) source += line + "\n";
    dir_.Write("huge.zk", source);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        for (bool existed : {false, true}) {
            SCOPED_TRACE(std::to_string(signal_number) + (existed ? " existing" : " new"));
            if (existed) {
                dir_.Write("out.zka", "old text");
                chmod((dir_ / "out.zka").c_str(), 0640);
            }
            std::vector<std::string> before = DirectoryNames(dir_.Path());
            Started started = Start(kPrograms[0], {"-o", "out.zka", "huge.zk"});
            // Wait until the output has bytes in it: the file made beside out.zka.
            EXPECT_TRUE(WaitWhileWorking({started.pid}, [&] {
                for (const std::string& name : DirectoryNames(dir_.Path())) {
                    std::error_code gone;  // the program may rename the file meanwhile
                    if (name.rfind(".out.zka.", 0) == 0 && fs::file_size(dir_ / name, gone) > 0 &&
                        !gone) {
                        return true;
                    }
                }
                return false;
            }));
            kill(started.pid, signal_number);
            int status = Finish(started).status;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
            EXPECT_EQ(DirectoryNames(dir_.Path()), before);
            if (existed) {
                EXPECT_EQ(TempDir::Read(dir_ / "out.zka"), "old text");
                EXPECT_EQ(LinkStatus(dir_ / "out.zka").st_mode & 07777, 0640u);
            }
        }
    }
}

}  // namespace
