// ZKBFile through the test host at the edges of its storage: symbolic links that stay inside or
// lead out, the storage directories themselves, and links made by scripts.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "core/win32/Win32FileManager.h"
#include "tests/builtins/BuiltinFixture.h"

namespace {

namespace fs = std::filesystem;

// The exact last-error text for a path that leads outside the data directory, by name, by `..` or
// through a link; the tests compare it verbatim.
constexpr const char* kOutsideData =
    "The specified path references a path outside the configured data directory";
// The last-error text for a path that resolves to a storage directory itself, such as "", ".",
// "sub/.." or a link to one of them.
constexpr const char* kNamesDirectory = "The specified path names the configured directory itself";
// The last-error text for lock calls whose path ends in a symbolic link, whatever the link leads
// to.
constexpr const char* kNamesLink = "The specified path names a symbolic link";

// Each test starts with a data directory holding plain files, links that stay inside it and links
// that lead into a separate outside directory, so every call can be tried on both kinds.
class FileSandbox : public BuiltinFixture {
   protected:
    FileSandbox() : BuiltinFixture(ZKB_FILE_LIBRARY) {}

    // The base set-up runs first. Then outside_ gets a secret file and an empty directory, and
    // data_ gets files and every kind of link the tests name.
    void SetUp() override {
        BuiltinFixture::SetUp();
        outside_.Write("secret.txt", "secret");
        fs::create_directory(outside_ / "odir");
        data_.Write("in.txt", "inside");
        fs::create_directory(data_ / "sub");
        data_.Write("sub/deep.txt", "deep");
        // Absolute links out of the storage, one to a file and one to a directory.
        fs::create_symlink(outside_ / "secret.txt", data_ / "escape_file");
        fs::create_symlink(outside_.Path(), data_ / "escape_dir");
        // The same escape, written as a path relative to data_, so a check that looks only at
        // absolute targets would miss it.
        fs::create_symlink(fs::relative(outside_ / "secret.txt", data_.Path()),
                           data_ / "escape_relative");
        // Up past the file system's root, then down to the outside directory.
        fs::create_symlink("../../../../../../../../../../../.." + outside_.Path(),
                           data_ / "sub/escape_up");
        // Links that stay inside: `inside_file` and `inside_absolute` both name in.txt, and
        // `inside_dir` names sub. `sub/up` names data_ itself, so `sub/up/in.txt` is in.txt.
        // `loop` names itself, so resolving it fails with too many levels of links.
        fs::create_symlink("in.txt", data_ / "inside_file");
        fs::create_symlink(data_ / "in.txt", data_ / "inside_absolute");
        fs::create_symlink("sub", data_ / "inside_dir");
        fs::create_symlink("..", data_ / "sub/up");
        fs::create_symlink("loop", data_ / "loop");
    }

    // Reads the library's own last error, which later successes do not clear.
    std::string LastError() { return CallText("file_last_error", {}); }
    // The program's file manager, as the engine holds it.
    Win32FileManager* Files() { return static_cast<Win32FileManager*>(program_->GetFileManager()); }
    // The names in the data directory.
    std::set<std::string> DataNames() {
        // Only the top level of data_ is listed. That is enough to see a lock file or a temporary
        // left beside a name.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(data_.Path())) {
            names.insert(entry.path().filename());
        }
        return names;
    }

    // file_read's result and data, or "!" + the last error.
    std::string Read(const std::string& path) {
        // The variable is seeded with "unchanged". A negative result returns "!" plus the error
        // instead, so one string comparison covers success and failure alike.
        Variable* data = Value("unchanged");
        int result = CallInteger("file_read", {Value(path), Value("data"), data});
        if (result < 0) return "!" + LastError();
        return Text(data);
    }

    // A directory apart from data_ and scripts_, only reachable through the escaping links; tests
    // check that it keeps its contents and modes.
    TempDir outside_;
};

// A link is followed only when every step of the resolved path stays inside data_. A later step
// that leads out fails even after an inside link, as in `inside_dir/../escape_dir`.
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
    // Each path goes through file_read; the expected text is either the contents or "!" plus the
    // error.
    for (const auto& c : cases) EXPECT_EQ(Read(c.path), c.result) << c.path;
    // The other reading calls refuse the same escapes, each in its own way: fexists and fsize give
    // 0, file_read_bytes gives -1, and fmode gives the text "0".
    for (const char* path : {"escape_file", "escape_dir/secret.txt"}) {
        EXPECT_EQ(CallInteger("fexists", {Value(path)}), 0) << path;
        EXPECT_EQ(CallInteger("fsize", {Value(path)}), 0) << path;
        // Only the error after fsize is checked, since fsize is the call just before.
        EXPECT_EQ(LastError(), kOutsideData) << path;
        Variable* data = Value("");
        EXPECT_EQ(
            CallInteger("file_read_bytes", {Value(path), Value("data"), Value(0), Value(3), data}),
            -1)
            << path;
        // fmode reports a refused path as "0", not as an octal mode such as "0444".
        EXPECT_EQ(CallText("fmode", {Value(path)}), "0") << path;
    }
    // An inside link is followed: in.txt holds "inside", 6 bytes.
    EXPECT_EQ(CallInteger("fsize", {Value("inside_file")}), 6);
}

// Every write-like call is tried through an escape, and then the outside directory is checked byte
// for byte, for its write bit and for its list of names.
TEST_F(FileSandbox, WritesNeverReachThroughALinkThatLeadsOut) {
    EXPECT_EQ(CallInteger("file_overwrite", {Value("escape_file"), Value(""), Value("x")}), -1);
    EXPECT_EQ(CallInteger("file_append", {Value("escape_relative"), Value(""), Value("x")}), -1);
    EXPECT_EQ(CallInteger("file_create", {Value("escape_dir/new.txt"), Value(""), Value("x")}), -1);
    // fcopy is refused in both directions: onto an escaping link and from one.
    EXPECT_EQ(CallInteger("fcopy", {Value("in.txt"), Value("escape_file")}), 0);
    EXPECT_EQ(CallInteger("fcopy", {Value("escape_file"), Value("copy.txt")}), 0);
    EXPECT_EQ(CallInteger("fmkdir", {Value("escape_dir/made")}), 0);
    // Had this gone through, secret.txt would have lost its owner write bit; that bit is checked
    // below.
    EXPECT_EQ(CallInteger("fchmod", {Value("escape_file"), Value("0444")}), 0);
    EXPECT_EQ(CallInteger("frename", {Value("escape_dir/secret.txt"), Value("stolen")}), 0);
    EXPECT_EQ(CallInteger("frename", {Value("in.txt"), Value("escape_dir/planted")}), 0);
    EXPECT_EQ(CallInteger("fdelete", {Value("escape_dir/secret.txt")}), 0);
    // The error is that of the last call, fdelete, which is refused like the others.
    EXPECT_EQ(LastError(), kOutsideData);
    EXPECT_EQ(TempDir::Read(outside_ / "secret.txt"), "secret");
    EXPECT_EQ(fs::status(outside_ / "secret.txt").permissions() & fs::perms::owner_write,
              fs::perms::owner_write);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(outside_.Path())) {
        names.insert(entry.path().filename());
    }
    EXPECT_EQ(names, (std::set<std::string>{"odir", "secret.txt"}));
    // Neither the refused copy nor the refused rename left anything in data_.
    EXPECT_FALSE(TempDir::Exists(data_ / "copy.txt"));
    EXPECT_FALSE(TempDir::Exists(data_ / "stolen"));
    // Writes through a link that stays inside reach its target.
    EXPECT_EQ(CallInteger("file_overwrite", {Value("inside_file"), Value(""), Value("new")}), 3);
    // The inside link was followed, so in.txt itself now holds "new".
    EXPECT_EQ(TempDir::Read(data_ / "in.txt"), "new");
}

// fdelete and frename act on a link itself, even one that leads out, because neither touches the
// target.
TEST_F(FileSandbox, DeletesAndRenamesWorkOnTheLinkItself) {
    // Deleting the relative escape removes only the link; the outside file keeps "secret".
    EXPECT_EQ(CallInteger("fdelete", {Value("escape_relative")}), 1);
    EXPECT_FALSE(TempDir::Exists(data_ / "escape_relative"));
    EXPECT_EQ(TempDir::Read(outside_ / "secret.txt"), "secret");
    // The moved link keeps its target. Reading through it from its new place is still refused as
    // outside.
    EXPECT_EQ(CallInteger("frename", {Value("escape_file"), Value("sub/moved")}), 1);
    EXPECT_TRUE(fs::is_symlink(data_ / "sub/moved"));
    EXPECT_EQ(Read("sub/moved"), std::string("!") + kOutsideData);
    // Deleting an inside link leaves in.txt with its contents.
    EXPECT_EQ(CallInteger("fdelete", {Value("inside_file")}), 1);
    EXPECT_EQ(TempDir::Read(data_ / "in.txt"), "inside");
}

// dir follows inside_dir to sub but refuses links that lead out.
TEST_F(FileSandbox, ListingsFollowOnlyLinksThatStayInside) {
    Variable* entries = Array({});
    // ".", "..", deep.txt, up and escape_up.
    EXPECT_EQ(CallInteger("dir", {Value("inside_dir"), Value("data"), entries}), 5);
    // The escape is refused as a whole, with a negative count.
    EXPECT_LT(CallInteger("dir", {Value("escape_dir"), Value("data"), entries}), 0);
    EXPECT_EQ(LastError(), kOutsideData);
    // A relative escape that climbs past the root is refused as well; only the sign of the result
    // is checked here.
    EXPECT_LT(CallInteger("dir", {Value("sub/escape_up"), Value("data"), entries}), 0);
}

// Every spelling that resolves to a storage directory is refused with kNamesDirectory, whether the
// directory is the source or the destination.
TEST_F(FileSandbox, TheStorageDirectoriesCannotBeDeletedMovedOrReplaced) {
    fs::create_directory(data_ / "empty");
    // A link named "here" that leads to data_ itself; it is used after the table.
    fs::create_symlink(".", data_ / "here");
    const struct {
        const char* function;
        std::vector<std::string> arguments;
    } cases[] = {
        {"fdelete", {""}},          {"fdelete", {"."}},           {"fdelete", {"sub/.."}},
        {"sdelete", {"/"}},         {"sfrename", {".", "moved"}}, {"frename", {"", "moved"}},
        {"frename", {"empty", ""}}, {"fsrename", {"empty", "."}}, {"fcopy", {"in.txt", "."}},
    };
    // Each row has one or two arguments, and the call is built to match.
    for (const auto& c : cases) {
        std::vector<Variable*> arguments;
        for (const std::string& argument : c.arguments) arguments.push_back(Value(argument));
        OwnedVariable result = c.arguments.size() == 1
                                   ? Call(c.function, {arguments[0]})
                                   : Call(c.function, {arguments[0], arguments[1]});
        // The result is read as text, so an integer 0 and a text "0" both pass.
        EXPECT_EQ(Text(result.get()), "0") << c.function << " " << c.arguments[0];
        EXPECT_EQ(LastError(), kNamesDirectory) << c.function << " " << c.arguments[0];
    }
    // Both storage directories and the empty subdirectory are still in place, and nothing was
    // renamed to "moved".
    EXPECT_TRUE(fs::is_directory(data_.Path()));
    EXPECT_TRUE(fs::is_directory(scripts_.Path()));
    EXPECT_TRUE(fs::is_directory(data_ / "empty"));
    EXPECT_FALSE(TempDir::Exists(data_ / "moved"));
    // A link to a storage directory is no storage directory: it goes, the directory stays.
    EXPECT_EQ(CallInteger("fdelete", {Value("here")}), 1);
    EXPECT_FALSE(TempDir::Exists(data_ / "here"));
    // `inside_dir/up` is the link sub/up reached through inside_dir. Renaming it moves that link
    // to data_/moved, and data_ stays put.
    EXPECT_EQ(CallInteger("frename", {Value("inside_dir/up"), Value("moved")}), 1);
    EXPECT_TRUE(fs::is_symlink(data_ / "moved"));
    EXPECT_TRUE(fs::is_directory(data_.Path()));
}

// Nothing waits: the size of a FIFO fails with a text, a lock on a directory fails at once.
TEST_F(FileSandbox, FifosAndDirectoriesFailAtOnce) {
    // fsize on a FIFO gives 0 with its own text, without opening it for reading, which could wait
    // for a writer.
    ASSERT_EQ(mkfifo((data_ / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(CallInteger("fsize", {Value("fifo")}), 0);
    EXPECT_EQ(LastError(), "The specified path names a FIFO, socket or device");
    // Taking a lock on a directory gives -1 with "Is a directory".
    EXPECT_EQ(CallInteger("zirk_lockfile", {Value("sub"), Value("data")}), -1);
    EXPECT_EQ(LastError(), "Is a directory");
    // No temporary of the lock is left beside it.
    for (const auto& entry : fs::directory_iterator(data_.Path())) {
        // Any name that begins with "sub." is counted as a temporary left by that lock.
        EXPECT_NE(entry.path().filename().string().rfind("sub.", 0), 0u) << entry.path();
    }
}

// The first letter of a link call names the target's directory family and the second the link's.
// fssymlink makes a link in scripts_ to a data file, and sfsymlink makes a link in data_ to a
// script file. A dangling target inside is allowed; any target or link place that leads out is
// refused.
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
    // Each row's result is checked, and its error only where the row names one.
    for (const auto& c : cases) {
        EXPECT_EQ(CallInteger(c.function, {Value(c.target), Value(c.link)}), c.result)
            << c.function << " " << c.target << " " << c.link;
        if (c.error) {
            EXPECT_EQ(LastError(), c.error) << c.function << " " << c.target << " " << c.link;
        }
    }
    // The refused links left nothing: no "out" in data_ and no "planted" outside.
    EXPECT_FALSE(TempDir::Exists(data_ / "out"));
    EXPECT_FALSE(TempDir::Exists(outside_ / "planted"));
    EXPECT_EQ(Read("made"), "inside");
    EXPECT_EQ(Read("sub_link/deep.txt"), "deep");
    EXPECT_EQ(Read("to_script"), "script");
    // The link in scripts_ leads to data's in.txt, so reading it from the script family gives 6,
    // the length of "inside".
    EXPECT_EQ(CallText("file_read", {Value("to_data"), Value("script"), Value("")}), "6");
    // A moved link still leads where it did.
    EXPECT_EQ(CallInteger("frename", {Value("made"), Value("sub/moved")}), 1);
    EXPECT_EQ(Read("sub/moved"), "inside");
    // Creating a new file does not go through a link: the link is a name that exists already.
    EXPECT_EQ(CallInteger("file_create", {Value("dangling"), Value(""), Value("late")}), -1);
    EXPECT_FALSE(TempDir::Exists(data_ / "not_yet"));
    // Deleting a link to a directory removes only the link.
    EXPECT_EQ(CallInteger("fdelete", {Value("sub_link")}), 1);
    EXPECT_TRUE(fs::is_directory(data_ / "sub"));
}

// A lock is named by its name itself: taking, judging and releasing all refuse a link there, so
// no lock is taken at a link's target and then never released. A plain name works, and so does
// the longest name a directory entry takes, although the lock's temporary name is longer.
TEST_F(FileSandbox, LocksRefuseALinkInTheLastPlace) {
    // Snapshot of data_ before any lock, so each release can be shown to leave no lock file and no
    // temporary.
    const std::set<std::string> before = DataNames();
    // A 255-byte name, the longest one directory entry takes, must work as well as a short one.
    for (const std::string& name : {std::string("plain.lock"), std::string(255, 'k')}) {
        EXPECT_EQ(CallInteger("zirk_lockfile", {Value(name), Value("data")}), 1) << LastError();
        EXPECT_EQ(CallInteger("zirk_lockfile_valid", {Value(name), Value("data")}), 1);
        EXPECT_TRUE(TempDir::Exists(data_ / name));
        // The release goes through the file manager itself; afterwards the names must match the
        // snapshot.
        EXPECT_TRUE(Files()->Lock_Delete(FileManager::kLocationData, name.c_str()))
            << Files()->Error().Text();
        EXPECT_EQ(DataNames(), before);
    }
    // A dangling link made by a script, so the lock refusal covers links whose target does not
    // exist.
    EXPECT_EQ(CallInteger("fsymlink", {Value("target.lock"), Value("mylock")}), 1);
    // A dangling link, a link to a file, a link to a directory, a link that leads out and a
    // self-loop all give kNamesLink. For the last two, that differs from the errors other calls
    // report.
    for (const char* name : {"mylock", "inside_file", "inside_dir", "escape_file", "loop"}) {
        EXPECT_EQ(CallInteger("zirk_lockfile", {Value(name), Value("data")}), -1) << name;
        EXPECT_EQ(LastError(), kNamesLink) << name;
        EXPECT_EQ(CallInteger("zirk_lockfile_valid", {Value(name), Value("data")}), 0) << name;
        EXPECT_EQ(LastError(), kNamesLink) << name;
        EXPECT_FALSE(Files()->Lock_Delete(FileManager::kLocationData, name)) << name;
        EXPECT_STREQ(Files()->Error().Text(), kNamesLink) << name;
        // Each refused call leaves the link in place.
        EXPECT_TRUE(fs::is_symlink(data_ / name)) << name;
    }
    // Nothing was made at a target, and no temporary is left.
    std::set<std::string> expected = before;
    // Only the script's link was added; target.lock was never created.
    expected.insert("mylock");
    EXPECT_EQ(DataNames(), expected);
    EXPECT_EQ(TempDir::Read(data_ / "in.txt"), "inside");
}

// As mkdir(2): a link in the last place is a name that exists, even one that leads nowhere or
// out of the storage; nothing is made at its target. A free name is made.
TEST_F(FileSandbox, MakingADirectoryOnALinkFailsAsMkdirDoes) {
    // Free names are made, at the top level and in a subdirectory.
    EXPECT_EQ(CallInteger("fmkdir", {Value("made")}), 1) << LastError();
    EXPECT_TRUE(fs::is_directory(data_ / "made"));
    EXPECT_EQ(CallInteger("fmkdir", {Value("sub/made")}), 1) << LastError();
    EXPECT_TRUE(fs::is_directory(data_ / "sub/made"));
    // Two dangling links, one in data_ and one in sub, whose targets must not be created.
    EXPECT_EQ(CallInteger("fsymlink", {Value("not_yet"), Value("dangling")}), 1);
    EXPECT_EQ(CallInteger("fsymlink", {Value("sub/later"), Value("sub/dangling")}), 1);
    for (const char* name :
         {"dangling", "sub/dangling", "inside_dir", "inside_file", "escape_dir", "loop"}) {
        const std::string path = data_ / name;
        // mkdir(2) on the same path gives the reference errno. The test stops here if mkdir
        // succeeds, since there would then be nothing to compare.
        ASSERT_NE(mkdir(path.c_str(), 0777), 0) << name;
        const std::string expected = strerror(errno);
        EXPECT_EQ(CallInteger("fmkdir", {Value(name)}), 0) << name;
        EXPECT_EQ(LastError(), expected) << name;
        EXPECT_TRUE(fs::is_symlink(path)) << name;
    }
    // No dangling target was created, and nothing was made inside the outside directory through
    // escape_dir.
    EXPECT_FALSE(TempDir::Exists(data_ / "not_yet"));
    EXPECT_FALSE(TempDir::Exists(data_ / "sub/later"));
    EXPECT_TRUE(fs::is_empty(outside_ / "odir"));
}

// A mode change of a storage directory, or of a configured temporary directory inside it, by
// whatever name or link reaches it, is refused as deleting it is: made read-only, it would shut
// every script out. An ordinary subdirectory's mode changes.
TEST_F(FileSandbox, TheStorageDirectoriesModesCannotBeChanged) {
    // tmp is set as the file manager's temporary directory, so its mode is protected like a
    // storage directory's.
    fs::create_directory(data_ / "tmp");
    ASSERT_TRUE(Files()->SetTemporaryDirectory((data_ / "tmp").c_str()));
    fs::create_symlink(".", data_ / "here");
    fs::create_symlink("tmp", data_ / "tmp_link");
    // An absolute spelling of data_, with a doubled slash and "sub/./..". The refusal must come
    // from the resolved directory, not from how the path is written.
    fs::create_symlink(data_.Path() + "//sub/./..", data_ / "here_absolute");
    // Looks only at the owner write bit, the bit a mode of 0444 or 0555 clears.
    const auto writable = [](const std::string& path) {
        return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    // An ordinary directory's mode changes, and so does its mode through the inside link
    // inside_dir. The second call makes sub writable again.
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
        {"fchmod", "here_absolute"},
        {"fchmod", "sub\\.."},
        {"fchmod", "inside_dir/up"},
        {"fchmod", "tmp"},
        {"fchmod", "tmp_link"},
        {"fchmod", "tmp/."},
        {"schmod", ""},
    };
    // Each spelling gets "0444" and must return 0 with kNamesDirectory. The backslash form and the
    // scripts root under schmod are refused alike.
    for (const auto& c : cases) {
        EXPECT_EQ(CallInteger(c.function, {Value(c.path), Value("0444")}), 0)
            << c.function << " " << c.path;
        EXPECT_EQ(LastError(), kNamesDirectory) << c.function << " " << c.path;
    }
    // data_, tmp and scripts_ all keep their owner write bit.
    EXPECT_TRUE(writable(data_.Path()));
    EXPECT_TRUE(writable(data_ / "tmp"));
    EXPECT_TRUE(writable(scripts_.Path()));
    // A time cannot be set on a directory at all.
    EXPECT_EQ(CallInteger("file_set_time", {Value(""), Value("data"), Value(1000000000)}), 0);
    EXPECT_EQ(LastError(), "Is a directory");
    EXPECT_EQ(CallInteger("file_touch", {Value("tmp"), Value("data")}), -1);
    EXPECT_EQ(LastError(), "Is a directory");
}

// What each row does with a symbolic link in the last place of its path: follows it to what it
// names, acts on the link itself, or refuses it; first for a link to a file holding "old", then
// for a link that leads nowhere. Each row works on a link and a target of its own.
TEST_F(FileSandbox, EachRowTreatsALinkInTheLastPlaceOneWay) {
    // Reference texts from strerror, so the expectations follow the platform's wording.
    const std::string no_such = strerror(ENOENT);
    const std::string exists = strerror(EEXIST);
    // What is at the link's name after the call.
    enum class At { kLink, kNothing, kFile };
    // The target after the call: its contents, "-" when it does not exist.
    struct Outcome {
        // What the call returned, as text, sometimes with a short note added by the row.
        std::string result;
        std::string error;  // the last error; empty when not looked at
        At at;
        std::string target;
    };
    // The target's modification time in whole seconds, or "-" when stat fails, as it does for a
    // missing target.
    const auto time_of = [](const std::string& path) {
        struct stat status;
        return stat(path.c_str(), &status) == 0 ? std::to_string(status.st_mtime) : "-";
    };
    const auto writable = [](const std::string& path) {
        return (fs::status(path).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    // Each call gets the link's name and its target's name, and gives its result as text.
    using Operation = std::function<std::string(const std::string&, const std::string&)>;
    // These adapters take only the link's name and ignore the target's.
    const auto call = [this](const char* function) -> Operation {
        return [this, function](const std::string& link, const std::string&) {
            return CallText(function, {Value(link)});
        };
    };
    const auto call_data = [this](const char* function) -> Operation {
        return [this, function](const std::string& link, const std::string&) {
            return CallText(function, {Value(link), Value("data")});
        };
    };
    // Each row gives one operation and two outcomes: one for a link to a file holding "old", and
    // one for a dangling link.
    const struct {
        const char* what;
        Operation operation;
        Outcome to_file;
        Outcome to_nothing;
    } rows[] = {
        // Followed to what it names.
        {"file_read",
         [&](const std::string& link, const std::string&) {
             // A followed read returns 3 and "old". A dangling link returns -1, leaves the data
             // empty and reports ENOENT.
             Variable* data = Value("");
             const std::string result = CallText("file_read", {Value(link), Value("data"), data});
             return result + " " + Text(data);
         },
         {"3 old", "", At::kLink, "old"},
         {"-1 ", no_such, At::kLink, "-"}},
        {"file_read_bytes",
         [&](const std::string& link, const std::string&) {
             Variable* data = Value("");
             // Offset 1 and length 2 of "old" give 2 bytes, "ld".
             const std::string result = CallText(
                 "file_read_bytes", {Value(link), Value("data"), Value(1), Value(2), data});
             return result + " " + Text(data);
         },
         {"2 ld", "", At::kLink, "old"},
         {"-1 ", no_such, At::kLink, "-"}},
        {"file_append",
         [&](const std::string& link, const std::string&) {
             // Appending follows the link, so the target becomes "old!". A dangling link gives -1
             // with ENOENT, and no target is created.
             return CallText("file_append", {Value(link), Value("data"), Value("!")});
         },
         {"1", "", At::kLink, "old!"},
         {"-1", no_such, At::kLink, "-"}},
        {"file_overwrite",
         [&](const std::string& link, const std::string&) {
             // Overwriting through the link replaces the target's bytes and keeps the link. With
             // nothing at the other end it fails like append.
             return CallText("file_overwrite", {Value(link), Value("data"), Value("new")});
         },
         {"3", "", At::kLink, "new"},
         {"-1", no_such, At::kLink, "-"}},
        {"file_touch",
         call_data("file_touch"),
         {"0", "", At::kLink, "old"},
         {"0", "", At::kLink, ""}},
        {"file_set_time",
         [&](const std::string& link, const std::string& target) {
             // The time is read back from the target, so "1 1000000000" shows the link was
             // followed.
             const std::string result =
                 CallText("file_set_time", {Value(link), Value("data"), Value(1000000000)});
             return result + " " + time_of(data_ / target);
         },
         {"1 1000000000", "", At::kLink, "old"},
         {"0 -", no_such, At::kLink, "-"}},
        {"ftime",
         [&](const std::string& link, const std::string& target) {
             // The target is back-dated a year while the link was made just now. A result equal to
             // the target's time shows that ftime followed the link.
             if (TempDir::Exists(data_ / target)) {
                 fs::last_write_time(data_ / target, fs::file_time_type::clock::now() -
                                                         std::chrono::hours(24 * 365));
             }
             const std::string result = CallText("ftime", {Value(link)});
             // A match is reported as "the target's", since the exact time differs from run to
             // run.
             return result == time_of(data_ / target) ? "the target's" : result;
         },
         {"the target's", "", At::kLink, "old"},
         {"0", no_such, At::kLink, "-"}},
        {"fsize", call("fsize"), {"3", "", At::kLink, "old"}, {"0", no_such, At::kLink, "-"}},
        {"fexists", call("fexists"), {"1", "", At::kLink, "old"}, {"0", "", At::kLink, "-"}},
        {"fisdir", call("fisdir"), {"0", "", At::kLink, "old"}, {"0", no_such, At::kLink, "-"}},
        {"fmode",
         [&](const std::string& link, const std::string& target) {
             // The target is made 0444 so fmode has a mode to report, then set back to 0644 so
             // later reads and removal are not blocked.
             if (TempDir::Exists(data_ / target)) fs::permissions(data_ / target, fs::perms(0444));
             const std::string result = CallText("fmode", {Value(link)});
             if (TempDir::Exists(data_ / target)) fs::permissions(data_ / target, fs::perms(0644));
             return result;
         },
         {"0444", "", At::kLink, "old"},
         {"0", no_such, At::kLink, "-"}},
        {"fchmod",
         [&](const std::string& link, const std::string& target) {
             // fchmod follows the link, so the target itself becomes read-only.
             const std::string result = CallText("fchmod", {Value(link), Value("0444")});
             if (!TempDir::Exists(data_ / target)) return result;
             return result + (writable(data_ / target) ? " writable" : " read-only");
         },
         {"1 read-only", "", At::kLink, "old"},
         {"0", no_such, At::kLink, "-"}},
        {"dir",
         [&](const std::string& link, const std::string&) {
             // Listing a link to a file fails with ENOTDIR, as listing the file would.
             return CallText("dir", {Value(link), Value("data"), Array({})});
         },
         {"-1", strerror(ENOTDIR), At::kLink, "old"},
         {"-1", no_such, At::kLink, "-"}},
        {"fcopy from",
         [&](const std::string& link, const std::string& target) {
             // The copy is named after the target, so every row writes a name of its own.
             const std::string copy = "copy-of-" + target;
             const std::string result = CallText("fcopy", {Value(link), Value(copy)});
             return result + " " + TempDir::Read(data_ / copy);
         },
         {"1 old", "", At::kLink, "old"},
         {"0 ", no_such, At::kLink, "-"}},
        {"fcopy onto",
         [&](const std::string& link, const std::string&) {
             // Copying onto the link writes its target. For a dangling link, the target is created
             // with "inside".
             return CallText("fcopy", {Value("in.txt"), Value(link)});
         },
         {"1", "", At::kLink, "inside"},
         {"1", "", At::kLink, "inside"}},
        // Acted on as the link itself.
        {"fdelete", call("fdelete"), {"1", "", At::kNothing, "old"}, {"1", "", At::kNothing, "-"}},
        {"frename from",
         [&](const std::string& link, const std::string&) {
             // frename moves the link itself, and the new name is again a symbolic link.
             const std::string moved = "moved-" + link;
             const std::string result = CallText("frename", {Value(link), Value(moved)});
             return result + (fs::is_symlink(data_ / moved) ? " moved" : " not moved");
         },
         {"1 moved", "", At::kNothing, "old"},
         {"1 moved", "", At::kNothing, "-"}},
        {"frename onto",
         [&](const std::string& link, const std::string&) {
             // Renaming a file onto the link replaces the link with that file; the old target
             // keeps "old".
             data_.Write("new-" + link, "new");
             return CallText("frename", {Value("new-" + link), Value(link)});
         },
         {"1", "", At::kFile, "old"},
         {"1", "", At::kFile, "-"}},
        {"fsymlink to",
         [&](const std::string& link, const std::string&) {
             // The new link stores the full path of the link it names, not that link's target.
             const std::string made = "to-" + link;
             const std::string result = CallText("fsymlink", {Value(link), Value(made)});
             if (!fs::is_symlink(data_ / made)) return result;
             return result + (fs::read_symlink(data_ / made) == data_ / link ? " to the link"
                                                                             : " elsewhere");
         },
         {"1 to the link", "", At::kLink, "old"},
         {"1 to the link", "", At::kLink, "-"}},
        {"fsymlink at",
         [&](const std::string& link, const std::string&) {
             // A link in the last place is a name that exists, even when it dangles, so EEXIST is
             // reported.
             return CallText("fsymlink", {Value("in.txt"), Value(link)});
         },
         {"0", exists, At::kLink, "old"},
         {"0", exists, At::kLink, "-"}},
        {"fmkdir", call("fmkdir"), {"0", exists, At::kLink, "old"}, {"0", exists, At::kLink, "-"}},
        {"file_create",
         [&](const std::string& link, const std::string&) {
             // file_create does not go through the link: EEXIST, and the target stays absent or
             // keeps "old".
             return CallText("file_create", {Value(link), Value("data"), Value("new")});
         },
         {"-1", exists, At::kLink, "old"},
         {"-1", exists, At::kLink, "-"}},
        // Refused.
        {"zirk_lockfile",
         call_data("zirk_lockfile"),
         {"-1", kNamesLink, At::kLink, "old"},
         {"-1", kNamesLink, At::kLink, "-"}},
        {"zirk_lockfile_valid",
         call_data("zirk_lockfile_valid"),
         {"0", kNamesLink, At::kLink, "old"},
         {"0", kNamesLink, At::kLink, "-"}},
        {"the release of a lock",
         [&](const std::string& link, const std::string&) {
             // Released through the file manager, whose own error text is added to the result.
             bool released = Files()->Lock_Delete(FileManager::kLocationData, link.c_str());
             return std::string(released ? "1 " : "0 ") + Files()->Error().Text();
         },
         {std::string("0 ") + kNamesLink, "", At::kLink, "old"},
         {std::string("0 ") + kNamesLink, "", At::kLink, "-"}},
    };
    // k numbers every run of every row (link0 and target0, then link1 and target1, and so on), so
    // no row sees another row's leftovers.
    int k = 0;
    for (const auto& row : rows) {
        for (bool leads_to_file : {true, false}) {
            const Outcome& expected = leads_to_file ? row.to_file : row.to_nothing;
            const std::string link = "link" + std::to_string(k);
            const std::string target = "target" + std::to_string(k++);
            const std::string what = std::string(row.what) + (leads_to_file ? "" : " (nowhere)");
            // Only the first case writes the target. In the second the link dangles.
            if (leads_to_file) data_.Write(target, "old");
            // A relative link, which the check further down compares as written.
            fs::create_symlink(target, data_ / link);
            EXPECT_EQ(row.operation(link, target), expected.result) << what;
            // An empty expected error means the last error is not looked at for that outcome.
            if (!expected.error.empty()) {
                EXPECT_EQ(LastError(), expected.error) << what;
            }
            // symlink_status does not follow the link, so it classifies the name itself.
            const fs::file_status status = fs::symlink_status(data_ / link);
            const At at = fs::is_symlink(status)        ? At::kLink
                          : fs::is_regular_file(status) ? At::kFile
                                                        : At::kNothing;
            EXPECT_EQ(at, expected.at) << what;
            if (at == At::kLink) {
                // A link that survives must still name the same target.
                EXPECT_EQ(fs::read_symlink(data_ / link), target) << what;
            }
            // No row expects "a directory", so any directory made at a target fails its row.
            const std::string made = !TempDir::Exists(data_ / target) ? "-"
                                     : fs::is_directory(data_ / target)
                                         ? "a directory"
                                         : TempDir::Read(data_ / target);
            EXPECT_EQ(made, expected.target) << what;
        }
    }
    // A link to a directory is followed by the listing and the directory test alike.
    Variable* entries = Array({});
    // Both calls follow a link to a directory: dir counts sub's five entries and fisdir gives 1.
    EXPECT_EQ(CallInteger("dir", {Value("inside_dir"), Value("data"), entries}), 5);
    EXPECT_EQ(CallInteger("fisdir", {Value("inside_dir")}), 1);
}

}  // namespace
