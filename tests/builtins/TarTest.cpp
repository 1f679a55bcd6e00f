// tar_create, tar_directory, tar_extract and tar_last_error: the header format byte by byte,
// round trips plain and compressed, archives of GNU tar, and damaged or hostile archives.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "tests/builtins/BuiltinFixture.h"
#include "tests/builtins/support/HostFileModes.h"
#include "tests/support/DirectoryState.h"
#include "tests/support/Shell.h"

namespace {

namespace fs = std::filesystem;

// A header block as the format describes it, made here independently of the library.
std::string Header(const std::string& name, size_t size, char type = '\0',
                   const char* mode = "0000644", const char* size_text = nullptr) {
    std::string h(512, '\0');
    std::memcpy(&h[0], name.data(), std::min<size_t>(name.size(), 100));
    std::memcpy(&h[100], mode, 7);
    std::memcpy(&h[108], "0000000", 7);
    std::memcpy(&h[116], "0000000", 7);
    char text[16];
    std::snprintf(text, sizeof text, "%011zo", size);
    std::memcpy(&h[124], size_text ? size_text : text, std::strlen(size_text ? size_text : text));
    std::memcpy(&h[136], "14524770400", 11);
    h[156] = type;
    std::memcpy(&h[257], "ustar  ", 8);
    unsigned sum = 8 * ' ';
    for (int i = 0; i < 512; i++) {
        if (i < 148 || i >= 156) sum += static_cast<unsigned char>(h[i]);
    }
    std::snprintf(text, sizeof text, "%07o", sum);
    std::memcpy(&h[148], text, 8);
    return h;
}

// An entry: its header and its data padded to whole blocks.
std::string Entry(const std::string& name, const std::string& data, char type = '\0') {
    std::string block = Header(name, data.size(), type) + data;
    block.resize((block.size() + 511) / 512 * 512, '\0');
    return block;
}

// The listing GNU tar gives of an archive, one "<size> <name>" line per entry, and whether it
// read the archive without an error.
std::string GnuListing(const std::string& archive, bool* ok) {
    std::string listing;
    int status = RunShell(
        "tar --numeric-owner -tvf " + ShellQuote(archive) + " | awk '{ print $3 \" \" $NF }'",
        &listing);
    *ok = status == 0 && RunShell("tar -tf " + ShellQuote(archive) + " 2>&1") == 0;
    return listing;
}

// A pax extended header of one record ("key=value"); its length counts its own digits.
std::string PaxEntry(const std::string& record, char type = 'x') {
    std::string body = " " + record + "\n";
    size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length) length++;
    return Entry("PaxHeaders/x", std::to_string(length) + body, type);
}

class Tar : public BuiltinFixture {
   protected:
    Tar() : BuiltinFixture(ZKB_ARCHIVE_LIBRARY) {}
    void SetUp() override {
        BuiltinFixture::SetUp();
        program_->RegisterSystemLibrary("BZ2", ZKB_BZIP2_SHARED_LIBRARY);
    }

    int Create(const std::string& archive, const std::string& directory,
               const std::string& flags = "") {
        return CallInteger("tar_create", {Value(archive), Value("data"), Value(directory),
                                          Value("data"), Value(flags)});
    }
    int Extract(const std::string& archive, const std::string& directory) {
        return CallInteger("tar_extract",
                           {Value(archive), Value("data"), Value(directory), Value("data")});
    }
    // The listed entries' names, with "/" after directories.
    std::vector<std::string> List(const std::string& archive, int* count = nullptr) {
        Variable* output = Value("");
        int n = CallInteger("tar_directory", {Value(archive), Value("data"), output});
        if (count) *count = n;
        std::vector<std::string> names;
        for (int i = 1; i <= n; i++) names.push_back(Text(Member(Element(output, i), "name")));
        return names;
    }
    std::string LastError() { return CallText("tar_last_error", {}); }
    // The listing as "<size> <name>" lines, as GnuListing gives GNU tar's.
    std::string ListSizes(const std::string& archive, int* count = nullptr) {
        Variable* output = Value("");
        int n = CallInteger("tar_directory", {Value(archive), Value("data"), output});
        if (count) *count = n;
        std::string listed;
        for (int i = 1; i <= n; i++) {
            Variable* entry = Element(output, i);
            listed += Text(Member(entry, "size")) + " " + Text(Member(entry, "name")) + "\n";
        }
        return listed;
    }

    // Lists the archive (written as name) here and with GNU tar: where GNU tar reads it, the
    // sizes and names agree; where it fails, the listing here fails with `error`, and so does an
    // extraction. False when the archive failed.
    bool ListsAsGnuTar(const std::string& name, const std::string& archive, const char* what,
                       const char* error) {
        data_.Write(name, archive);
        bool gnu_ok = false;
        std::string expected = GnuListing(data_ / name, &gnu_ok);
        EXPECT_EQ(gnu_ok, error == nullptr) << what;
        int count = 0;
        std::string listed = ListSizes(name, &count);
        if (error == nullptr) {
            EXPECT_EQ(listed, expected) << what;
            return true;
        }
        EXPECT_EQ(count, 0) << what;
        EXPECT_EQ(LastError(), error) << what;
        EXPECT_EQ(Extract(name, "failed"), 0) << what;
        EXPECT_EQ(LastError(), error) << what;
        return false;
    }

    // Run as root (to whom no directory is closed), a test runs itself again as the user nobody,
    // with a TMPDIR of nobody's own in a folder every user can reach, and passes when that run
    // passes. Where nobody cannot run it, `why_not` says why.
    enum class Runner { kHere, kRanAsNobody, kNobodyCannotRun };
    Runner RunAsNobody(const std::string& test, std::string* why_not) {
        std::string user;
        EXPECT_EQ(RunShell("id -u", &user), 0);
        if (user != "0\n") return Runner::kHere;
        std::string self = fs::read_symlink("/proc/self/exe");
        std::string as_nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
        if (RunShell(as_nobody + "test -x " + ShellQuote(self) + " -a -r " +
                     ShellQuote(ZKB_ARCHIVE_LIBRARY)) != 0) {
            *why_not = "the user nobody cannot run this test";
            return Runner::kNobodyCannotRun;
        }
        std::unique_ptr<TempDir> temporary = TempDir::ForEveryUser(why_not);
        if (!temporary) return Runner::kNobodyCannotRun;
        EXPECT_EQ(RunShell("chown nobody:nogroup " + ShellQuote(temporary->Path()) +
                           " && chmod 700 " + ShellQuote(temporary->Path())),
                  0);
        std::string output;
        EXPECT_EQ(RunShell("TMPDIR=" + ShellQuote(temporary->Path()) + " " + as_nobody +
                               ShellQuote(self) + " --gtest_filter=Tar." + test + " 2>&1",
                           &output),
                  0)
            << output;
        return Runner::kRanAsNobody;
    }

    // Writes a small tree below data/name.
    void MakeTree(const std::string& name) {
        fs::create_directories(data_ / (name + "/sub/deeper"));
        fs::create_directories(data_ / (name + "/.hidden-dir"));
        data_.Write(name + "/a.txt", "hi");
        data_.Write(name + "/sub/b.bin", std::string(513, 'b'));
        data_.Write(name + "/sub/deeper/empty", "");
        data_.Write(name + "/.hidden", "x");
        data_.Write(name + "/.hidden-dir/c", "x");
    }
};

// Archives written under our host and under a plain one.
class TarSave : public Tar, public testing::WithParamInterface<HostFileModes> {
   protected:
    HostFileModesScope modes_{GetParam()};

    // The mode and owner of an archive after tar_create wrote it over one of the given mode
    // (and owner, where `owner` is not -1), checked to hold the tree (or, where such saves are
    // refused, to be as it was); nothing else is left.
    struct stat Rewritten(int mode, int owner) {
        struct stat status = {};
        std::string archive = data_.Write("kept.tar", "old archive");
        chmod(archive.c_str(), static_cast<mode_t>(mode));
        if (owner >= 0) {
            EXPECT_EQ(chown(archive.c_str(), owner, owner), 0);
        }
        if (ModedSavesRefused(GetParam())) {
            EXPECT_EQ(Create("kept.tar", "tree"), 0);
            EXPECT_EQ(LastError(), "Failed to create temporary file");
            EXPECT_EQ(TempDir::Read(archive), "old archive");
        } else {
            EXPECT_EQ(Create("kept.tar", "tree"), 1) << LastError();
            EXPECT_EQ(List("kept.tar").size(), 3u);
        }
        EXPECT_EQ(lstat(archive.c_str(), &status), 0);
        EXPECT_EQ(std::distance(fs::directory_iterator(data_.Path()), fs::directory_iterator()), 2)
            << "something was left beside the archive";
        return status;
    }
};
INSTANTIATE_FOR_EVERY_HOST(TarSave);

// tar_create keeps the mode of the archive it replaces, bits the umask would take included; a
// new archive has the usual mode of a new file.
TEST_P(TarSave, CreateKeepsTheArchivesMode) {
    MakeTree("tree");
    for (int mode : {0600, 0640, 0604, 0666}) {
        EXPECT_EQ(Rewritten(mode, -1).st_mode & 07777, static_cast<mode_t>(mode)) << mode;
    }
    const mode_t mask = CurrentUmask();
    ASSERT_EQ(Create("new.tar", "tree"), 1) << LastError();
    struct stat status;
    ASSERT_EQ(lstat((data_ / "new.tar").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
}

// Run as root over an archive of another user, tar_create leaves it that user's, with its mode.
TEST_P(TarSave, CreateAsRootKeepsTheArchivesOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the archive another owner";
    constexpr int kNobody = 65534;
    MakeTree("tree");
    for (int mode : {0644, 0600}) {
        struct stat status = Rewritten(mode, kNobody);
        EXPECT_EQ(status.st_uid, static_cast<uid_t>(kNobody)) << mode;
        EXPECT_EQ(status.st_gid, static_cast<gid_t>(kNobody)) << mode;
        EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(mode)) << mode;
    }
}

TEST_F(Tar, HeaderIsWrittenByteForByte) {
    fs::create_directory(data_ / "one");
    data_.Write("one/a.txt", "hi");
    fs::last_write_time(data_ / "one/a.txt",
                        fs::file_time_type::clock::from_sys(
                            std::chrono::sys_seconds(std::chrono::seconds(1700000000))));
    ASSERT_EQ(Create("one.tar", "one"), 1) << LastError();
    std::string archive = TempDir::Read(data_ / "one.tar");
    // The host reports a writable file as 0666; no end blocks follow the data.
    std::string expected = Header("a.txt", 2, '\0', "0000666") + "hi";
    expected.resize(1024, '\0');
    EXPECT_EQ(archive, expected);
    EXPECT_EQ(archive.substr(148, 8), std::string("0006644\0", 8));
}

// A time the host cannot give (before 1970, after 2038) is written as 0, not as 37777777777;
// an archive written into the directory it packs leaves its old content out.
TEST_F(Tar, CreateHandlesOddTimesAndItsOwnArchive) {
    fs::create_directory(data_ / "odd");
    data_.Write("odd/early", "e");
    data_.Write("odd/late", "l");
    auto at = [](int64_t seconds) {
        return fs::file_time_type::clock::from_sys(
            std::chrono::sys_seconds(std::chrono::seconds(seconds)));
    };
    fs::last_write_time(data_ / "odd/early", at(-315619200));  // 1960
    fs::last_write_time(data_ / "odd/late", at(2208988800));   // 2040
    data_.Write("odd/self.tar", "old archive");
    for (const char* archive : {"odd/self.tar", "./odd//self.tar"}) {
        ASSERT_EQ(Create(archive, "odd"), 1) << LastError();
        std::string written = TempDir::Read(data_ / "odd/self.tar");
        ASSERT_EQ(written.size(), 2048u) << archive;
        EXPECT_EQ(written.substr(136, 12), std::string("00000000000\0", 12));
        EXPECT_EQ(written.substr(1024 + 136, 12), std::string("00000000000\0", 12));
        std::string listing;
        EXPECT_EQ(RunShell("tar -tf " + ShellQuote(data_ / "odd/self.tar") + " | sort", &listing),
                  0);
        EXPECT_EQ(listing, "early\nlate\n") << archive;
    }
}

TEST_F(Tar, DataTakesWholeBlocks) {
    const struct {
        size_t size;
        size_t archive;
    } cases[] = {{0, 512}, {1, 1024}, {512, 1024}, {513, 1536}, {1024, 1536}};
    for (const auto& c : cases) {
        std::string dir = "size" + std::to_string(c.size);
        fs::create_directory(data_ / dir);
        data_.Write(dir + "/f", std::string(c.size, 'x'));
        ASSERT_EQ(Create(dir + ".tar", dir), 1) << LastError();
        EXPECT_EQ(fs::file_size(data_ / (dir + ".tar")), c.archive) << c.size;
    }
}

TEST_F(Tar, RoundTripsPlainAndCompressed) {
    MakeTree("tree");
    for (const char* flags : {"", "bz2", "BZ2", "Compress"}) {
        std::string archive = std::string("tree") + flags + ".tar";
        ASSERT_EQ(Create(archive, "tree", flags), 1) << LastError();
        bool compressed = TempDir::Read(data_ / archive).substr(0, 4) == "BZh2";
        EXPECT_EQ(compressed, *flags != '\0') << flags;
        std::vector<std::string> names = List(archive);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub/b.bin", "sub/deeper/empty"}));
        std::string out = std::string("out") + flags;
        ASSERT_EQ(Extract(archive, out), 1) << LastError();
        EXPECT_EQ(TempDir::Read(data_ / (out + "/a.txt")), "hi");
        EXPECT_EQ(TempDir::Read(data_ / (out + "/sub/b.bin")), std::string(513, 'b'));
        EXPECT_TRUE(TempDir::Exists(data_ / (out + "/sub/deeper/empty")));
        EXPECT_FALSE(TempDir::Exists(data_ / (out + "/.hidden")));
    }
    // GNU tar reads both.
    std::string listing;
    EXPECT_EQ(RunShell("tar -tf " + ShellQuote(data_ / "treebz2.tar") + " 2>&1 | sort", &listing),
              0);
    EXPECT_EQ(listing, "a.txt\nsub/b.bin\nsub/deeper/empty\n");
    EXPECT_EQ(RunShell("tar -tf " + ShellQuote(data_ / "tree.tar") + " 2>&1"), 0);
}

// Files around the size of the pieces data moves in: archives made here extract with GNU tar to
// the same bytes, and GNU tar's archives extract here to the same bytes, plain and compressed.
TEST_F(Tar, LargerFilesAgreeWithGnuTarBothWays) {
    fs::create_directory(data_ / "big");
    std::string bytes;
    for (uint32_t x = 1; bytes.size() < 300001; x = x * 1103515245 + 12345) {
        bytes += static_cast<char>(x >> 16);
    }
    for (size_t size : {size_t{0}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{300001}}) {
        data_.Write("big/f" + std::to_string(size), bytes.substr(0, size));
    }
    for (const char* flags : {"", "bz2"}) {
        std::string archive = std::string("big") + flags + ".tar";
        std::string gnu_out = data_ / (std::string("gnu-big") + flags);
        ASSERT_EQ(Create(archive, "big", flags), 1) << LastError();
        ASSERT_EQ(RunShell("mkdir " + ShellQuote(gnu_out) + " && tar -xf " +
                           ShellQuote(data_ / archive) + " -C " + ShellQuote(gnu_out) +
                           " && diff -r " + ShellQuote(data_ / "big") + " " + ShellQuote(gnu_out)),
                  0)
            << flags;
        std::string theirs = std::string("gnu-made") + flags + ".tar";
        ASSERT_EQ(RunShell("tar -c" + std::string(*flags ? "j" : "") + "f " +
                           ShellQuote(data_ / theirs) + " -C " + ShellQuote(data_ / "big") + " ."),
                  0);
        std::string ours_out = std::string("ours-big") + flags;
        ASSERT_EQ(Extract(theirs, ours_out), 1) << LastError();
        EXPECT_EQ(
            RunShell("diff -r " + ShellQuote(data_ / "big") + " " + ShellQuote(data_ / ours_out)),
            0)
            << flags;
    }
}

TEST_F(Tar, ListsTheMembersOfEachEntry) {
    std::string archive = Entry("d/", "", '5') + Entry("d/f", "abc") + Entry("l", "", '2') +
                          Entry("h", "", '1') + Entry("n/", "") + Entry("x", "", 'S') +
                          std::string(1024, '\0') + Entry("after-end", "");
    data_.Write("members.tar", archive);
    Variable* output = Array({"1", "2", "3", "4", "5", "6", "7", "8"});
    ASSERT_EQ(CallInteger("tar_directory", {Value("members.tar"), Value("data"), output}), 6);
    const struct {
        const char* name;
        int type;
        int size;
    } expected[] = {{"d/", 3, 0}, {"d/f", 0, 3}, {"l", 2, 0},
                    {"h", 1, 0},  {"n/", 3, 0},  {"x", 4, 0}};
    for (int i = 0; i < 6; i++) {
        Variable* entry = Element(output, i + 1);
        EXPECT_EQ(Text(Member(entry, "name")), expected[i].name);
        EXPECT_EQ(Member(entry, "type")->ValueInteger(), expected[i].type) << expected[i].name;
        EXPECT_EQ(Member(entry, "size")->ValueInteger(), expected[i].size) << expected[i].name;
        EXPECT_EQ(Member(entry, "mode")->ValueInteger(), 0644);
        EXPECT_EQ(Member(entry, "timestamp")->ValueInteger(), 1700000000);
    }
    EXPECT_EQ(Text(Element(output, 7)), "7");  // above the last entry: left as it was
    // Only files and directories are extracted; a NUL-type name ending in "/" is a directory.
    ASSERT_EQ(Extract("members.tar", "m"), 1) << LastError();
    EXPECT_EQ(TempDir::Read(data_ / "m/d/f"), "abc");
    EXPECT_TRUE(fs::is_directory(data_ / "m/n"));
    EXPECT_FALSE(TempDir::Exists(data_ / "m/l"));
    EXPECT_FALSE(TempDir::Exists(data_ / "m/after-end"));
}

TEST_F(Tar, ReadsArchivesOfGnuTar) {
    MakeTree("gnu");
    for (const char* options : {"-cf", "-cjf"}) {
        std::string archive = data_ / (std::string("gnu") + options + ".tar");
        ASSERT_EQ(RunShell("cd " + ShellQuote(data_ / "gnu") + " && tar --format=gnu " + options +
                           " " + ShellQuote(archive) + " a.txt sub"),
                  0);
        std::string name = fs::path(archive).filename();
        std::vector<std::string> names = List(name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub/", "sub/b.bin", "sub/deeper/",
                                                   "sub/deeper/empty"}))
            << options;
        std::string out = std::string("gnu-out") + options;
        ASSERT_EQ(Extract(name, out + "/"), 1) << LastError();
        EXPECT_EQ(TempDir::Read(data_ / (out + "/sub/b.bin")), std::string(513, 'b'));
    }
}

// A tar stream compressed as several bzip2 streams one after the other (as parallel compressors
// write them) is read through to its end, as GNU tar and bzip2 read it.
TEST_F(Tar, ReadsEveryBzip2StreamOfAnArchive) {
    MakeTree("multi");
    std::string plain = data_ / "multi.tar", packed = data_ / "multi.tbz";
    ASSERT_EQ(RunShell("tar --format=gnu -cf " + ShellQuote(plain) + " -C " +
                       ShellQuote(data_ / "multi") + " a.txt sub && (head -c 1536 " +
                       ShellQuote(plain) + " | bzip2 -1; tail -c +1537 " + ShellQuote(plain) +
                       " | bzip2 -9) > " + ShellQuote(packed)),
              0);
    std::string expected;
    ASSERT_EQ(RunShell("tar -tjf " + ShellQuote(packed) + " | sort", &expected), 0);
    std::vector<std::string> names = List("multi.tbz");
    std::sort(names.begin(), names.end());
    std::string listed;
    for (const std::string& name : names) listed += name + "\n";
    EXPECT_EQ(listed, expected);
    ASSERT_EQ(Extract("multi.tbz", "multi-out"), 1) << LastError();
    EXPECT_EQ(TempDir::Read(data_ / "multi-out/sub/b.bin"), std::string(513, 'b'));
    EXPECT_TRUE(TempDir::Exists(data_ / "multi-out/sub/deeper/empty"));
}

// Directories reached through symbolic links are not entered: a link to the directory itself,
// two links to its parent (a walk without end) and a link to a directory outside the data
// directory. The archive holds what find lists without following links.
TEST_F(Tar, CreateDoesNotFollowLinksToDirectories) {
    MakeTree("linked");
    scripts_.Write("outside-secret", "secret");
    fs::create_directory_symlink(".", data_ / "linked/self");
    fs::create_directory_symlink("..", data_ / "linked/sub/up1");
    fs::create_directory_symlink("..", data_ / "linked/sub/up2");
    fs::create_directory_symlink(scripts_.Path(), data_ / "linked/out");
    std::string expected;
    ASSERT_EQ(RunShell("cd " + ShellQuote(data_ / "linked") +
                           " && find . -type f ! -path '*/.*' | sed 's|^\\./||' | sort",
                       &expected),
              0);
    ASSERT_EQ(Create("linked.tar", "linked"), 1) << LastError();
    std::vector<std::string> names = List("linked.tar");
    std::sort(names.begin(), names.end());
    std::string listed;
    for (const std::string& name : names) listed += name + "\n";
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(expected, "a.txt\nsub/b.bin\nsub/deeper/empty\n");
}

// tar_create leaves out, by their type and before any open, what is not a regular file,
// directory or link (a FIFO, which would block an open, a socket, a device, a link to a FIFO),
// and the names the host refuses (a ":" or a Windows device name); it names each in the last
// error, writes the rest and gives 0. The device case needs the right to make one.
TEST_F(Tar, CreateLeavesOutSpecialFilesAndNamesThem) {
    const char* kNotRegular = "not a regular file or directory";
    const struct {
        const char* name;
        const char* make;  // a command run in the directory, {} standing for the name
        const char* reason;
    } cases[] = {
        {"fifo", "mkfifo {}", kNotRegular},
        {"socket",
         "python3 -c 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' {}",
         kNotRegular},
        {"null", "mknod {} c 1 3", kNotRegular},
        {"to-fifo", "mkfifo ../../fifo-target && ln -s ../../fifo-target {}", kNotRegular},
        {"a:b", "echo x > {}", "The specified path references an NTFS alternate data stream"},
        {"CON", "echo x > {}", "The specified path references a Windows reserved device name"},
        {"nul.txt", "echo x > {}", "The specified path references a Windows reserved device name"},
    };
    for (const auto& c : cases) {
        std::string dir = std::string("special-") + std::to_string(&c - cases);
        fs::create_directories(data_ / (dir + "/sub"));
        data_.Write(dir + "/keep", "kept");
        std::string make = c.make;
        make.replace(make.find("{}"), 2, std::string("'") + c.name + "'");
        if (RunShell("cd " + ShellQuote(data_ / (dir + "/sub")) + " && " + make) != 0) {
            std::cout << "cannot make " << c.name << " here; left untested\n";
            continue;
        }
        for (const char* flags : {"", "bz2"}) {
            std::string archive = dir + flags + ".tar";
            EXPECT_EQ(Create(archive, dir, flags), 0) << c.name;
            EXPECT_EQ(LastError(), std::string("Left out of the archive: \"") + dir + "/sub/" +
                                       c.name + "\" (" + c.reason + ")");
            std::string listing;
            EXPECT_EQ(RunShell("tar -tf " + ShellQuote(data_ / archive), &listing), 0);
            EXPECT_EQ(listing, "keep\n") << c.name;
        }
    }
    // Several are each named, in the order they were met.
    fs::create_directory(data_ / "several");
    ASSERT_EQ(
        RunShell("cd " + ShellQuote(data_ / "several") + " && mkfifo f1 && mkdir d && mkfifo d/f2"),
        0);
    EXPECT_EQ(Create("several.tar", "several"), 0);
    std::string error = LastError();
    EXPECT_NE(error.find("\"several/f1\" (not a regular file or directory)"), std::string::npos);
    EXPECT_NE(error.find("\"several/d/f2\" (not a regular file or directory)"), std::string::npos);
    EXPECT_EQ(error.size(), std::string("Left out of the archive: , ").size() +
                                2 * std::string(" (not a regular file or directory)").size() +
                                std::string("\"several/f1\"\"several/d/f2\"").size());
}

// A directory below that cannot be listed is left out and named, as GNU tar leaves it out; the
// rest is packed. Run as root, the test runs itself again as the user nobody.
TEST_F(Tar, CreateLeavesOutDirectoriesItCannotList) {
    std::string why_not;
    Runner runner = RunAsNobody("CreateLeavesOutDirectoriesItCannotList", &why_not);
    if (runner == Runner::kNobodyCannotRun) GTEST_SKIP() << why_not;
    if (runner == Runner::kRanAsNobody) return;
    MakeTree("closed");
    fs::create_directory(data_ / "closed/shut");
    data_.Write("closed/shut/inside", "x");
    fs::permissions(data_ / "closed/shut", fs::perms::none);
    EXPECT_EQ(Create("closed.tar", "closed"), 0);
    EXPECT_EQ(LastError(), "Left out of the archive: \"closed/shut\" (Permission denied)");
    std::string listing;
    EXPECT_EQ(RunShell("tar -tf " + ShellQuote(data_ / "closed.tar") + " | sort", &listing), 0);
    EXPECT_EQ(listing, "a.txt\nsub/b.bin\nsub/deeper/empty\n");
    fs::permissions(data_ / "closed/shut", fs::perms::owner_all);
}

TEST_F(Tar, LongNamesKeepTheirFirst99Bytes) {
    std::string name(100, 'n');
    fs::create_directory(data_ / "long");
    data_.Write("long/" + name, "x");
    ASSERT_EQ(Create("long.tar", "long"), 1) << LastError();
    EXPECT_EQ(List("long.tar"), (std::vector<std::string>{name.substr(0, 99)}));
    // A foreign archive's 100-byte name is read whole.
    data_.Write("foreign.tar", Entry(name, "x"));
    EXPECT_EQ(List("foreign.tar"), (std::vector<std::string>{name}));
}

// Names longer than the name field, in every form GNU tar writes them: the ustar prefix, GNU long
// names (gnu, oldgnu) and pax records (posix). Listing and extraction agree with GNU tar's; two
// names that share their first 120 bytes stay apart.
TEST_F(Tar, ReadsTheLongNamesOfGnuTar) {
    std::string deep = "deep";
    for (int i = 0; i < 5; i++) deep += "/" + std::string(30, static_cast<char>('a' + i));
    fs::create_directories(data_ / ("src/" + deep));
    data_.Write("src/" + deep + "/f.txt", "deep");
    data_.Write("src/short", "short");
    std::string shared(120, 'L');
    data_.Write("src/" + shared + "-one", "one");
    data_.Write("src/" + shared + "-two", "two");
    const struct {
        const char* format;
        const char* members;
    } cases[] = {
        {"gnu", "deep short L*"},
        {"oldgnu", "deep short L*"},
        {"posix", "deep short L*"},
        {"ustar", "deep short"},
        {"v7", "short"},
    };
    for (const auto& c : cases) {
        std::string format = c.format;
        std::string archive = data_ / (format + ".tar");
        ASSERT_EQ(RunShell("cd " + ShellQuote(data_ / "src") + " && tar --format=" + format +
                           " -cf " + ShellQuote(archive) + " " + c.members + " && mkdir " +
                           ShellQuote(data_ / ("gnu-" + format)) + " && tar -xf " +
                           ShellQuote(archive) + " -C " + ShellQuote(data_ / ("gnu-" + format))),
                  0)
            << format;
        std::string expected;
        ASSERT_EQ(RunShell("tar -tf " + ShellQuote(archive) + " | sort", &expected), 0);
        std::vector<std::string> names = List(format + ".tar");
        std::sort(names.begin(), names.end());
        std::string listed;
        for (const std::string& name : names) listed += name + "\n";
        EXPECT_EQ(listed, expected) << format;
        ASSERT_EQ(Extract(format + ".tar", "ours-" + format), 1) << format << ": " << LastError();
        EXPECT_EQ(RunShell("diff -r " + ShellQuote(data_ / ("gnu-" + format)) + " " +
                           ShellQuote(data_ / ("ours-" + format))),
                  0)
            << format;
    }
    EXPECT_EQ(TempDir::Read(data_ / ("ours-posix/" + shared + "-two")), "two");
    EXPECT_EQ(TempDir::Read(data_ / ("ours-ustar/" + deep + "/f.txt")), "deep");
    // A long link name, listed as GNU tar lists it.
    std::string target(150, 'T');
    fs::create_symlink(target, data_ / "src/link");
    for (const char* format : {"gnu", "posix"}) {
        ASSERT_EQ(RunShell("cd " + ShellQuote(data_ / "src") + " && tar --format=" + format +
                           " -cf " + ShellQuote(data_ / "link.tar") + " link"),
                  0);
        Variable* output = Value("");
        ASSERT_EQ(CallInteger("tar_directory", {Value("link.tar"), Value("data"), output}), 1);
        EXPECT_EQ(Text(Member(Element(output, 1), "link")), target) << format;
        EXPECT_EQ(Member(Element(output, 1), "type")->ValueInteger(), 2) << format;
    }
}

// Long names pass the same checks as short ones: a pax path or GNU long name that leads out of
// the directory, holds a NUL or overruns its limit is not extracted.
TEST_F(Tar, LongNamesAreCheckedLikeShortOnes) {
    auto pax = [](const std::string& path) { return PaxEntry("path=" + path); };
    std::string long_escape(150, 'a');
    long_escape += "/../../../escape";
    data_.Write("bad-long.tar", pax("../escape") + Entry("fine", "1") +
                                    Entry("././@LongLink", long_escape + '\0', 'L') +
                                    Entry("short", "2") + pax(std::string("a\0b", 3)) +
                                    Entry("x", "3") + Entry("ok", "4"));
    EXPECT_EQ(List("bad-long.tar"),
              (std::vector<std::string>{"../escape", long_escape, "a", "ok"}));
    EXPECT_EQ(Extract("bad-long.tar", "checked"), 0);
    EXPECT_EQ(LastError(),
              std::string("Refusing to extract \"a") + "\": the name leads outside the directory");
    EXPECT_EQ(TempDir::Read(data_ / "checked/ok"), "4");
    EXPECT_FALSE(TempDir::Exists(data_ / "checked/fine"));
    EXPECT_FALSE(TempDir::Exists(data_ / "checked/short"));
    EXPECT_FALSE(TempDir::Exists(data_ / "escape"));
    // Extended data beyond 1 MiB is taken as damage.
    data_.Write("huge.tar", Header("././@LongLink", (1 << 20) + 1, 'L') + Entry("after", "x"));
    EXPECT_EQ(List("huge.tar").size(), 0u);
    EXPECT_EQ(LastError(), "Extended header too long");
}

TEST_F(Tar, EmptyDirectoriesGiveEmptyArchives) {
    fs::create_directory(data_ / "empty");
    const struct {
        const char* flags;
        std::string archive;
    } cases[] = {
        {"", ""}, {"bz2,", ""}, {"bz2", std::string("BZh2\x17\x72\x45\x38\x50\x90\0\0\0\0", 14)}};
    for (const auto& c : cases) {
        ASSERT_EQ(Create("empty.tar", "empty", c.flags), 1) << LastError();
        EXPECT_EQ(TempDir::Read(data_ / "empty.tar"), c.archive) << c.flags;
        int count = -1;
        EXPECT_TRUE(List("empty.tar", &count).empty());
        EXPECT_EQ(count, 0);
    }
}

TEST_F(Tar, ExtractsBelowTheDirectoryAsGiven) {
    data_.Write("one.tar", Entry("x/f.txt", "1"));
    for (const char* directory : {"", "out/", "out2", "deep/er/out"}) {
        ASSERT_EQ(Extract("one.tar", directory), 1) << directory << ": " << LastError();
        std::string prefix = *directory ? std::string(directory) : "";
        if (!prefix.empty() && prefix.back() != '/') prefix += '/';
        EXPECT_EQ(TempDir::Read(data_ / (prefix + "x/f.txt")), "1") << directory;
    }
}

TEST_F(Tar, DamagedArchivesAreReported) {
    std::string good = Entry("a", "first") + Entry("b", "second");
    std::string bad_sum = Header("b", 1);
    bad_sum[0] = 'c';
    std::string cut = Entry("a", "first") + Header("b", 600) + std::string(100, 'z');
    const struct {
        const char* what;
        std::string archive;
        int listed;
        const char* error;
    } cases[] = {
        {"checksum", Entry("a", "first") + bad_sum + std::string(511, '\0'), 1,
         "Checksum mismatch"},
        // A size of -1000 (octal) must not lead back to the same header forever.
        {"negative size", Entry("a", "first") + Header("b", 0, '\0', "0000644", "-1000"), 1,
         "Invalid entry size"},
        {"cut data", cut, 2, "Unexpected end of archive data"},
    };
    for (const auto& c : cases) {
        data_.Write("bad.tar", c.archive);
        int count = 0;
        std::vector<std::string> names = List("bad.tar", &count);
        EXPECT_EQ(count, c.listed) << c.what;
        if (c.listed < 2) {
            EXPECT_EQ(LastError(), c.error) << c.what;
        }
        EXPECT_EQ(Extract("bad.tar", std::string("bad-") + c.what), 0) << c.what;
        EXPECT_EQ(LastError(), c.error) << c.what;
        EXPECT_EQ(TempDir::Read(data_ / (std::string("bad-") + c.what + "/a")), "first");
    }
    // A compressed archive cut short.
    data_.Write("good.tar", good);
    ASSERT_EQ(RunShell("bzip2 -c " + ShellQuote(data_ / "good.tar") + " > " +
                       ShellQuote(data_ / "good.tar.bz2")),
              0);
    std::string packed = TempDir::Read(data_ / "good.tar.bz2");
    data_.Write("cut.tar", packed.substr(0, packed.size() - 20));
    EXPECT_EQ(Extract("cut.tar", "cut"), 0);
    EXPECT_EQ(LastError(), "Unexpected end of compressed data");
    EXPECT_EQ(Extract("good.tar.bz2", "whole"), 1) << LastError();
    EXPECT_EQ(TempDir::Read(data_ / "whole/b"), "second");
}

// Archives that a careless reader sees otherwise than GNU tar (a size in base-256 form over an
// entry hidden in the data, one stray byte after the last entry, files and directories in each
// other's places) list and extract as GNU tar lists and extracts them, and fail where it fails.
TEST_F(Tar, HostileArchivesAgreeWithGnuTar) {
    const struct {
        const char* name;
        const char* error;  // the last error after extracting, when GNU tar fails
    } cases[] = {
        {"base256", nullptr},
        {"trailing2", nullptr},
        {"dirfile", "Failed to open file \"ours-dirfile/y\" for writing"},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        std::string fixture = std::string(ZKB_TAR_FIXTURES) + "/" + name + ".tar";
        data_.Write(name + ".tar", TempDir::Read(fixture));
        bool gnu_ok = false;
        std::string expected = GnuListing(fixture, &gnu_ok);
        EXPECT_EQ(ListSizes(name + ".tar"), expected) << name;
        EXPECT_TRUE(gnu_ok) << name;

        std::string gnu_out = data_ / ("gnu-" + name);
        int gnu_status = RunShell("mkdir " + ShellQuote(gnu_out) + " && tar -xf " +
                                  ShellQuote(fixture) + " -C " + ShellQuote(gnu_out) + " 2>&1");
        int ours = Extract(name + ".tar", "ours-" + name);
        EXPECT_EQ(ours, gnu_status == 0 ? 1 : 0) << name;
        if (c.error != nullptr) {
            EXPECT_EQ(LastError(), c.error);
        }
        std::string differences;
        EXPECT_EQ(RunShell("diff -r " + ShellQuote(gnu_out) + " " +
                               ShellQuote(data_ / ("ours-" + name)) + " 2>&1",
                           &differences),
                  0)
            << name << ": " << differences;
    }
    EXPECT_FALSE(TempDir::Exists(data_ / "ours-base256/smuggled.txt"));
    EXPECT_EQ(TempDir::Read(data_ / "ours-dirfile/after"),
              TempDir::Read(data_ / "gnu-dirfile/after"));
    // A size of 4 GiB, past what the library reads: the archive fails before the entry, where
    // GNU tar lists the entry and then fails.
    data_.Write("size4g.tar", TempDir::Read(std::string(ZKB_TAR_FIXTURES) + "/size4g.tar"));
    bool gnu_ok = true;
    GnuListing(std::string(ZKB_TAR_FIXTURES) + "/size4g.tar", &gnu_ok);
    EXPECT_FALSE(gnu_ok);
    EXPECT_EQ(List("size4g.tar").size(), 0u);
    EXPECT_EQ(LastError(), "Invalid entry size");
    EXPECT_EQ(Extract("size4g.tar", "ours-size4g"), 0);
    EXPECT_EQ(LastError(), "Invalid entry size");
    EXPECT_FALSE(TempDir::Exists(data_ / "ours-size4g/cover.txt"));
}

// The numeric fields in every form GNU tar reads: octal with blanks, a NUL or nothing behind
// the digits, and base-256 (0x80 or 0xFF first); what is neither fails the archive, as it makes
// GNU tar fail. Where GNU tar reads the archive, the names and sizes agree.
TEST_F(Tar, NumericFieldsAreReadAsGnuTarReadsThem) {
    // A header whose field at `offset` holds `field`, its checksum made again.
    auto with_field = [](std::string header, int offset, const std::string& field) {
        header.replace(offset, field.size(), field);
        std::memcpy(&header[148], "        ", 8);
        unsigned sum = 0;
        for (unsigned char c : header) sum += c;
        char text[16];
        std::snprintf(text, sizeof text, "%06o", sum);
        std::memcpy(&header[148], text, 7);
        return header;
    };
    auto padded = [](std::string data) {
        data.resize((data.size() + 511) / 512 * 512, '\0');
        return data;
    };
    std::string base256_size = std::string("\x80", 1) + std::string(9, '\0') + "\x02\x01";
    const struct {
        const char* what;
        int offset;
        std::string field;
        size_t data;  // bytes of data behind the header
        const char* error;
        int timestamp;  // of the first entry, when it is read
    } cases[] = {
        {"base-256 size", 124, base256_size, 513, nullptr, 1700000000},
        {"size with blanks", 124, std::string("        12 \0", 12), 10, nullptr, 1700000000},
        {"size without NUL", 124, "00000000012 ", 10, nullptr, 1700000000},
        {"base-256 time", 136, std::string("\x80\0\0\0\0\0\0\x01\0\0\0\0", 12), 1, nullptr,
         2147483647},
        {"negative base-256 time", 136, std::string(12, '\xFF'), 1, nullptr, -1},
        {"NUL owner", 108, std::string(8, '\0'), 1, nullptr, 1700000000},
        {"size with a letter", 124, "0000000001x", 1, "Invalid entry size", 0},
        {"negative base-256 size", 124, std::string(12, '\xFF'), 1, "Invalid entry size", 0},
        {"base-256 size past 63 bits", 124, std::string("\x80\x80", 2) + std::string(10, '\0'), 1,
         "Invalid entry size", 0},
        {"owner of letters", 108, std::string("zz\0\0\0\0\0\0", 8), 1, "Invalid entry owner", 0},
        {"owner of blanks", 108, "        ", 1, "Invalid entry owner", 0},
        {"group with a sign", 116, std::string("+000001\0", 8), 1, "Invalid entry group", 0},
        {"mode with a letter", 100, std::string("0006x4\0\0", 8), 1, "Invalid entry mode", 0},
        {"time with a letter", 136, std::string("12x45670000\0", 12), 1, "Invalid entry time", 0},
    };
    for (const auto& c : cases) {
        std::string archive = with_field(Header("first", c.data), c.offset, c.field) +
                              padded(std::string(c.data, 'd')) + Entry("second", "2");
        if (!ListsAsGnuTar("fields.tar", archive, c.what, c.error)) continue;
        Variable* output = Value("");
        CallInteger("tar_directory", {Value("fields.tar"), Value("data"), output});
        EXPECT_EQ(Member(Element(output, 1), "timestamp")->ValueInteger(), c.timestamp) << c.what;
    }
}

// Sizes from 2 GiB up to the 4 GiB limit are listed whole, as GNU tar lists them (the data is a
// hole in a sparse archive).
TEST_F(Tar, SizesPastTheLargestIntegerAreListedWhole) {
    const size_t size = size_t{3} << 30;
    data_.Write("big.tar", Header("big", size));
    fs::resize_file(data_ / "big.tar", 512 + size + 1024);
    bool gnu_ok = false;
    EXPECT_EQ(GnuListing(data_ / "big.tar", &gnu_ok), "3221225472 big\n");
    EXPECT_TRUE(gnu_ok);
    EXPECT_EQ(ListSizes("big.tar"), "3221225472 big\n") << LastError();
}

// A pax "size" record says where the entry's data ends, for GNU tar and python alike: the
// listing follows it, and the data the header's own size would cover is read as entries, as GNU
// tar reads it. A size for every later entry (a global record) fails, as it makes GNU tar fail.
TEST_F(Tar, PaxSizesAreReadAsGnuTarReadsThem) {
    auto pax = PaxEntry;
    std::string inner = Entry("smuggled.txt", "evil");
    inner.resize(1024, '\0');
    const struct {
        const char* what;
        std::string archive;
        const char* error;
    } cases[] = {
        {"smaller size", pax("size=0", 'x') + Entry("cover.txt", inner) + Entry("after", "ok"),
         nullptr},
        {"larger size",
         pax("size=1024", 'x') + Header("cover.txt", 0) + inner + Entry("after", "ok"), nullptr},
        {"global size", pax("size=0", 'g') + Entry("cover.txt", inner) + Entry("after", "ok"),
         "Invalid entry size"},
        {"size of letters", pax("size=1k", 'x') + Entry("cover.txt", inner), "Invalid entry size"},
    };
    for (const auto& c : cases) ListsAsGnuTar("pax.tar", c.archive, c.what, c.error);
}

// A directory or hard link entry has no data whatever its size field says; what follows its
// header is the next header, as GNU tar and python read it. Other entries, an old-style
// directory (a file whose name ends in "/") among them, have the data their size says, as GNU tar
// reads them.
TEST_F(Tar, EntriesWithoutDataAreReadAsGnuTarReadsThem) {
    std::string inner = Entry("smuggled.txt", "evil");
    inner.resize(1024, '\0');
    for (char type : {'5', '1', '2', '0', '\0'}) {
        data_.Write("nodata.tar", Header("d/", 1024, type) + inner + Entry("after.txt", "ok"));
        std::string expected;
        EXPECT_EQ(RunShell("tar -tf " + ShellQuote(data_ / "nodata.tar"), &expected), 0) << type;
        std::string listed;
        for (const std::string& name : List("nodata.tar")) listed += name + "\n";
        EXPECT_EQ(listed, expected) << type;
    }
}

// Bytes after the last entry that are too few for a block end the archive, as in GNU tar; an
// archive of fewer bytes than one block is none.
TEST_F(Tar, AShortLastBlockEndsTheArchive) {
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"one stray byte", Entry("a.txt", "hi") + "x"},
        {"zero bytes", Entry("a.txt", "hi") + std::string(100, '\0')},
        {"part of a header", Entry("a.txt", "hi") + Header("b.txt", 1).substr(0, 300)},
        {"511 bytes", Entry("a.txt", "hi") + Entry("b.txt", "b") + std::string(511, 'z')},
        {"nothing but a short block", std::string(100, 'x')},
    };
    for (const auto& c : cases) {
        data_.Write("short.tar", c.archive);
        bool gnu_ok = false;
        std::string expected = GnuListing(data_ / "short.tar", &gnu_ok);
        std::string listed;
        for (const std::string& name : List("short.tar")) listed += name + "\n";
        std::string names;
        RunShell("tar -tf " + ShellQuote(data_ / "short.tar"), &names);
        EXPECT_EQ(listed, names) << c.what;
        std::string out = std::string("short-") + std::to_string(&c - cases);
        EXPECT_EQ(Extract("short.tar", out), gnu_ok ? 1 : 0) << c.what;
        if (!gnu_ok) {
            EXPECT_EQ(LastError(), "Unexpected end of archive data") << c.what;
        }
    }
    EXPECT_EQ(TempDir::Read(data_ / "short-3/b.txt"), "b");
}

// A directory entry over a file replaces the file; a file entry over an empty directory replaces
// the directory, and the directory's mode, set at the end, never goes to that file; what cannot
// be made is skipped and named, and the entries after it are extracted. GNU tar's extraction of
// the same archive gives the same tree, and the same names are writable (the host's modes carry
// no more than that).
TEST_F(Tar, ExtractionGoesOnPastWhatItCannotMake) {
    auto with_mode = [](const std::string& name, const std::string& data, char type,
                        const char* mode) {
        std::string block = Header(name, data.size(), type, mode) + data;
        block.resize((block.size() + 511) / 512 * 512, '\0');
        return block;
    };
    data_.Write(
        "places.tar",
        with_mode("f", "file", '\0', "0000640") + with_mode("f/", "", '5', "0000555") +
            with_mode("d/", "", '5', "0000555") + with_mode("d", "now a file", '\0', "0000644") +
            with_mode("full/", "", '5', "0000755") + with_mode("full/in", "in", '\0', "0000644") +
            with_mode("full", "cannot", '\0', "0000644") +
            with_mode("after", "after", '\0', "0000444"));
    std::string gnu_out = data_ / "gnu";
    int gnu_status = RunShell("mkdir " + ShellQuote(gnu_out) + " && tar -xf " +
                              ShellQuote(data_ / "places.tar") + " -C " + ShellQuote(gnu_out));
    EXPECT_NE(gnu_status, 0);
    EXPECT_EQ(Extract("places.tar", "ours"), 0);
    EXPECT_EQ(LastError(), "Failed to open file \"ours/full\" for writing");
    const std::string list =
        " && find . | sort | xargs stat -c '%n %F' && echo writable: && find . -perm -u=w | sort";
    std::string gnu_tree, our_tree;
    ASSERT_EQ(RunShell("cd " + ShellQuote(gnu_out) + list, &gnu_tree), 0);
    ASSERT_EQ(RunShell("cd " + ShellQuote(data_ / "ours") + list, &our_tree), 0);
    EXPECT_EQ(our_tree, gnu_tree);
    EXPECT_EQ(TempDir::Read(data_ / "ours/after"), "after");
    EXPECT_EQ(TempDir::Read(data_ / "ours/d"), "now a file");
    EXPECT_TRUE(fs::is_directory(data_ / "ours/f"));
}

// A file entry that others may not read is its owner's alone from the moment it is made, before
// any of its bytes is written; the others get the usual mode of a new file. The host sets no
// mode afterwards but read-only.
TEST_F(Tar, EntriesOthersMayNotReadAreExtractedForTheirOwnerAlone) {
    const unsigned usual = 0666 & ~static_cast<unsigned>(CurrentUmask());
    const struct {
        const char* name;
        const char* mode;
        unsigned after;
    } cases[] = {
        {"private", "0000600", 0600},
        {"group", "0000640", 0600},
        {"read-only", "0000400", 0400},
        {"shared", "0000644", usual},
        {"shared-read-only", "0000444", usual & ~0222u},
    };
    std::string archive;
    for (const auto& c : cases) {
        std::string block = Header(c.name, 6, '\0', c.mode) + "secret";
        block.resize(1024, '\0');
        archive += block;
    }
    data_.Write("modes.tar", archive);
    ASSERT_EQ(Extract("modes.tar", "out"), 1) << LastError();
    for (const auto& c : cases) {
        struct stat st;
        ASSERT_EQ(lstat((data_ / (std::string("out/") + c.name)).c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.after) << c.name;
        EXPECT_EQ(TempDir::Read(data_ / (std::string("out/") + c.name)), "secret") << c.name;
    }
}

TEST_F(Tar, EntriesThatLeaveTheDirectoryAreRefused) {
    fs::create_directory(data_ / "target");
    const char* names[] = {"../escape", "a/../../escape", "/absolute", "..", "a\\..\\..\\escape"};
    for (const char* name : names) {
        data_.Write("evil.tar", Entry("ok", "fine") + Entry(name, "evil"));
        EXPECT_EQ(Extract("evil.tar", "target/in"), 0) << name;
        EXPECT_EQ(LastError(), std::string("Refusing to extract \"") + name +
                                   "\": the name leads outside the directory");
    }
    EXPECT_EQ(TempDir::Read(data_ / "target/in/ok"), "fine");
    // The entries after a refused one are extracted all the same; the result still says that
    // not everything was.
    data_.Write("evil-first.tar",
                Entry("../escape", "evil") + Entry("", "nameless") + Entry("after", "fine"));
    EXPECT_EQ(Extract("evil-first.tar", "target/first"), 0);
    EXPECT_EQ(LastError(), "Refusing to extract \"\": the name is empty");
    EXPECT_EQ(TempDir::Read(data_ / "target/first/after"), "fine");
    EXPECT_FALSE(TempDir::Exists(data_ / "target/escape"));
    EXPECT_FALSE(TempDir::Exists(data_ / "escape"));
    // Names that only look alike are fine.
    data_.Write("dots.tar", Entry("..dots", "1") + Entry("a/b..", "2") + Entry("./c", "3"));
    EXPECT_EQ(Extract("dots.tar", "dots"), 1) << LastError();
    EXPECT_EQ(TempDir::Read(data_ / "dots/a/b.."), "2");
}

// Symbolic links already in the target are never written through: a link where a file goes is
// replaced by the file (also a link whose target is missing), a link where a directory goes by
// the directory, and an entry below a linked directory is refused. The archive comes from GNU
// tar, which replaces such links the same way.
TEST_F(Tar, ExtractDoesNotWriteThroughPlantedLinks) {
    fs::create_directories(data_ / "src/d");
    fs::create_directories(data_ / "src/e");
    for (const char* name : {"f", "g", "d/x", "e/y", "z"})
        data_.Write(std::string("src/") + name, name);
    ASSERT_EQ(RunShell("tar --format=gnu -cf " + ShellQuote(data_ / "planted.tar") + " -C " +
                       ShellQuote(data_ / "src") + " f g d/x e z"),
              0);
    scripts_.Write("victim", "victim");
    fs::create_directories(data_ / "out");
    fs::create_symlink(scripts_ / "victim", data_ / "out/f");
    fs::create_symlink(scripts_ / "created", data_ / "out/g");
    fs::create_directory_symlink(scripts_.Path(), data_ / "out/d");
    fs::create_directory_symlink(scripts_.Path(), data_ / "out/e");
    EXPECT_EQ(Extract("planted.tar", "out"), 0);
    EXPECT_EQ(LastError(),
              "Refusing to extract \"d/x\": a directory of its name is a symbolic link");
    EXPECT_EQ(TempDir::Read(scripts_ / "victim"), "victim");
    EXPECT_FALSE(TempDir::Exists(scripts_ / "created"));
    EXPECT_FALSE(TempDir::Exists(scripts_ / "x"));
    EXPECT_FALSE(TempDir::Exists(scripts_ / "y"));
    EXPECT_FALSE(fs::is_symlink(data_ / "out/f"));
    EXPECT_EQ(TempDir::Read(data_ / "out/f"), "f");
    EXPECT_EQ(TempDir::Read(data_ / "out/g"), "g");
    EXPECT_FALSE(fs::is_symlink(data_ / "out/e"));
    EXPECT_EQ(TempDir::Read(data_ / "out/e/y"), "e/y");
    EXPECT_EQ(TempDir::Read(data_ / "out/z"), "z");
}

// Directory modes are set after the contents, as GNU tar sets them, so that a read-only
// directory of the archive still takes its files when the extraction does not run as root. Run
// as root (to whom no directory is read-only), the test runs itself again as the user nobody.
TEST_F(Tar, ReadOnlyDirectoriesTakeTheirContents) {
    std::string why_not;
    Runner runner = RunAsNobody("ReadOnlyDirectoriesTakeTheirContents", &why_not);
    if (runner == Runner::kNobodyCannotRun) GTEST_SKIP() << why_not;
    if (runner == Runner::kRanAsNobody) return;
    fs::create_directories(data_ / "src/ro/sub");
    data_.Write("src/ro/f", "f");
    data_.Write("src/ro/sub/g", "g");
    ASSERT_EQ(RunShell("cd " + ShellQuote(data_ / "src") +
                       " && chmod 555 ro/sub ro && tar --format=gnu -cf " +
                       ShellQuote(data_ / "ro.tar") + " ro"),
              0);
    ASSERT_EQ(Extract("ro.tar", "out"), 1) << LastError();
    EXPECT_EQ(TempDir::Read(data_ / "out/ro/f"), "f");
    EXPECT_EQ(TempDir::Read(data_ / "out/ro/sub/g"), "g");
    // The modes GNU tar gives the directories, extracting the archive as this user: the
    // archive's less the umask.
    fs::create_directories(data_ / "ref");
    ASSERT_EQ(
        RunShell("tar -xf " + ShellQuote(data_ / "ro.tar") + " -C " + ShellQuote(data_ / "ref")),
        0);
    for (const char* directory : {"ro", "ro/sub"}) {
        const fs::perms expected =
            fs::status(data_ / (std::string("ref/") + directory)).permissions();
        EXPECT_EQ(expected & fs::perms::all, static_cast<fs::perms>(0555 & ~CurrentUmask()));
        EXPECT_EQ(fs::status(data_ / (std::string("out/") + directory)).permissions(), expected)
            << directory;
    }
    // A link that cannot be removed (its directory is read-only) is not written through either:
    // a file cannot be made new there (not even through a link to nothing), and a directory's
    // mode does not go to where the link leads.
    fs::create_directories(data_ / "locked");
    fs::create_symlink(scripts_ / "created", data_ / "locked/f");
    fs::create_directory_symlink(scripts_.Path(), data_ / "locked/d");
    fs::permissions(data_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    data_.Write("f.tar", Entry("f", "through"));
    EXPECT_EQ(Extract("f.tar", "locked"), 0);
    EXPECT_EQ(LastError(), "Failed to open file \"locked/f\" for writing");
    EXPECT_FALSE(TempDir::Exists(scripts_ / "created"));
    fs::permissions(scripts_.Path(), fs::perms::owner_all);
    data_.Write("d.tar", Entry("d/", "", '5'));
    EXPECT_EQ(Extract("d.tar", "locked"), 0);
    EXPECT_EQ(LastError(), "Refusing to extract \"d/\": its name is a symbolic link");
    EXPECT_EQ(fs::status(scripts_.Path()).permissions(), fs::perms::owner_all);
}

// An archive of "." (as `tar -C dir -cf x.tar .` makes it) begins with "./" and that
// directory's mode. Extracted into the storage itself, its files come out and the storage keeps
// its mode: a configured directory's mode is never changed. Below the storage the directory
// takes the archive's mode, as with GNU tar.
TEST_F(Tar, AnArchiveOfDotLeavesTheStoragesModeAlone) {
    data_.Write("dot.tar", Header("./", 0, '5', "0000555") + Entry("./f", "f"));
    const auto mode = [](const std::string& path) {
        return fs::status(path).permissions() & fs::perms::all;
    };
    const fs::perms before = mode(data_.Path());
    ASSERT_EQ(Extract("dot.tar", ""), 1) << LastError();
    EXPECT_EQ(TempDir::Read(data_ / "f"), "f");
    EXPECT_EQ(mode(data_.Path()), before);
    ASSERT_EQ(Extract("dot.tar", "out"), 1) << LastError();
    EXPECT_EQ(TempDir::Read(data_ / "out/f"), "f");
    EXPECT_EQ(mode(data_ / "out"), static_cast<fs::perms>(0555 & ~CurrentUmask()));
}

TEST_F(Tar, FailuresKeepTheArchiveAndTheLastText) {
    EXPECT_EQ(List("missing.tar").size(), 0u);
    EXPECT_EQ(LastError(), "Failed to open archive");
    EXPECT_EQ(Extract("missing.tar", "x"), 0);
    MakeTree("tree");
    data_.Write("kept.tar", "old archive");
    // Without the engine's bzip2 library the archive cannot be written; nothing is left behind.
    TestProgram* bare = host_.StartProgram(scripts_.Path(), data_.Path());
    OwnedVariable result(
        host_.Call(bare, "tar_create",
                   {Value("kept.tar"), Value("data"), Value("tree"), Value("data"), Value("bz2")}));
    EXPECT_EQ(result->ValueInteger(), 0);
    OwnedVariable error(host_.Call(bare, "tar_last_error", {}));
    EXPECT_EQ(Text(error.get()), "System library \"BZ2\" is not registered");
    EXPECT_EQ(TempDir::Read(data_ / "kept.tar"), "old archive");
    EXPECT_FALSE(TempDir::Exists(data_ / "kept.tar.0"));
    // A listing failure leaves the last text as it was.
    EXPECT_EQ(Create("x.tar", "no-such-directory"), 0);
    EXPECT_EQ(LastError(), "Failed to open archive");
    // A success keeps it too.
    EXPECT_EQ(Create("kept.tar", "tree"), 1);
    EXPECT_EQ(LastError(), "Failed to open archive");
}

TEST_F(Tar, OneBzip2TableServesBothLibraries) {
    std::string error;
    ASSERT_NE(host_.Load(ZKB_SYSTEM_LIBRARY, &error), nullptr) << error;
    MakeTree("tree");
    ASSERT_EQ(Create("tree.tar", "tree", "bz2"), 1) << LastError();
    void* table = program_->LookupPersistent(false, "Zirk-BZ2-API", 12);
    ASSERT_NE(table, nullptr);
    Variable* output = Value("");
    EXPECT_EQ(CallInteger("bzip2_compress", {Value("abc"), Value(9), output}), 1);
    EXPECT_EQ(program_->LookupPersistent(false, "Zirk-BZ2-API", 12), table);
}

}  // namespace
