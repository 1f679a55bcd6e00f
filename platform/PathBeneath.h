// Resolution of a path below trusted directories, one component at a time on directory
// descriptors, with the symbolic links it passes through followed by hand, so that no link can
// lead out of the directories, not even one swapped in while the walk goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class BeneathResult {
    kResolved,
    kOutside,       // a link, or a ".." in a link's target, leads out of the directories
    kTooManyLinks,  // more links than a path may pass through (a loop)
    kError,         // a link could not be read

};

// A directory a walk starts from or a link may lead into: an open descriptor, taken once from
// the configured text (links in that text are trusted), with the text, its real path and the
// directory's identity.
class BeneathRoot {
   public:
    // Opens `text` (an absolute directory); false with the thread's last error set when it is
    // not an existing directory.
    bool Open(const char* text);
    // Back to no directory.
    void Close();
    // A copy holds its own descriptor.
    BeneathRoot() = default;
    BeneathRoot(const BeneathRoot& other);
    BeneathRoot& operator=(const BeneathRoot&) = delete;
    ~BeneathRoot();

    int Descriptor() const { return fd_; }
    const std::string& Text() const { return text_; }
    const std::string& Real() const { return real_; }
    // True when the identity is the root itself, or one of the directories above it.
    bool IsOrHolds(std::uint64_t device, std::uint64_t inode) const;
    std::uint64_t Device() const { return device_; }
    std::uint64_t Inode() const { return inode_; }

   private:
    int fd_ = -1;
    std::string text_;  // without a trailing '/', empty for "/"
    std::string real_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    // The identities of the directories above the root, up to "/", taken when it was opened.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> above_;
};

// Where a walk ended: the directory that holds the last component, open, and its name. `name`
// is "." when the path names a directory reached as a whole (the root itself, or a link's target
// ending in ".."). When a component on the way does not exist or is no directory, `parent` is -1
// and `error` holds the errno value that an operation on the place reports.
class BeneathPlace {
   public:
    BeneathPlace() = default;
    BeneathPlace(const BeneathPlace&) = delete;
    BeneathPlace& operator=(const BeneathPlace&) = delete;
    ~BeneathPlace();
    void Reset();

    int parent = -1;
    int error = 0;
    std::string name;
    std::size_t root = 0;                       // the index of the root the place lies below
    const BeneathRoot* root_reached = nullptr;  // that root; null for PlaceOfPath
    std::string below;  // the components below that root, joined by '/' (no link among them)

    // The root's text + "/" + `below` ("/" for the root "/" itself).
    std::string Text() const;
};

// Walks `relative` (components separated by '/'; ".." may only come from link targets) below
// `roots[start]`. Every symbolic link on the way is read and replaced by its target: a relative
// target continues from the link's directory, an absolute one must name a root (its text or its
// real path) or something below one, below which the walk then goes on. A ".." steps back only
// to the very directory the walk came through. With `follow_last` false a link in the last
// place is kept as it is. A component that does not exist (or cannot be examined) is taken as a
// plain name. kTooManyLinks and kError leave the reason as the thread's last error.
BeneathResult WalkBeneath(const std::vector<const BeneathRoot*>& roots, std::size_t start,
                          const char* relative, bool follow_last, BeneathPlace* place);

// The place of a path taken as it stands (its links followed up to the last component): its
// directory opened as the text before the last '/' names it, and the rest as the name. False,
// with the thread's last error set, when that directory cannot be opened.
bool PlaceOfPath(const char* path, BeneathPlace* place);

// Sets the thread's last error from a place whose directory could not be reached.
void ReportPlaceError(const BeneathPlace& place);

// The text form for a caller that wants a path: walks as above from `root` (with `other_roots`
// as further roots) and on kResolved gives the root's text + "/" + the components.
BeneathResult ResolveBeneath(const char* root, const char* relative, bool follow_last,
                             std::string* resolved,
                             const std::vector<std::string>& other_roots = {});
