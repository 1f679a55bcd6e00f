// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes out of scope (also when a test assertion fails).
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

class TempDir {
   public:
    TempDir() {
        static std::atomic<unsigned> counter{0};
        std::random_device random;
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            auto candidate =
                base / ("zirk-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate.string();
                break;
            }
        }
    }
    ~TempDir() {
        std::error_code ignored;
        // Tests make files read-only; make everything writable again so that it can go.
        for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // The path of `name` inside the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes `content` to `name` inside the directory and returns its path.
    std::string Write(const std::string& name, const std::string& content) const {
        std::string file = *this / name;
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }

    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static bool Exists(const std::string& file) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
    }

   private:
    std::string path_;
};
