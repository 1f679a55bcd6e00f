// ZKBFile through the test host: the path families and their directories, the location keyword,
// reading and writing, listings, lock files and the last error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "tests/builtins/BuiltinFixture.h"
#include "tests/builtins/support/FileSizeLimit.h"
#include "tests/builtins/support/HostFileModes.h"
#include "tests/builtins/support/ModePoller.h"
#include "tests/support/LockHolder.h"

namespace {

namespace fs = std::filesystem;

class FileLibrary : public BuiltinFixture {
   protected:
    FileLibrary() : BuiltinFixture(ZKB_FILE_LIBRARY) {}

    std::string LastError() { return CallText("file_last_error", {}); }
};

// The saves of file_overwrite, under our host and under a plain one.
class FileLibrarySave : public FileLibrary, public testing::WithParamInterface<HostFileModes> {
   protected:
    // A plain host's work files are plain temporary files, w.txt.N.
    bool Plain() const { return GetParam() != HostFileModes::kOurs; }
    // Saves over a file are refused (ModedSavesRefused).
    bool Refused() const { return ModedSavesRefused(GetParam()); }

    HostFileModesScope modes_{GetParam()};
};
INSTANTIATE_FOR_EVERY_HOST(FileLibrarySave);

TEST_F(FileLibrary, PathFamiliesWorkInTheirOwnDirectories) {
    data_.Write("d.txt", "data!");
    scripts_.Write("s.txt", "script");
    fs::create_directory(data_ / "sub");
    const struct {
        const char* function;
        std::vector<std::string> arguments;
        std::string result;
    } cases[] = {
        {"fexists", {"d.txt"}, "1"},
        {"sexists", {"d.txt"}, "0"},
        {"sexists", {"s.txt"}, "1"},
        {"fsize", {"d.txt"}, "5"},
        {"ssize", {"s.txt"}, "6"},
        {"fsize", {"missing"}, "0"},
        {"fisdir", {"sub"}, "1"},
        {"fisdir", {"d.txt"}, "0"},
        {"sisdir", {"sub"}, "0"},
        {"fmkdir", {"made"}, "1"},
        {"smkdir", {"made"}, "1"},
        {"fmkdir", {"made"}, "0"},
        {"fcopy", {"d.txt", "c.txt"}, "1"},
        {"fscopy", {"d.txt", "from-data.txt"}, "1"},
        {"sfcopy", {"s.txt", "from-script.txt"}, "1"},
        {"frename", {"c.txt", "r.txt"}, "1"},
        {"frename", {"", "r.txt"}, "0"},
        {"frename", {"r.txt", ""}, "0"},
        {"sfrename", {"s.txt", "moved.txt"}, "1"},
        {"fdelete", {"made"}, "1"},
        {"fdelete", {"r.txt"}, "1"},
        {"sdelete", {"made"}, "1"},
        {"fdelete", {"missing"}, "0"},
        {"fexists", {"../outside"}, "0"},
    };
    for (const auto& c : cases) {
        OwnedVariable result =
            c.arguments.size() == 1
                ? Call(c.function, {Value(c.arguments[0])})
                : Call(c.function, {Value(c.arguments[0]), Value(c.arguments[1])});
        EXPECT_EQ(Text(result.get()), c.result) << c.function << " " << c.arguments[0];
    }
    EXPECT_EQ(TempDir::Read(scripts_ / "from-data.txt"), "data!");
    EXPECT_EQ(TempDir::Read(data_ / "moved.txt"), "script");
    EXPECT_EQ(TempDir::Read(data_ / "from-script.txt"), "script");
    EXPECT_FALSE(TempDir::Exists(scripts_ / "s.txt"));
    EXPECT_FALSE(TempDir::Exists(data_ / "r.txt"));
    EXPECT_FALSE(TempDir::Exists(data_ / "made"));
}

// The host's file layer keeps only the owner's write permission (a read-only flag) and reports
// 0666 or 0444 for files, which is enough to tell how a mode text was read.
TEST_F(FileLibrary, ModesAreReadWithAutomaticBaseAndWrittenAsOctalText) {
    data_.Write("m.txt", "x");
    const struct {
        const char* mode;
        int result;
        const char* text;  // fmode afterwards
    } cases[] = {{"0444", 1, "0444"},      {"0644", 1, "0666"},  {"292", 1, "0444"},
                 {"444", 1, "0666"},       {"0x124", 1, "0444"}, {"0600abc", 1, "0666"},
                 {"0123456789", 0, "0666"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CallInteger("fchmod", {Value("m.txt"), Value(c.mode)}), c.result) << c.mode;
        EXPECT_EQ(CallText("fmode", {Value("m.txt")}), c.text) << c.mode;
    }
    EXPECT_EQ(LastError(), "Invalid mode");
    OwnedVariable missing = Call("fmode", {Value("missing")});
    EXPECT_EQ(missing->Type(), Variable::kTypeInteger);
    EXPECT_EQ(missing->ValueInteger(), 0);
}

TEST_F(FileLibrary, LocationKeywordSelectsTheScriptDirectoryOnlyForScript) {
    data_.Write("f.txt", "in data");
    scripts_.Write("f.txt", "in scripts");
    const struct {
        const char* location;
        const char* text;
    } cases[] = {{"SCRIPT", "in scripts"},
                 {"script", "in scripts"},
                 {"scripts", "in data"},
                 {"data", "in data"},
                 {"", "in data"}};
    for (const auto& c : cases) {
        Variable* data = Value("");
        EXPECT_EQ(CallInteger("file_read", {Value("f.txt"), Value(c.location), data}),
                  static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(Text(data), c.text) << c.location;
    }
}

TEST_F(FileLibrary, ReadBytesTakesARangeBoundedByTheFile) {
    data_.Write("25.txt", "abcdefghijklmnopqrstuvwxy");
    const struct {
        int offset;
        int length;
        int result;
        const char* data;
    } cases[] = {{10, -1, 15, "klmnopqrstuvwxy"},
                 {0, 3, 3, "abc"},
                 {24, 10, 1, "y"},
                 {30, -1, 0, ""},
                 {30, 5, 0, ""},
                 {0, 0, 0, ""},
                 {1, 2147483647, 24, "bcdefghijklmnopqrstuvwxy"},
                 {-1, 5, -1, "unchanged"}};
    for (const auto& c : cases) {
        Variable* data = Value("unchanged");
        EXPECT_EQ(CallInteger("file_read_bytes", {Value("25.txt"), Value("data"), Value(c.offset),
                                                  Value(c.length), data}),
                  c.result)
            << c.offset << " " << c.length;
        EXPECT_EQ(Text(data), c.data) << c.offset << " " << c.length;
    }
    EXPECT_EQ(LastError(), "Invalid offset");
    EXPECT_EQ(program_->OpenFiles(), 0);
}

TEST_F(FileLibrary, CreateAppendAndOverwriteKeepToTheirOwnCases) {
    const struct {
        const char* function;
        const char* data;
        int result;
        const char* content;  // afterwards; null: the file does not exist
    } cases[] = {
        {"file_append", "x", -1, nullptr}, {"file_overwrite", "x", -1, nullptr},
        {"file_create", "", 0, ""},        {"file_create", "again", -1, ""},
        {"file_append", "abc", 3, "abc"},  {"file_append", "de", 2, "abcde"},
        {"file_overwrite", "Z", 1, "Z"},   {"file_overwrite", "", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallInteger(c.function, {Value("w.txt"), Value(""), Value(c.data)}), c.result)
            << c.function << " " << c.data;
        if (c.content) {
            EXPECT_EQ(TempDir::Read(data_ / "w.txt"), c.content) << c.function;
        } else {
            EXPECT_FALSE(TempDir::Exists(data_ / "w.txt")) << c.function;
        }
        if (c.result < 0) {
            EXPECT_NE(LastError(), "") << c.function;
        }
    }
    EXPECT_EQ(program_->OpenFiles(), 0);
}

// A write that fails for want of room (a file-size limit stands for a full disk): file_overwrite
// leaves the old content, file_create leaves the name free, each with the host's text.
TEST_P(FileLibrarySave, AWriteWithoutRoomLeavesTheOldContentOrNoFile) {
    const std::string data(64, 'n');
    const struct {
        const char* function;
        const char* before;  // null: no file
    } cases[] = {{"file_overwrite", "old content"}, {"file_create", nullptr}};
    for (const auto& c : cases) {
        if (c.before != nullptr) data_.Write("w.txt", c.before);
        std::string expected = c.before != nullptr && Refused() ? kNoModeText : "File too large";
        int answer = CallWithFileSizeLimit(data.size() / 2, [&] {
            bool failed = CallInteger(c.function, {Value("w.txt"), Value(""), Value(data)}) == -1;
            return failed && LastError() == expected ? 1 : 0;
        });
        EXPECT_EQ(answer, 1) << c.function;
        if (c.before != nullptr) {
            EXPECT_EQ(TempDir::Read(data_ / "w.txt"), c.before) << c.function;
        } else {
            EXPECT_FALSE(TempDir::Exists(data_ / "w.txt")) << c.function;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(data_.Path()), fs::directory_iterator()),
                  c.before != nullptr ? 1 : 0)
            << c.function << ": something was left";
        fs::remove(data_ / "w.txt");
    }
}

// fcopy onto an existing file writes it in place, but only once the whole new length is known to
// fit: a copy that does not (a file-size limit stands for a full disk) leaves the file as it was,
// whether it is longer than the old file, as long or shorter.
TEST_F(FileLibrary, ACopyWithoutRoomLeavesTheFileItWouldOverwrite) {
    const struct {
        const char* what;
        std::string source;
        std::string target;
        rlim_t limit;
        int result;
    } cases[] = {
        {"a longer file", std::string(4096, 'n'), "old content", 2048, 0},
        {"a shorter file, the old one past the limit", "new", std::string(4096, 'o'), 2048, 1},
        // The whole new length must fit, not only what it adds past the old end.
        {"2 MB over 3 MB under 1 MiB", std::string(2000000, 'n'), std::string(3000000, 'o'),
         1024 * 1024, 0},
        {"3 MB over 3 MB under 1 MiB", std::string(3000000, 'n'), std::string(3000000, 'o'),
         1024 * 1024, 0},
    };
    for (const auto& c : cases) {
        data_.Write("from.txt", c.source);
        data_.Write("to.txt", c.target);
        // A failed copy says why: 2 stands for 0 with "File too large".
        int answer = CallWithFileSizeLimit(c.limit, [&] {
            int copied = CallInteger("fcopy", {Value("from.txt"), Value("to.txt")});
            return copied == 0 && LastError() == "File too large" ? 2 : copied;
        });
        EXPECT_EQ(answer, c.result == 1 ? 1 : 2) << c.what;
        EXPECT_TRUE(TempDir::Read(data_ / "to.txt") == (c.result == 1 ? c.source : c.target))
            << c.what;
    }
}

// Two programs copying into one file at once, one by its name and one through a link, take
// turns: whenever a reader gets the file under a lock of its own, it holds the whole of one copy
// or the other, and so it does at the end.
TEST_F(FileLibrary, CopiesAtOnceIntoOneFileNeverMix) {
    const std::string first(300 * 1024, 'a');
    const std::string second(200 * 1024 + 7, 'b');
    data_.Write("first.txt", first);
    data_.Write("second.txt", second);
    data_.Write("to.txt", "old");
    ASSERT_EQ(symlink("to.txt", (data_ / "link.txt").c_str()), 0);
    const char* const sources[] = {"first.txt", "second.txt"};
    const char* const targets[] = {"to.txt", "link.txt"};
    EXPECT_EQ(
        MixedReadings(
            data_ / "to.txt", 30,
            [&](int copier, int) {
                return CallInteger("fcopy", {Value(sources[copier]), Value(targets[copier])}) == 1;
            },
            {"old", first, second}),
        0);
    std::string last = TempDir::Read(data_ / "to.txt");
    EXPECT_TRUE(last == first || last == second) << last.size() << " bytes";
    EXPECT_TRUE(fs::is_symlink(data_ / "link.txt"));
}

// Overwriting a file keeps its mode, and shows its new bytes to nobody its mode keeps out, not
// even while the save goes on: a thread watches the modes of every file meanwhile. Under a host
// that makes every new file with the usual mode the save goes into a directory of its own.
TEST_P(FileLibrarySave, OverwritingAFileShowsTheBytesToNobodyElseAndKeepsItsMode) {
    const struct {
        const char* name;  // saved through this name
        int mode;
        bool link;  // the name is a link to secret.txt
    } cases[] = {
        {"secret-link.txt", 0600, true},
        {"secret.txt", 0600, false},
        {"secret.txt", 0640, false},
        {"secret.txt", 0604, false},
    };
    const std::string data(4096, 's');
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.mode));
        data_.Write("secret.txt", "old");
        chmod((data_ / "secret.txt").c_str(), static_cast<mode_t>(c.mode));
        if (c.link) {
            ASSERT_EQ(symlink("secret.txt", (data_ / c.name).c_str()), 0);
        }
        ModePoller poller(data_.Path(), "secret");
        for (int i = 0; i < 50; i++) {
            int answer = CallInteger("file_overwrite", {Value(c.name), Value(""), Value(data)});
            if (Refused()) {
                ASSERT_EQ(answer, -1);
                ASSERT_EQ(LastError(), kNoModeText);
            } else {
                ASSERT_EQ(answer, 4096) << LastError();
            }
        }
        std::set<std::string> seen = poller.Stop();
        // What its mode lets others read anyway may be seen.
        if ((c.mode & 044) == 0) {
            EXPECT_EQ(seen, std::set<std::string>());
        }
        EXPECT_EQ(TempDir::Read(data_ / "secret.txt"), Refused() ? "old" : data);
        struct stat st;
        ASSERT_EQ(lstat((data_ / "secret.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(c.mode));
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(data_ / c.name));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(data_.Path()), fs::directory_iterator()),
                  c.link ? 2 : 1);
        for (const auto& entry : fs::directory_iterator(data_.Path())) fs::remove(entry.path());
    }
}

// A save killed on the way (here by the signal of a file-size limit) leaves its work file; the
// next save of the name removes it (where the host knows work files), however many saves were
// killed before, and never writes in place because of them. A save under way in another program
// keeps its work file (it holds its lock), and the work directories an earlier way of saving left
// beside the name are harmless.
TEST_P(FileLibrarySave, LeftoversOfKilledSavesNeverStopTheNextSave) {
    if (Refused()) GTEST_SKIP() << "a host that tells no permission bits refuses these saves";
    const std::string old(1000, 'o');
    const std::string data(4096, 'n');
    data_.Write("w.txt", old);
    for (int i = 0; i < 16; i++) {
        char directory[16];
        std::snprintf(directory, sizeof directory, "w.txt.%x", i);
        fs::create_directory(data_ / directory);
        data_.Write(std::string(directory) + "/new", std::string(2048, 'p'));
    }
    const std::string live = ".w.txt.zksave~0123456789abcdef";
    data_.Write(live, "a save under way");
    int held = open((data_ / live).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
    // A plain host's work files are plain temporary files, w.txt.N.
    auto leftovers = [&] {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(data_.Path())) {
            std::string name = entry.path().filename().string();
            if (Plain()) {
                count += name.rfind("w.txt.", 0) == 0 && entry.is_regular_file();
            } else {
                count += name.rfind(".w.txt.zksave~", 0) == 0 && name != live;
            }
        }
        return count;
    };
    size_t killed = 0;
    auto overwrite = [&] {
        return CallInteger("file_overwrite", {Value("w.txt"), Value(""), Value(data)});
    };
    const rlim_t limit = 2048;
    const struct {
        const char* what;
        int saves;
        bool killed;        // else the save fails, or has room
        rlim_t limit;       // 0: none
        const char* after;  // null: the new data
        size_t left;
    } steps[] = {
        {"saves killed on the way", 20, true, limit, old.c_str(), 1},
        {"a save without room", 1, false, limit, old.c_str(), 0},
        {"a save with room", 1, false, 0, nullptr, 0},
    };
    for (const auto& step : steps) {
        for (int i = 0; i < step.saves; i++) {
            SCOPED_TRACE(std::string(step.what) + " #" + std::to_string(i));
            if (step.killed) {
                EXPECT_EQ(CallKilledAtFileSizeLimit(step.limit, [&] { overwrite(); }), SIGXFSZ);
                killed++;
            } else if (step.limit != 0) {
                EXPECT_EQ(CallWithFileSizeLimit(step.limit,
                                                [&] {
                                                    return overwrite() == -1 &&
                                                                   LastError() == "File too large"
                                                               ? 1
                                                               : 0;
                                                }),
                          1);
            } else {
                EXPECT_EQ(overwrite(), 4096);
            }
            EXPECT_EQ(TempDir::Read(data_ / "w.txt"), step.after ? step.after : data);
            // A plain host removes no leftover: they stay, and never stop a save.
            EXPECT_EQ(leftovers(), Plain() ? killed : step.left);
        }
    }
    EXPECT_EQ(TempDir::Read(data_ / live), "a save under way");
    for (int i = 0; i < 16; i++) {
        char directory[16];
        std::snprintf(directory, sizeof directory, "w.txt.%x", i);
        EXPECT_EQ(TempDir::Read(data_ / (std::string(directory) + "/new")), std::string(2048, 'p'));
    }
    close(held);
}

// Where no work file can be made beside the file (a directory its owner may not write), a save
// is refused before the file is touched: it keeps its bytes, with room for the new ones or
// without (a 1 KiB file-size limit). The program's data lie where the user nobody can reach
// them, and the save runs as nobody.
TEST_P(FileLibrarySave, ASaveThatCanMakeNothingBesideTheFileLeavesItAsItWas) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to save as another user";
    constexpr uid_t kNobody = 65534;
    std::string why_not;
    std::unique_ptr<TempDir> reachable = TempDir::ForEveryUser(&why_not);
    if (!reachable) GTEST_SKIP() << why_not;
    const TempDir& dir = *reachable;
    host_.EndProgram(program_);
    program_ = host_.StartProgram(scripts_.Path(), dir.Path());
    const std::string old(1000, 'o');
    const std::string data(2000, 'n');
    chmod(dir.Path().c_str(), 0755);
    fs::create_directory(dir / "fixed");
    std::string file = dir.Write("fixed/w.txt", old);
    ASSERT_EQ(chown((dir / "fixed").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    chmod(file.c_str(), 0644);
    chmod((dir / "fixed").c_str(), 0555);
    const struct {
        const char* what;
        rlim_t limit;
    } cases[] = {{"under a 1 KiB file-size limit", 1024}, {"with room", RLIM_INFINITY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int answer = CallWithFileSizeLimit(c.limit, [&] {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) return 77;
            if (access(file.c_str(), R_OK | W_OK) != 0) return 2;  // nobody cannot reach it
            int result =
                CallInteger("file_overwrite", {Value("fixed/w.txt"), Value(""), Value(data)});
            return result == -1 && !LastError().empty() ? 1 : 0;
        });
        if (answer == 77) GTEST_SKIP() << "cannot act as user nobody here";
        EXPECT_EQ(answer, 1);
        EXPECT_EQ(TempDir::Read(file), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "fixed"), fs::directory_iterator()),
                  1);
    }
}

TEST_F(FileLibrary, FailuresKeepTheHostsText) {
    data_.Write("d.txt", "");
    EXPECT_EQ(CallInteger("fsymlink", {Value("d.txt"), Value("d.txt")}), 0);
    EXPECT_EQ(LastError(), "File exists");
    EXPECT_EQ(CallInteger("fexists", {Value("../outside")}), 0);
    EXPECT_EQ(LastError(),
              "The specified path references a path outside the configured data directory");
}

// Sizes beyond the 32-bit result fail instead of wrapping; the files are sparse.
TEST_F(FileLibrary, SizesThatDoNotFitTheResultFail) {
    const struct {
        std::uintmax_t size;
        int result;
    } cases[] = {{2147483647u, 2147483647}, {2147483648u, 0}, {3221225472u, 0}, {5368709120u, 0}};
    for (const auto& c : cases) {
        data_.Write("big", "");
        fs::resize_file(data_ / "big", c.size);
        scripts_.Write("big", "");
        fs::resize_file(scripts_ / "big", c.size);
        EXPECT_EQ(CallInteger("fsize", {Value("big")}), c.result) << c.size;
        EXPECT_EQ(CallInteger("ssize", {Value("big")}), c.result) << c.size;
        if (c.result == 0) {
            EXPECT_EQ(LastError(), "File too large") << c.size;
        }
    }
}

TEST_F(FileLibrary, ReadingADirectorySaysSo) {
    fs::create_directory(data_ / "folder");
    for (const char* function : {"file_read", "file_read_bytes"}) {
        Variable* data = Value("unchanged");
        int result = std::string(function) == "file_read"
                         ? CallInteger(function, {Value("folder"), Value("data"), data})
                         : CallInteger(function,
                                       {Value("folder"), Value("data"), Value(0), Value(-1), data});
        EXPECT_EQ(result, -1) << function;
        EXPECT_EQ(Text(data), "unchanged") << function;
        EXPECT_EQ(LastError(), "Is a directory") << function;
    }
    EXPECT_EQ(program_->OpenFiles(), 0);
}

TEST_F(FileLibrary, LastErrorSurvivesLaterSuccesses) {
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(CallInteger("fcopy", {Value("missing"), Value("copy")}), 0);
    std::string copy_error = LastError();
    EXPECT_NE(copy_error, "");
    data_.Write("there.txt", "12");
    EXPECT_EQ(CallInteger("fsize", {Value("there.txt")}), 2);
    EXPECT_EQ(LastError(), copy_error);
}

TEST_F(FileLibrary, DirStoresEntriesFromOneAndLeavesTheRest) {
    fs::create_directory(data_ / "listing");
    data_.Write("listing/only.txt", "");
    Variable* entries = Array({"1", "2", "3", "4", "5"});
    int count = CallInteger("dir", {Value("listing"), Value("data"), entries});
    ASSERT_EQ(count, 3);  // ".", ".." and the file
    std::set<std::string> names;
    for (int i = 1; i <= 3; i++) names.insert(Text(Element(entries, i)));
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "only.txt"}));
    EXPECT_EQ(Text(Element(entries, 4)), "4");
    EXPECT_EQ(Text(Element(entries, 5)), "5");
    EXPECT_LT(CallInteger("dir", {Value("nowhere"), Value("data"), entries}), 0);
    EXPECT_NE(LastError(), "");
}

TEST_F(FileLibrary, TimesTouchAndSetTime) {
    data_.Write("t.txt", "");
    EXPECT_EQ(CallInteger("file_set_time", {Value("t.txt"), Value("data"), Value(1700000000)}), 1);
    EXPECT_EQ(CallInteger("ftime", {Value("t.txt")}), 1700000000);
    EXPECT_EQ(CallInteger("ftime", {Value("missing")}), 0);
    EXPECT_EQ(CallInteger("file_set_time", {Value("missing"), Value("data"), Value(5)}), 0);
    EXPECT_EQ(CallInteger("file_touch", {Value("t.txt"), Value("data")}), 0);
    EXPECT_GT(CallInteger("ftime", {Value("t.txt")}), 1700000000);
    EXPECT_EQ(CallInteger("file_touch", {Value("no/such/dir"), Value("data")}), -1);
}

TEST_F(FileLibrary, LockFilesAndTheirValidity) {
    EXPECT_GT(CallInteger("zirk_lockfile", {Value("a.lock"), Value("data")}), 0);
    EXPECT_EQ(CallInteger("zirk_lockfile_valid", {Value("a.lock"), Value("data")}), 1);
    // A lock of this identity whose process is gone has expired.
    data_.Write("stale.lock", "999999999!1:testhost");
    EXPECT_EQ(CallInteger("zirk_lockfile_valid", {Value("stale.lock"), Value("data")}), 0);
    EXPECT_EQ(LastError(), "Lock has expired");
    EXPECT_EQ(CallInteger("zirk_lockfile_valid", {Value("none.lock"), Value("data")}), 0);
    EXPECT_NE(LastError(), "Lock has expired");
}

TEST_F(FileLibrary, AsyncSleepHandsItsArgumentsToTheEngine) {
    OwnedVariable result =
        Call("zirk_async_sleep", {Value(1234), Value("sem/file"), Value("Script")});
    EXPECT_TRUE(result->IsEmpty());
    ASSERT_EQ(program_->async_sleeps.size(), 1u);
    EXPECT_EQ(program_->async_sleeps[0].until, 1234);
    EXPECT_EQ(program_->async_sleeps[0].location, kHostLocationScript);
    EXPECT_EQ(program_->async_sleeps[0].path, "sem/file");
}

}  // namespace
