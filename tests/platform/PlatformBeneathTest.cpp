// Resolution below a directory with symbolic links followed by hand, and opening a name that
// must not pass through a link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/PathBeneath.h"
#include "platform/WinError.h"
#include "platform/WinFile.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class Beneath : public testing::Test {
   protected:
    // Builds a tree inside dir_ whose links stay below root_, lead above it, point at themselves,
    // or dangle. Relative targets resolve from the link's own directory, so a/b/top (../..) lands
    // on root_ and a/b/above (../../..) lands on dir_, outside root_.
    void SetUp() override {
        root_ = dir_ / "root";
        fs::create_directories(root_ + "/a/b");
        dir_.Write("outside.txt", "out");
        fs::create_symlink("a/b", root_ + "/to_b");
        fs::create_symlink("../..", root_ + "/a/b/top");
        fs::create_symlink("../../..", root_ + "/a/b/above");
        fs::create_symlink(root_ + "/a", root_ + "/absolute_a");
        fs::create_symlink(dir_ / "outside.txt", root_ + "/absolute_out");
        // The target climbs out of root_ through ".." and comes back into root/a, and the table
        // expects this to resolve below the root.
        fs::create_symlink(root_ + "/../root/a", root_ + "/absolute_dotted");
        fs::create_symlink("self", root_ + "/self");
        // Neither target exists, and the table expects ".." to be applied over the missing name:
        // a/missing/../../x becomes root/x, while dangling_up's extra ".." leaves the root.
        fs::create_symlink("missing/../../x", root_ + "/a/dangling_in");
        fs::create_symlink("missing/../../../x", root_ + "/a/dangling_up");
    }

    // The resolved text below the root ("=" + the rest), or the outcome's name.
    std::string Resolve(const char* relative, bool follow_last = true) {
        std::string resolved;
        // A kResolved text must begin with root_; otherwise it is reported whole with "not below:
        // " so the failure shows where it went.
        switch (ResolveBeneath(root_.c_str(), relative, follow_last, &resolved)) {
            case BeneathResult::kResolved:
                if (resolved.compare(0, root_.size(), root_) != 0) return "not below: " + resolved;
                // The root prefix is cut off so expectations read "=/a/b", and the root itself
                // reads "=".
                return "=" + resolved.substr(root_.size());
            case BeneathResult::kOutside:
                return "outside";
            case BeneathResult::kTooManyLinks:
                return "loop";
            case BeneathResult::kError:
                return "error";
        }
        // Only a result outside the four listed values reaches this, and it gives "?" so the
        // mismatch fails visibly.
        return "?";
    }

    // Each test gets its own directory, and root_ lies inside it so that dir_ also holds targets
    // outside the root.
    TempDir dir_;
    std::string root_;
};

// For example, "to_b/top/a" becomes a/b, then top (../..) gives the root, then a gives "=/a".
// follow_last false leaves only the last link unread, so "to_b/above" is kept but "to_b/above/x"
// still goes outside.
TEST_F(Beneath, FollowsLinksThatStayBelowAndRefusesTheRest) {
    const struct {
        const char* relative;
        bool follow_last;
        const char* expected;
    } cases[] = {
        {"", true, "="},
        {"a/b/file", true, "=/a/b/file"},
        {"to_b", true, "=/a/b"},
        {"to_b", false, "=/to_b"},
        {"to_b/x", false, "=/a/b/x"},
        {"to_b/top/a", true, "=/a"},
        {"to_b/top", true, "="},
        {"absolute_a/b", true, "=/a/b"},
        {"absolute_dotted/b", true, "=/a/b"},
        {"missing/x", true, "=/missing/x"},
        {"to_b/above", true, "outside"},
        {"to_b/above", false, "=/a/b/above"},
        {"to_b/above/x", false, "outside"},
        {"absolute_out", true, "outside"},
        {"absolute_out", false, "=/absolute_out"},
        {"a/dangling_in", true, "=/x"},
        {"a/dangling_up", true, "outside"},
        {"self", true, "loop"},
        {"self", false, "=/self"},
    };
    for (const auto& c : cases) {
        // Streaming the row's input lets a failure name the case that broke.
        EXPECT_EQ(Resolve(c.relative, c.follow_last), c.expected)
            << c.relative << " " << c.follow_last;
    }
}

TEST_F(Beneath, ALoopLeavesItsErrorForTheCaller) {
    EXPECT_EQ(Resolve("self"), "loop");
    // After kTooManyLinks the reason is left in the thread's last error, so a caller can report it
    // without a result code of its own.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
}

TEST_F(Beneath, OpeningWithoutLinksRefusesALinkInAnyPlace) {
    dir_.Write("root/a/b/f.txt", "f");
    // The root as it lies, so that the only links on the way are the test's (TMPDIR may be one).
    const std::string root = fs::canonical(root_).string();
    // One link sits in the middle of the name and one is the last component, and the flag must
    // refuse both.
    for (const std::string& name : {root + "/to_b/f.txt", root + "/absolute_out"}) {
        HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_NO_SYMBOLIC_LINKS, nullptr);
        EXPECT_EQ(handle, INVALID_HANDLE_VALUE) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME)) << name;
        // Without the flag the same name opens, which shows the refusal came from the link and not
        // from a missing file.
        handle = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << name;
        CloseHandle(handle);
    }
    // A name with no link on the way opens even with the flag.
    std::string plain = root + "/a/b/f.txt";
    HANDLE handle = CreateFileA(plain.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_NO_SYMBOLIC_LINKS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    CloseHandle(handle);
}

}  // namespace
