// ZKBFile through the test host at the edges of its storage: symbolic links that stay inside or
// lead out, the storage directories themselves, and links made by scripts.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "core/win32/Win32FileManager.h"
#include "tests/builtins/BuiltinFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOutsideData =
    "The specified path references a path outside the configured data directory";
constexpr const char* kNamesDirectory = "The specified path names the configured directory itself";
constexpr const char* kNamesLink = "The specified path names a symbolic link";

class FileSandbox : public BuiltinFixture {
   protected:
    FileSandbox() : BuiltinFixture(ZKB_FILE_LIBRARY) {}

    void SetUp() override {
        BuiltinFixture::SetUp();
        outside_.Write("secret.txt", "secret");
        fs::create_directory(outside_ / "odir");
        data_.Write("in.txt", "inside");
        fs::create_directory(data_ / "sub");
        data_.Write("sub/deep.txt", "deep");
        fs::create_symlink(outside_ / "secret.txt", data_ / "escape_file");
        fs::create_symlink(outside_.Path(), data_ / "escape_dir");
        fs::create_symlink(fs::relative(outside_ / "secret.txt", data_.Path()),
                           data_ / "escape_relative");
        // Up past the file system's root, then down to the outside directory.
        fs::create_symlink("../../../../../../../../../../../.." + outside_.Path(),
                           data_ / "sub/escape_up");
        fs::create_symlink("in.txt", data_ / "inside_file");
        fs::create_symlink(data_ / "in.txt", data_ / "inside_absolute");
        fs::create_symlink("sub", data_ / "inside_dir");
        fs::create_symlink("..", data_ / "sub/up");
        fs::create_symlink("loop", data_ / "loop");
    }

    std::string LastError() { return CallText("file_last_error", {}); }
    // The program's file manager, as the engine holds it.
    Win32FileManager* Files() { return static_cast<Win32FileManager*>(program_->GetFileManager()); }
    // The names in the data directory.
    std::set<std::string> DataNames() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(data_.Path())) {
            names.insert(entry.path().filename());
        }
        return names;
    }

    // file_read's result and data, or "!" + the last error.
    std::string Read(const std::string& path) {
        Variable* data = Value("unchanged");
        int result = CallInteger("file_read", {Value(path), Value("data"), data});
        if (result < 0) return "!" + LastError();
        return Text(data);
    }

    TempDir outside_;
};

TEST_F(FileSandbox, ReadsFollowOnlyLinksThatStayInside) {
    const struct {
        const char* path;
        std::string result;
    } cases[] = {
        {"inside_file", "inside"},
        {"inside_absolute", "inside"},
        {"inside_dir/deep.txt", "deep"},
        {"sub/up/in.txt", "inside"},
        {"sub/up/sub/up/inside_dir/deep.txt", "deep"},
        {"escape_file", std::string("!") + kOutsideData},
        {"escape_relative", std::string("!") + kOutsideData},
        {"escape_dir/secret.txt", std::string("!") + kOutsideData},
        {"sub/escape_up/secret.txt", std::string("!") + kOutsideData},
        {"inside_dir/../escape_dir/secret.txt", std::string("!") + kOutsideData},
        {"loop", "!Too many levels of symbolic links"},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(c.path), c.result) << c.path;
    for (const char* path : {"escape_file", "escape_dir/secret.txt"}) {
        EXPECT_EQ(CallInteger("fexists", {Value(path)}), 0) << path;
        EXPECT_EQ(CallInteger("fsize", {Value(path)}), 0) << path;
        EXPECT_EQ(LastError(), kOutsideData) << path;
        Variable* data = Value("");
        EXPECT_EQ(
            CallInteger("file_read_bytes", {Value(path), Value("data"), Value(0), Value(3), data}),
            -1)
            << path;
        EXPECT_EQ(CallText("fmode", {Value(path)}), "0") << path;
    }
    EXPECT_EQ(CallInteger("fsize", {Value("inside_file")}), 6);
}

TEST_F(FileSandbox, WritesNeverReachThroughALinkThatLeadsOut) {
    EXPECT_EQ(CallInteger("file_overwrite", {Value("escape_file"), Value(""), Value("x")}), -1);
    EXPECT_EQ(CallInteger("file_append", {Value("escape_relative"), Value(""), Value("x")}), -1);
    EXPECT_EQ(CallInteger("file_create", {Value("escape_dir/new.txt"), Value(""), Value("x")}), -1);
    EXPECT_EQ(CallInteger("fcopy", {Value("in.txt"), Value("escape_file")}), 0);
    EXPECT_EQ(CallInteger("fcopy", {Value("escape_file"), Value("copy.txt")}), 0);
    EXPECT_EQ(CallInteger("fmkdir", {Value("escape_dir/made")}), 0);
    EXPECT_EQ(CallInteger("fchmod", {Value("escape_file"), Value("0444")}), 0);
    EXPECT_EQ(CallInteger("frename", {Value("escape_dir/secret.txt"), Value("stolen")}), 0);
    EXPECT_EQ(CallInteger("frename", {Value("in.txt"), Value("escape_dir/planted")}), 0);
    EXPECT_EQ(CallInteger("fdelete", {Value("escape_dir/secret.txt")}), 0);
    EXPECT_EQ(LastError(), kOutsideData);
    EXPECT_EQ(TempDir::Read(outside_ / "secret.txt"), "secret");
    EXPECT_EQ(fs::status(outside_ / "secret.txt").permissions() & fs::perms::owner_write,
              fs::perms::owner_write);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside_.Path())) {
        names.insert(entry.path().filename());
    }
    EXPECT_EQ(names, (std::set<std::string>{"odir", "secret.txt"}));
    EXPECT_FALSE(TempDir::Exists(data_ / "copy.txt"));
    EXPECT_FALSE(TempDir::Exists(data_ / "stolen"));
    // Writes through a link that stays inside reach its target.
    EXPECT_EQ(CallInteger("file_overwrite", {Value("inside_file"), Value(""), Value("new")}), 3);
    EXPECT_EQ(TempDir::Read(data_ / "in.txt"), "new");
}

TEST_F(FileSandbox, DeletesAndRenamesWorkOnTheLinkItself) {
    EXPECT_EQ(CallInteger("fdelete", {Value("escape_relative")}), 1);
    EXPECT_FALSE(TempDir::Exists(data_ / "escape_relative"));
    EXPECT_EQ(TempDir::Read(outside_ / "secret.txt"), "secret");
    EXPECT_EQ(CallInteger("frename", {Value("escape_file"), Value("sub/moved")}), 1);
    EXPECT_TRUE(fs::is_symlink(data_ / "sub/moved"));
    EXPECT_EQ(Read("sub/moved"), std::string("!") + kOutsideData);
    EXPECT_EQ(CallInteger("fdelete", {Value("inside_file")}), 1);
    EXPECT_EQ(TempDir::Read(data_ / "in.txt"), "inside");
}

TEST_F(FileSandbox, ListingsFollowOnlyLinksThatStayInside) {
    Variable* entries = Array({});
    // ".", "..", deep.txt, up and escape_up.
    EXPECT_EQ(CallInteger("dir", {Value("inside_dir"), Value("data"), entries}), 5);
    EXPECT_LT(CallInteger("dir", {Value("escape_dir"), Value("data"), entries}), 0);
    EXPECT_EQ(LastError(), kOutsideData);
    EXPECT_LT(CallInteger("dir", {Value("sub/escape_up"), Value("data"), entries}), 0);
}

TEST_F(FileSandbox, TheStorageDirectoriesCannotBeDeletedMovedOrReplaced) {
    fs::create_directory(data_ / "empty");
    fs::create_symlink(".", data_ / "here");
    const struct {
        const char* function;
        std::vector<std::string> arguments;
    } cases[] = {
        {"fdelete", {""}},          {"fdelete", {"."}},           {"fdelete", {"sub/.."}},
        {"sdelete", {"/"}},         {"sfrename", {".", "moved"}}, {"frename", {"", "moved"}},
        {"frename", {"empty", ""}}, {"fsrename", {"empty", "."}}, {"fcopy", {"in.txt", "."}},
    };
    for (const auto& c : cases) {
        std::vector<Variable*> arguments;
        for (const std::string& argument : c.arguments) arguments.push_back(Value(argument));
        OwnedVariable result = c.arguments.size() == 1
                                   ? Call(c.function, {arguments[0]})
                                   : Call(c.function, {arguments[0], arguments[1]});
        EXPECT_EQ(Text(result.get()), "0") << c.function << " " << c.arguments[0];
        EXPECT_EQ(LastError(), kNamesDirectory) << c.function << " " << c.arguments[0];
    }
    EXPECT_TRUE(fs::is_directory(data_.Path()));
    EXPECT_TRUE(fs::is_directory(scripts_.Path()));
    EXPECT_TRUE(fs::is_directory(data_ / "empty"));
    EXPECT_FALSE(TempDir::Exists(data_ / "moved"));
    // A link to a storage directory is no storage directory: it goes, the directory stays.
    EXPECT_EQ(CallInteger("fdelete", {Value("here")}), 1);
    EXPECT_FALSE(TempDir::Exists(data_ / "here"));
    EXPECT_EQ(CallInteger("frename", {Value("inside_dir/up"), Value("moved")}), 1);
    EXPECT_TRUE(fs::is_symlink(data_ / "moved"));
    EXPECT_TRUE(fs::is_directory(data_.Path()));
}

// Nothing waits: the size of a FIFO fails with a text, a lock on a directory fails at once.
TEST_F(FileSandbox, FifosAndDirectoriesFailAtOnce) {
    ASSERT_EQ(mkfifo((data_ / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(CallInteger("fsize", {Value("fifo")}), 0);
    EXPECT_EQ(LastError(), "The specified path names a FIFO, socket or device");
    EXPECT_EQ(CallInteger("zirk_lockfile", {Value("sub"), Value("data")}), -1);
    EXPECT_EQ(LastError(), "Is a directory");
    // No temporary of the lock is left beside it.
    for (const auto& entry : fs::directory_iterator(data_.Path())) {
        EXPECT_NE(entry.path().filename().string().rfind("sub.", 0), 0u) << entry.path();
    }
}

TEST_F(FileSandbox, ScriptsMakeLinksThatLeadOnlyInside) {
    scripts_.Write("s.txt", "script");
    const struct {
        const char* function;
        const char* target;
        const char* link;
        int result;
        const char* error;
    } cases[] = {
        {"fsymlink", "in.txt", "made", 1, nullptr},
        {"fsymlink", "sub", "sub_link", 1, nullptr},
        {"fsymlink", "not_yet", "dangling", 1, nullptr},
        {"ssymlink", "s.txt", "s_link", 1, nullptr},
        {"fssymlink", "in.txt", "to_data", 1, nullptr},
        {"sfsymlink", "s.txt", "to_script", 1, nullptr},
        {"fsymlink", "in.txt", "made", 0, "File exists"},
        {"fsymlink", "../x", "out", 0, kOutsideData},
        {"fsymlink", "escape_file", "out", 0, kOutsideData},
        {"fsymlink", "escape_dir/secret.txt", "out", 0, kOutsideData},
        {"fsymlink", "in.txt", "escape_dir/planted", 0, kOutsideData},
        {"fsymlink", "in.txt", "", 0, kNamesDirectory},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallInteger(c.function, {Value(c.target), Value(c.link)}), c.result)
            << c.function << " " << c.target << " " << c.link;
        if (c.error) {
            EXPECT_EQ(LastError(), c.error) << c.function << " " << c.target << " " << c.link;
        }
    }
    EXPECT_FALSE(TempDir::Exists(data_ / "out"));
    EXPECT_FALSE(TempDir::Exists(outside_ / "planted"));
    EXPECT_EQ(Read("made"), "inside");
    EXPECT_EQ(Read("sub_link/deep.txt"), "deep");
    EXPECT_EQ(Read("to_script"), "script");
    EXPECT_EQ(CallText("file_read", {Value("to_data"), Value("script"), Value("")}), "6");
    // A moved link still leads where it did.
    EXPECT_EQ(CallInteger("frename", {Value("made"), Value("sub/moved")}), 1);
    EXPECT_EQ(Read("sub/moved"), "inside");
    // Creating a new file does not go through a link: the link is a name that exists already.
    EXPECT_EQ(CallInteger("file_create", {Value("dangling"), Value(""), Value("late")}), -1);
    EXPECT_FALSE(TempDir::Exists(data_ / "not_yet"));
    EXPECT_EQ(CallInteger("fdelete", {Value("sub_link")}), 1);
    EXPECT_TRUE(fs::is_directory(data_ / "sub"));
}

// A lock is named by its name itself: taking, judging and releasing all refuse a link there, so
// no lock is taken at a link's target and then never released. A plain name works, and so does
// the longest name a directory entry takes, although the lock's temporary name is longer.
TEST_F(FileSandbox, LocksRefuseALinkInTheLastPlace) {
    const std::set<std::string> before = DataNames();
    for (const std::string& name : {std::string("plain.lock"), std::string(255, 'k')}) {
        EXPECT_EQ(CallInteger("zirk_lockfile", {Value(name), Value("data")}), 1) << LastError();
        EXPECT_EQ(CallInteger("zirk_lockfile_valid", {Value(name), Value("data")}), 1);
        EXPECT_TRUE(TempDir::Exists(data_ / name));
        EXPECT_TRUE(Files()->Lock_Delete(FileManager::kLocationData, name.c_str()))
            << Files()->Error().Text();
        EXPECT_EQ(DataNames(), before);
    }
    EXPECT_EQ(CallInteger("fsymlink", {Value("target.lock"), Value("mylock")}), 1);
    for (const char* name : {"mylock", "inside_file", "inside_dir", "escape_file", "loop"}) {
        EXPECT_EQ(CallInteger("zirk_lockfile", {Value(name), Value("data")}), -1) << name;
        EXPECT_EQ(LastError(), kNamesLink) << name;
        EXPECT_EQ(CallInteger("zirk_lockfile_valid", {Value(name), Value("data")}), 0) << name;
        EXPECT_EQ(LastError(), kNamesLink) << name;
        EXPECT_FALSE(Files()->Lock_Delete(FileManager::kLocationData, name)) << name;
        EXPECT_STREQ(Files()->Error().Text(), kNamesLink) << name;
        EXPECT_TRUE(fs::is_symlink(data_ / name)) << name;
    }
    // Nothing was made at a target, and no temporary is left.
    std::set<std::string> expected = before;
    expected.insert("mylock");
    EXPECT_EQ(DataNames(), expected);
    EXPECT_EQ(TempDir::Read(data_ / "in.txt"), "inside");
}

// As mkdir(2): a link in the last place is a name that exists, even one that leads nowhere or
// out of the storage; nothing is made at its target. A free name is made.
TEST_F(FileSandbox, MakingADirectoryOnALinkFailsAsMkdirDoes) {
    EXPECT_EQ(CallInteger("fmkdir", {Value("made")}), 1) << LastError();
    EXPECT_TRUE(fs::is_directory(data_ / "made"));
    EXPECT_EQ(CallInteger("fmkdir", {Value("sub/made")}), 1) << LastError();
    EXPECT_TRUE(fs::is_directory(data_ / "sub/made"));
    EXPECT_EQ(CallInteger("fsymlink", {Value("not_yet"), Value("dangling")}), 1);
    EXPECT_EQ(CallInteger("fsymlink", {Value("sub/later"), Value("sub/dangling")}), 1);
    for (const char* name :
         {"dangling", "sub/dangling", "inside_dir", "inside_file", "escape_dir", "loop"}) {
        const std::string path = data_ / name;
        ASSERT_NE(mkdir(path.c_str(), 0777), 0) << name;
        const std::string expected = strerror(errno);
        EXPECT_EQ(CallInteger("fmkdir", {Value(name)}), 0) << name;
        EXPECT_EQ(LastError(), expected) << name;
        EXPECT_TRUE(fs::is_symlink(path)) << name;
    }
    EXPECT_FALSE(TempDir::Exists(data_ / "not_yet"));
    EXPECT_FALSE(TempDir::Exists(data_ / "sub/later"));
    EXPECT_TRUE(fs::is_empty(outside_ / "odir"));
}

// A mode change of a storage directory, or of a configured temporary directory inside it, by
// whatever name or link reaches it, is refused as deleting it is: made read-only, it would shut
// every script out. An ordinary subdirectory's mode changes.
TEST_F(FileSandbox, TheStorageDirectoriesModesCannotBeChanged) {
    fs::create_directory(data_ / "tmp");
    ASSERT_TRUE(Files()->SetTemporaryDirectory((data_ / "tmp").c_str()));
    fs::create_symlink(".", data_ / "here");
    fs::create_symlink("tmp", data_ / "tmp_link");
    const auto writable = [](const std::string& path) {
        return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    EXPECT_EQ(CallInteger("fchmod", {Value("sub"), Value("0555")}), 1) << LastError();
    EXPECT_FALSE(writable(data_ / "sub"));
    EXPECT_EQ(CallInteger("fchmod", {Value("inside_dir"), Value("0755")}), 1) << LastError();
    EXPECT_TRUE(writable(data_ / "sub"));
    const struct {
        const char* function;
        const char* path;
    } cases[] = {
        {"fchmod", ""},
        {"fchmod", "."},
        {"fchmod", "sub/.."},
        {"fchmod", "here"},
        {"fchmod", "inside_dir/up"},
        {"fchmod", "tmp"},
        {"fchmod", "tmp_link"},
        {"fchmod", "tmp/."},
        {"schmod", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallInteger(c.function, {Value(c.path), Value("0444")}), 0)
            << c.function << " " << c.path;
        EXPECT_EQ(LastError(), kNamesDirectory) << c.function << " " << c.path;
    }
    EXPECT_TRUE(writable(data_.Path()));
    EXPECT_TRUE(writable(data_ / "tmp"));
    EXPECT_TRUE(writable(scripts_.Path()));
    // A time cannot be set on a directory at all.
    EXPECT_EQ(CallInteger("file_set_time", {Value(""), Value("data"), Value(1000000000)}), 0);
    EXPECT_EQ(LastError(), "Is a directory");
    EXPECT_EQ(CallInteger("file_touch", {Value("tmp"), Value("data")}), -1);
    EXPECT_EQ(LastError(), "Is a directory");
}

}  // namespace
