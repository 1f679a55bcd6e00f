// The template library's file layer and builtin lookup over the test host: which storage each
// operation reaches, the errors that come back, and what the lookup learns from the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assembler/Function.h"
#include "builtins/ZKBTemplate/APIFileManager.h"
#include "builtins/ZKBTemplate/ExternalFunctionLookup.h"
#include "core/File.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "values/Dictionary.h"

namespace {

// Each test gets two empty temporary directories, one as the program's script storage and one as
// its data storage, and a program started on the test host over them.
class HostFilesTest : public ::testing::Test {
   protected:
    void SetUp() override { program_ = host_.StartProgram(scripts_.Path(), data_.Path()); }
    // The library API takes the program as an opaque zkProgram handle. The fixture keeps the
    // concrete TestProgram so that it can inspect open files, errors and answers.
    zkProgram Program() { return reinterpret_cast<zkProgram>(program_); }
    // Copies the manager's last error by its length.
    std::string Error(FileManager& files) {
        return std::string(files.Error().Text(), static_cast<size_t>(files.Error().Length()));
    }

    TempDir scripts_;
    TempDir data_;
    TestHost host_;
    TestProgram* program_ = nullptr;
};

// A name with no location lands in the script storage, as kLocationScript does; data and temporary
// both land in the data storage. Each file is written, read back from offset 1, and then checked
// on disk after it is closed.
TEST_F(HostFilesTest, AbsolutePathsGoToTheScriptStorageAndOtherLocationsToTheData) {
    APIFileManager files(Program());
    const int kCreate = FileManager::kOpenRead | FileManager::kOpenWrite |
                        FileManager::kOpenCreate | FileManager::kOpenTruncate;
    const struct {
        const char* name;
        int location;  // -1: the absolute form
        const TempDir* storage;
    } cases[] = {{"absolute.txt", -1, &scripts_},
                 {"script.txt", FileManager::kLocationScript, &scripts_},
                 {"data.txt", FileManager::kLocationData, &data_},
                 {"temporary.txt", FileManager::kLocationTemporary, &data_}};
    for (const auto& c : cases) {
        File* file =
            c.location < 0 ? files.Open(c.name, kCreate) : files.Open(c.location, c.name, kCreate);
        ASSERT_NE(file, nullptr) << c.name << ": " << Error(files);
        EXPECT_EQ(file->Write("hello", 5), 5);
        EXPECT_EQ(file->Seek(1), 1);
        // Zeroed, so the 4 bytes read from offset 1 of "hello" are followed by a NUL for
        // EXPECT_STREQ.
        char buffer[8] = {};
        EXPECT_EQ(file->Read(buffer, 8), 4);
        EXPECT_STREQ(buffer, "ello");
        EXPECT_EQ(file->Length(), 5);
        delete file;  // closes the host's file
        EXPECT_EQ(TempDir::Read(*c.storage / c.name), "hello") << c.name;
    }
    // Every deleted File closed its host file, so none stays open on the program.
    EXPECT_EQ(program_->OpenFiles(), 0);
}

TEST_F(HostFilesTest, FailuresCarryTheHostsText) {
    APIFileManager files(Program());
    EXPECT_EQ(files.Open(FileManager::kLocationData, "missing/x", FileManager::kOpenRead), nullptr);
    EXPECT_NE(Error(files), "");
    // The manager's error is exactly the host's last file error text.
    EXPECT_EQ(Error(files), std::string(program_->FileError().Text()));

    // TouchFile maps the core's locations to the host's like every other operation.
    EXPECT_TRUE(files.TouchFile(FileManager::kLocationData, "d.txt"));
    EXPECT_TRUE(TempDir::Exists(data_ / "d.txt"));
    EXPECT_TRUE(files.TouchFile(FileManager::kLocationScript, "t.txt"));
    EXPECT_TRUE(TempDir::Exists(scripts_ / "t.txt"));

    bool exists = true;
    EXPECT_TRUE(files.Exists(FileManager::kLocationData, "nothing", exists));
    EXPECT_FALSE(exists);
    // t.txt was touched only in the script storage. The form without a location finds it there,
    // like Open with an absolute name.
    EXPECT_TRUE(files.Exists("t.txt", exists));
    EXPECT_TRUE(exists);

    // The lock operations all fail with an "unimplemented" message; Lock and Lock_Valid answer 2,
    // and Lock_Delete answers false.
    EXPECT_EQ(files.Lock("l"), 2);
    EXPECT_EQ(Error(files), "APIFileManager::Lock unimplemented");
    EXPECT_EQ(files.Lock_Valid(FileManager::kLocationData, "l"), 2);
    EXPECT_EQ(Error(files), "APIFileManager::Lock_Valid unimplemented");
    EXPECT_FALSE(files.Lock_Delete("l"));
    EXPECT_EQ(Error(files), "APIFileManager::Lock_Delete unimplemented");
    EXPECT_EQ(files.NormalizePath(0, "a/../b", nullptr, nullptr), nullptr);
}

// The name comes back as a new[] array owned by the caller, hence delete[]. With an empty
// directory the name ends in the prefix plus ".0"; with "tmp" it ends in "tmp/zka.0". Only the
// tail is compared.
TEST_F(HostFilesTest, TemporaryFilesJoinDirectoryAndPrefix) {
    APIFileManager files(Program());
    std::filesystem::create_directory(data_ / "tmp");
    const int kMode = FileManager::kOpenRead | FileManager::kOpenWrite;
    const struct {
        const char* directory;
        const char* expected;
    } cases[] = {{"", "zka.0"}, {"tmp", "tmp/zka.0"}};
    for (const auto& c : cases) {
        char* name = nullptr;
        File* file =
            files.MakeTemporary(FileManager::kLocationData, c.directory, "zka", &name, kMode);
        ASSERT_NE(file, nullptr) << Error(files);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(
            std::string(name).substr(std::string(name).size() - std::string(c.expected).size()),
            c.expected);
        EXPECT_TRUE(TempDir::Exists(data_ / c.expected));
        delete[] name;
        delete file;
    }
}

// Any non-zero answer of the host is a yes.
TEST_F(HostFilesTest, ExistsAndIsDirectoryTakeAnyNonZeroAnswer) {
    APIFileManager files(Program());
    data_.Write("f", "1");
    std::filesystem::create_directory(data_ / "d");
    // SetFileYes sets the value the host gives for a yes. Using 2 and -1 checks that the manager
    // treats any non-zero answer as yes, while a missing file, or a file asked about as a
    // directory, still reads as no.
    for (int yes : {1, 2, -1}) {
        program_->SetFileYes(yes);
        bool exists = false;
        bool directory = false;
        EXPECT_TRUE(files.Exists(FileManager::kLocationData, "f", exists));
        EXPECT_TRUE(files.IsDirectory(FileManager::kLocationData, "d", directory));
        EXPECT_TRUE(exists) << yes;
        EXPECT_TRUE(directory) << yes;
        EXPECT_TRUE(files.Exists(FileManager::kLocationData, "none", exists));
        EXPECT_TRUE(files.IsDirectory(FileManager::kLocationData, "f", directory));
        EXPECT_FALSE(exists) << yes;
        EXPECT_FALSE(directory) << yes;
    }
}

// MakeDirectory and IsDirectory go through the manager, while the file inside is written directly.
// found is accumulated because the listing may hold other names. Listing a missing directory fails
// and leaves an error set.
TEST_F(HostFilesTest, ListingAndDirectories) {
    APIFileManager files(Program());
    EXPECT_TRUE(files.MakeDirectory(FileManager::kLocationData, "d"));
    bool directory = false;
    EXPECT_TRUE(files.IsDirectory(FileManager::kLocationData, "d", directory));
    EXPECT_TRUE(directory);
    data_.Write("d/a", "1");
    List<String> names(1);
    ASSERT_TRUE(files.Listing(FileManager::kLocationData, "d", &names));
    bool found = false;
    for (String* name = names.First(); name != nullptr; name = names.Next()) {
        found = found || std::string(name->Text()) == "a";
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(files.Listing(FileManager::kLocationData, "none", &names));
    EXPECT_NE(Error(files), "");
    EXPECT_EQ(files.PathSeparator(), '/');
}

// Find ignores case. It stores the function under the lowercase name the library registered, and
// it does not cache a miss, so the same name is found once the test library is loaded. Repeated
// Finds and a later miss leave Count at 1; "test_Echo" is passed with its full length of 9.
TEST_F(HostFilesTest, LookupLearnsEachBuiltinOnceUnderItsOwnName) {
    Dictionary dictionary;
    ExternalFunctionLookup lookup(Program(), &dictionary);
    // Not known yet: asked again later rather than remembered as missing.
    EXPECT_EQ(lookup.Find("TEST_ECHO", -1), nullptr);
    std::string error;
    ASSERT_NE(host_.Load(ZKB_HOST_TEST_LIBRARY, &error), nullptr) << error;
    Function* echo = lookup.Find("TEST_ECHO", -1);
    ASSERT_NE(echo, nullptr);
    EXPECT_STREQ(echo->Name().Text(), "test_echo");
    EXPECT_EQ(echo->Flags(), kFunctionExternal);
    ASSERT_EQ(echo->Parameters().Count(), 2);
    EXPECT_STREQ(echo->Parameters().First()->Name().Text(), "value");
    EXPECT_EQ(echo->Parameters().First()->ByReference(), 0);
    EXPECT_EQ(echo->Parameters().Next()->ByReference(), 1);
    EXPECT_EQ(lookup.Find("test_Echo", 9), echo);
    EXPECT_EQ(lookup.Count(), 1);
    EXPECT_EQ(lookup.Find("no_such_builtin", -1), nullptr);
    EXPECT_EQ(lookup.Count(), 1);
}

}  // namespace
