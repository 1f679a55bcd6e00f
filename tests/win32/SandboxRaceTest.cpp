// The relative operations while another thread swaps a directory of their path with a link that
// leads out of the data directory (renameat2 with RENAME_EXCHANGE, as fast as it can): nothing
// outside may change, and nothing of it may be read, listed or disclosed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "core/File.h"
#include "core/List.h"
#include "core/win32/Win32FileManager.h"
#include "tests/support/TempDir.h"
#include "tests/win32/TestApplication.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCallsPerOperation = 2000;
constexpr const char* kOutsideText = "outside contents, 31 bytes long";
constexpr const char* kOutsideOnly = "secret_name";

// Everything about a tree that an escaped operation could change: names, kinds, permissions,
// sizes, times and contents.
std::string Snapshot(const std::string& root) {
    std::ostringstream out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat status;
        lstat(entry.path().c_str(), &status);
        out << entry.path().string() << ' ' << std::oct << status.st_mode << std::dec << ' '
            << status.st_size << ' ' << status.st_mtim.tv_sec << '.' << status.st_mtim.tv_nsec;
        if (S_ISREG(status.st_mode)) out << ' ' << TempDir::Read(entry.path().string());
        out << '\n';
    }
    return out.str();
}

// Exchanges two names again and again until stopped.
class Swapper {
   public:
    Swapper(const std::string& a, const std::string& b)
        : thread_([this, a, b] {
              while (!stop_) {
                  renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
                  swaps_++;
              }
          }) {}
    ~Swapper() {
        stop_ = true;
        thread_.join();
    }
    long Swaps() const { return swaps_; }

   private:
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};

class SandboxRace : public testing::Test {
   protected:
    void SetUp() override {
        data_ = dir_ / "data";
        outside_ = dir_ / "outside";
        // The same names inside and outside, so that an operation that escapes finds what it
        // looks for; the outside holds one name more, and other contents.
        for (const std::string& top : {data_ + "/d", outside_}) {
            fs::create_directories(top + "/sub/empty");
            std::ofstream(top + "/f") << (top == outside_ ? kOutsideText : "in");
            std::ofstream(top + "/sub/g") << (top == outside_ ? kOutsideText : "in");
        }
        std::ofstream(outside_ + "/" + kOutsideOnly) << kOutsideText;
        fs::create_symlink(outside_, data_ + "/swap");
        std::ofstream(data_ + "/plain") << "plain";
        ASSERT_TRUE(manager_.SetDataDirectory(data_.c_str())) << manager_.Error().Text();
    }

    // Runs `operation` many times while the names `a` and `b` of the data directory change
    // places; after every call the outside must be as it was.
    void Race(const char* what, const std::function<void()>& operation, const char* a = "d",
              const char* b = "swap") {
        // Each row is judged on its own, against the outside as the rows before left it.
        std::string before = Snapshot(outside_);
        Swapper swapper(data_ + "/" + a, data_ + "/" + b);
        for (int i = 0; i < kCallsPerOperation; i++) {
            operation();
            std::string now = Snapshot(outside_);
            if (now != before) {
                ADD_FAILURE() << what << " changed the outside at call " << i << ":\n" << now;
                return;
            }
        }
    }

    // Opens `path` with `mode` and writes a byte when it opened.
    void WriteTo(const char* path, int mode) {
        std::unique_ptr<File> file(manager_.Open(0, path, FileManager::kOpenWrite | mode));
        if (file) file->Write("x", 1);
    }

    std::string ReadAll(const char* path) {
        std::unique_ptr<File> file(manager_.Open(0, path, FileManager::kOpenRead));
        if (file == nullptr) return "";
        char buffer[64] = {};
        std::int64_t count = file->Read(buffer, sizeof buffer - 1);
        return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : "";
    }

    TempDir dir_;
    std::string data_;
    std::string outside_;
    TestApplication application_;
    Win32FileManager manager_{&application_};
};

TEST_F(SandboxRace, NoOperationReachesOutThroughASwappedDirectory) {
    const std::size_t outside_size = std::string(kOutsideText).size();
    const struct {
        const char* what;
        std::function<void()> operation;
    } rows[] = {
        {"delete a file", [&] { manager_.Delete(0, "d/f"); }},
        {"delete a directory", [&] { manager_.RemoveDirectory(0, "d/sub/empty"); }},
        {"create a file",
         [&] {
             std::unique_ptr<File> file(
                 manager_.Open(0, "d/new", FileManager::kOpenWrite | FileManager::kOpenCreate));
             if (file) file->Write("script bytes", 12);
         }},
        {"rename out of it", [&] { manager_.Rename(0, "d/sub/g", 0, "moved"); }},
        {"rename into it", [&] { manager_.Rename(0, "plain", 0, "d/planted"); }},
        {"copy out of it",
         [&] {
             if (manager_.Copy(0, "d/f", 0, "copied")) {
                 EXPECT_NE(ReadAll("copied"), kOutsideText);
             }
         }},
        {"copy into it", [&] { manager_.Copy(0, "plain", 0, "d/f"); }},
        {"make a directory", [&] { manager_.MakeDirectory(0, "d/newdir"); }},
        {"make a link", [&] { manager_.MakeSymbolicLink(0, "plain", 0, "d/link"); }},
        {"take a lock",
         [&] {
             if (manager_.Lock(0, "d/lock") == FileManager::kLockTaken) {
                 manager_.Lock_Delete(0, "d/lock");
             }
         }},
        {"change a mode",
         [&] {
             manager_.ChangeMode(0, "d/f", 0444);
             manager_.ChangeMode(0, "d/f", 0644);
         }},
        {"list a directory",
         [&] {
             List<String> names(1);
             if (manager_.Listing(0, "d", &names)) {
                 for (String* name = names.First(); name != nullptr; name = names.Next()) {
                     EXPECT_STRNE(name->Text(), kOutsideOnly);
                 }
             }
         }},
        {"test existence",
         [&] {
             bool exists = false;
             manager_.Exists(0, std::string("d/").append(kOutsideOnly).c_str(), exists);
             EXPECT_FALSE(exists);
         }},
        {"read a file", [&] { EXPECT_NE(ReadAll("d/f"), kOutsideText); }},
        {"overwrite a file", [&] { WriteTo("d/f", FileManager::kOpenTruncate); }},
        {"append to a file", [&] { WriteTo("d/f", FileManager::kOpenAppend); }},
        {"set a time", [&] { manager_.SetTime(0, "d/f", 1000000000); }},
        {"touch a file", [&] { manager_.TouchFile(0, "d/sub/g"); }},
        {"take a size",
         [&] {
             std::int64_t size = 0;
             if (manager_.Size(0, "d/sub/g", size)) {
                 EXPECT_NE(static_cast<std::size_t>(size), outside_size);
             }
         }},
        {"make a temporary file",
         [&] {
             char* name = nullptr;
             std::unique_ptr<File> file(
                 manager_.MakeTemporary(0, "d/t", &name, FileManager::kOpenWrite));
             if (file) manager_.Delete(0, name);
             delete[] name;
         }},
    };
    for (const auto& row : rows) Race(row.what, row.operation);
}

// The last component itself swapped: a file inside with a link to a file outside.
TEST_F(SandboxRace, NoOperationReachesOutThroughASwappedLastName) {
    fs::create_symlink(outside_ + "/f", data_ + "/swapfile");
    std::ofstream(data_ + "/file") << "in";
    const struct {
        const char* what;
        std::function<void()> operation;
    } rows[] = {
        {"read", [&] { EXPECT_NE(ReadAll("file"), kOutsideText); }},
        {"overwrite", [&] { WriteTo("file", FileManager::kOpenCreate); }},
        {"copy from",
         [&] {
             if (manager_.Copy(0, "file", 0, "copied")) {
                 EXPECT_NE(ReadAll("copied"), kOutsideText);
             }
         }},
        {"copy onto", [&] { manager_.Copy(0, "plain", 0, "file"); }},
        {"change a mode",
         [&] {
             manager_.ChangeMode(0, "file", 0444);
             manager_.ChangeMode(0, "file", 0644);
         }},
        {"set a time", [&] { manager_.SetTime(0, "file", 1000000000); }},
        {"take a size",
         [&] {
             std::int64_t size = 0;
             if (manager_.Size(0, "file", size)) {
                 EXPECT_NE(static_cast<std::size_t>(size), std::string(kOutsideText).size());
             }
         }},
    };
    for (const auto& row : rows) Race(row.what, row.operation, "file", "swapfile");
}

}  // namespace
