// Tar archives, plain or bzip2-compressed, through ZKBArchive as a script calls it: the input is
// written into the data storage, listed with tar_directory, extracted with tar_extract, and what
// was extracted is packed again with tar_create and listed once more.
//
// Besides the sanitizers, the target checks that nothing lands outside the directory extracted
// into, that only files and directories are made there, and that an archive tar_create made of
// the extracted tree lists every file it packed.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/fuzz/LibraryFuzzHost.h"

namespace {

namespace fs = std::filesystem;

// Larger archives only repeat what small ones reach, slower.
constexpr size_t kLargestInput = 512 * 1024;
// Larger extracted trees are packed again only plainly: compressing them is slow. Deeper ones
// are not packed again: each level costs a walk of the whole path (bench/DeepPathBench.cpp).
constexpr uintmax_t kLargestCompressedTree = 256 * 1024;
constexpr int kDeepestPackedTree = 64;
// No file the target writes may be larger: an entry that claims gigabytes of data (from a small
// compressed archive) fails its write instead of filling the disk.
constexpr rlim_t kLargestFile = 64 * 1024 * 1024;

void Check(bool condition) {
    if (!condition) std::abort();
}

// The regular files below directory that tar_create packs (no name component begins with "."),
// their bytes, the deepest level (up to one past kDeepestPackedTree), and whether everything
// there (to that depth) is a regular file or a directory.
int PackedFiles(const std::string& directory, uintmax_t* bytes, int* depth,
                bool* only_files_and_directories) {
    int files = 0;
    *bytes = 0;
    *depth = 0;
    *only_files_and_directories = true;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(directory, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        *depth = std::max(*depth, it.depth() + 1);
        fs::file_status status = it->symlink_status(ignored);
        if (fs::is_directory(status)) {
            // A tree deeper than is packed again is only walked to that depth.
            if (it->path().filename().string()[0] == '.' || *depth > kDeepestPackedTree) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (!fs::is_regular_file(status)) {
            *only_files_and_directories = false;
            continue;
        }
        if (it->path().filename().string()[0] == '.') continue;
        files++;
        *bytes += it->file_size(ignored);
    }
    return files;
}

// The names directly in a directory.
std::string Listing(const std::string& directory) {
    std::string names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(directory, ignored)) {
        names += entry.path().filename().string() + "\n";
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rlimit limit{kLargestFile, kLargestFile};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    LibraryFuzzHost::Get({ZKB_ARCHIVE_LIBRARY});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kLargestInput) return 0;
    LibraryFuzzHost& host = LibraryFuzzHost::Get({ZKB_ARCHIVE_LIBRARY});
    LibraryFuzzHost::Run run(host);
    run.Program()->RegisterSystemLibrary("BZ2", ZKB_BZIP2_SHARED_LIBRARY);
    run.WriteData("in.tar", data, size);

    Variable* listing = run.Text("");
    int listed = run.CallInteger("tar_directory", {run.Text("in.tar"), run.Text("data"), listing});
    Check(listed >= 0);
    run.Call("tar_extract",
             {run.Text("in.tar"), run.Text("data"), run.Text("out"), run.Text("data")});
    run.Call("tar_last_error", {});

    // Only the storage directories above the data, nothing but the archive and the directory
    // extracted into beside it, and below it only files and directories.
    Check(Listing(host.Root()) == "data\nscripts\n" || Listing(host.Root()) == "scripts\ndata\n");
    Check(Listing(host.Scripts()).empty());
    std::string beside = Listing(host.Data());
    Check(beside == "in.tar\n" || beside == "in.tar\nout\n" || beside == "out\nin.tar\n");
    if (beside == "in.tar\n") return 0;
    bool only_files_and_directories = false;
    uintmax_t bytes = 0;
    int depth = 0;
    int files = PackedFiles(host.Data() + "/out", &bytes, &depth, &only_files_and_directories);
    Check(only_files_and_directories);
    if (depth > kDeepestPackedTree) return 0;

    // Packed again (compressed when the input was), the tree lists every file it holds.
    bool compressed = size >= 3 && std::memcmp(data, "BZh", 3) == 0;
    for (const char* flags : {"", "bz2"}) {
        if (*flags != '\0' && (!compressed || bytes > kLargestCompressedTree)) break;
        if (run.CallInteger("tar_create", {run.Text("again.tar"), run.Text("data"), run.Text("out"),
                                           run.Text("data"), run.Text(flags)}) != 1) {
            continue;
        }
        Variable* again = run.Text("");
        Check(run.CallInteger("tar_directory", {run.Text("again.tar"), run.Text("data"), again}) ==
              files);
    }
    return 0;
}
