/*
 * Resolves a path inside one or more root directories so that it cannot lead out of them, doing by
 * hand what the kernel does: each component is opened with O_PATH and O_NOFOLLOW relative to the
 * directory reached, each symbolic link's target is pushed back onto a stack of pending
 * components, and ".." goes only back to the directory the walk came through. A BeneathRoot holds
 * a root's descriptor, its identity, the identities of the directories above it, and its text and
 * real path, against which absolute link targets are matched to pick the root the walk continues
 * in. WalkBeneath first tries one openat2 call, falls back to the walk, and fills a BeneathPlace
 * with a parent descriptor and a last name. ResolveBeneath turns that into text, and PlaceOfPath
 * opens a path's directory without any containment.
 */
#include "platform/PathBeneath.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <deque>
#include <memory>

#include "platform/ErrorState.h"

namespace {

// As many links as the kernel follows in one path.
constexpr int kLinkLimit = 40;
// Bounds the climb from a root to "/" when its identities are taken.
constexpr int kLevelsAboveLimit = 4096;

using Identity = std::pair<std::uint64_t, std::uint64_t>;

// Device and inode together tell a directory apart whatever descriptor or name reaches it: the
// walk compares them to check that ".." leads back where it came from.
Identity IdentityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// An open descriptor that closes itself.
class OwnedFd {
   public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    ~OwnedFd() { Reset(-1); }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor to the caller, who must close it; this object then closes nothing.
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd) {
        // Reset(-1) only closes, which is also what the destructor does.
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

   private:
    int fd_;
};

// A descriptor of the name itself: a link is opened as the link, never followed.
int OpenPath(int directory, const char* name, int extra) {
    // Retried on EINTR; `extra` as O_DIRECTORY makes the open fail on anything but a directory.
    int fd;
    do {
        fd = openat(directory, name, O_PATH | O_NOFOLLOW | O_CLOEXEC | extra);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Pushes the components of `text` onto `stack` so that its first component is on top.
void PushComponents(const char* text, std::size_t length, std::vector<std::string>* stack) {
    // Scans from the end, so the last component is pushed first and the first ends at the back of
    // the vector, where the walk pops it. Empty components and leading slashes are dropped:
    // "/a//b/" gives ["b", "a"].
    std::size_t end = length;
    while (end > 0) {
        while (end > 0 && text[end - 1] == '/') end--;
        std::size_t start = end;
        while (start > 0 && text[start - 1] != '/') start--;
        if (end > start) stack->emplace_back(text + start, end - start);
        end = start;
    }
}

// The components of `absolute` after `base` when `base` names it or a directory above it.
// Absolute link targets are compared with ".." and "." taken lexically.
bool StripBase(const std::string& base, const std::string& absolute, std::string* rest) {
    std::vector<std::string> base_parts;
    std::vector<std::string> parts;
    PushComponents(base.data(), base.size(), &base_parts);
    PushComponents(absolute.data(), absolute.size(), &parts);
    std::vector<std::string> kept;
    // The stack is read from its bottom, so the components come in path order. A ".." with nothing
    // kept is dropped, as at "/".
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (*it == ".") continue;
        if (*it == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(*it);
    }
    // For base "/srv/root" and target "/srv/root/../root/lib/x", kept is [srv, root, lib, x]; its
    // first two match base_parts read backwards, and rest becomes "lib/x". A target equal to the
    // base gives an empty rest.
    if (kept.size() < base_parts.size()) return false;
    for (std::size_t i = 0; i < base_parts.size(); i++) {
        if (kept[i] != base_parts[base_parts.size() - 1 - i]) return false;
    }
    rest->clear();
    for (std::size_t i = base_parts.size(); i < kept.size(); i++) {
        if (!rest->empty()) *rest += '/';
        *rest += kept[i];
    }
    return true;
}

void Append(std::string* text, const std::string& name) {
    // Joins with a '/' only between names, so the result never starts with one.
    if (!text->empty()) *text += '/';
    *text += name;
}

// The directory part of a path without links in one call: the kernel refuses every link and
// every way out. -1 when that cannot be done (a link on the way, a missing component, no
// openat2); the walk by hand then decides.
int OpenDirectoryWithoutLinks(int root, const std::string& below) {
    // A file directly in the root gets a duplicate of the root's descriptor, so that the caller
    // can own and close it like any other.
    if (below.empty()) return fcntl(root, F_DUPFD_CLOEXEC, 0);
    struct open_how how = {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // RESOLVE_BENEATH refuses any ".." or absolute path that would leave the root, and
    // RESOLVE_NO_SYMLINKS fails on any link, so a link on the way sends the caller to the walk by
    // hand. A kernel without openat2 fails here too.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
        fd = syscall(SYS_openat2, root, below.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return static_cast<int>(fd);
}

// The walk for the common path that holds no link and no "." or "..": the directory part in
// one call, the last component examined apart. False when the walk by hand must decide.
bool WalkWithoutLinks(const BeneathRoot& root, const char* relative, bool follow_last,
                      BeneathPlace* place) {
    while (*relative == '/') relative++;
    std::string text(relative);
    while (!text.empty() && text.back() == '/') text.pop_back();
    if (text.empty()) return false;
    // Only a text of plain names joined by single separators goes this way.
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::size_t length = end - start;
        // An empty component ("a//b"), "." or ".." makes the walk by hand decide.
        if (length == 0 ||
            (text[start] == '.' && (length == 1 || (length == 2 && text[start + 1] == '.')))) {
            return false;
        }
        start = end + 1;
    }
    std::size_t cut = text.rfind('/');
    std::string directory = cut == std::string::npos ? std::string() : text.substr(0, cut);
    std::string last = cut == std::string::npos ? text : text.substr(cut + 1);
    OwnedFd parent(OpenDirectoryWithoutLinks(root.Descriptor(), directory));
    if (parent.Get() < 0) return false;
    if (follow_last) {
        struct stat status;
        // When the last component is to be followed, a link there must be read by the walk. A last
        // component that does not exist, or that is no link, is left as the name.
        if (fstatat(parent.Get(), last.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(status.st_mode)) {
            return false;
        }
    }
    // The place owns the parent from here. For "a/b/c", name is "c" and below "a/b/c".
    place->parent = parent.Release();
    place->name = std::move(last);
    place->below = std::move(text);
    return true;
}

}  // namespace

// device_ and inode_ stay set, but IsOrHolds answers false once fd_ is -1.
void BeneathRoot::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    above_.clear();
    text_.clear();
    real_.clear();
}

bool BeneathRoot::Open(const char* text) {
    Close();
    int fd;
    do {
        fd = open(text, O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        int error = errno;
        if (fd >= 0) close(fd);
        // On failure the root is left closed and the error state is set from errno.
        platform_internal::SetErrorFromErrno(error);
        return false;
    }
    fd_ = fd;
    device_ = IdentityOf(status).first;
    inode_ = IdentityOf(status).second;
    text_ = text;
    while (!text_.empty() && text_.back() == '/') text_.pop_back();
    real_.clear();
    // The real path is a second prefix that absolute link targets may carry; it is left empty for
    // "/" or when it cannot be resolved, and the walk then skips it.
    if (char* resolved = realpath(text, nullptr)) {
        real_ = resolved;
        free(resolved);
        if (real_ == "/") real_.clear();
    }
    Identity below = IdentityOf(status);
    OwnedFd current(fcntl(fd_, F_DUPFD_CLOEXEC, 0));
    // Climbs by "..", recording each parent, until ".." gives the directory itself (as at "/"), an
    // open fails, or the limit is met. For a root at /a/b, above_ holds /a and then /.
    for (int level = 0; level < kLevelsAboveLimit && current.Get() >= 0; level++) {
        OwnedFd up(OpenPath(current.Get(), "..", O_DIRECTORY));
        if (up.Get() < 0 || fstat(up.Get(), &status) != 0 || IdentityOf(status) == below) break;
        below = IdentityOf(status);
        above_.push_back(below);
        current.Reset(up.Release());
    }
    return true;
}

BeneathRoot::BeneathRoot(const BeneathRoot& other)
    : fd_(other.fd_ >= 0 ? fcntl(other.fd_, F_DUPFD_CLOEXEC, 0) : -1),
      text_(other.text_),
      real_(other.real_),
      device_(other.device_),
      inode_(other.inode_),
      above_(other.above_) {}

BeneathRoot::~BeneathRoot() {
    if (fd_ >= 0) close(fd_);
}

// True for the root itself or for any directory that holds it, that is, one recorded above it when
// it was opened.
bool BeneathRoot::IsOrHolds(std::uint64_t device, std::uint64_t inode) const {
    if (fd_ < 0) return false;
    Identity identity{device, inode};
    if (identity == Identity{device_, inode_}) return true;
    for (const Identity& above : above_) {
        if (above == identity) return true;
    }
    return false;
}

BeneathPlace::~BeneathPlace() { Reset(); }

void BeneathPlace::Reset() {
    // Clears everything so a place can be reused for another walk.
    if (parent >= 0) close(parent);
    parent = -1;
    error = 0;
    name.clear();
    root = 0;
    root_reached = nullptr;
    below.clear();
}

std::string BeneathPlace::Text() const {
    // Root "/srv" and below "a/b" give "/srv/a/b". The root "/" with nothing below gives "/".
    std::string text = root_reached != nullptr ? root_reached->Text() : std::string();
    if (!below.empty()) text += "/" + below;
    if (text.empty()) text = "/";
    return text;
}

BeneathResult WalkBeneath(const std::vector<const BeneathRoot*>& roots, std::size_t start,
                          const char* relative, bool follow_last, BeneathPlace* place) {
    // The starting root is named at once, so that a walk that fails still says which root it was
    // in.
    place->Reset();
    place->root = start;
    place->root_reached = roots[start];
    // An empty relative path skips the single call; the loop then ends at once, and the place is
    // the root itself, named ".".
    if (*relative != '\0' && WalkWithoutLinks(*roots[start], relative, follow_last, place)) {
        return BeneathResult::kResolved;
    }
    std::vector<std::string> pending;  // the components to come, the next one on top
    PushComponents(relative, strlen(relative), &pending);
    std::size_t current = start;
    OwnedFd below_root;  // the directory reached, when it is not the root itself
    auto at = [&]() {
        return below_root.Get() >= 0 ? below_root.Get() : roots[current]->Descriptor();
    };
    struct Level {
        Identity identity;
        std::string name;
    };
    std::vector<Level> levels;         // the directories walked through, below the root
    std::vector<std::string> missing;  // names below a component that is not there
    int missing_error = 0;
    bool named = false;  // the last component is `place->name`, in the directory reached
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            // Past a missing component, ".." only cancels a recorded name, without touching the
            // disk.
            if (!missing.empty()) {
                missing.pop_back();
                continue;
            }
            // A ".." at the root leaves it. This also holds after a link has moved the walk into
            // another root, since the levels are cleared then.
            if (levels.empty()) return BeneathResult::kOutside;
            levels.pop_back();
            Identity expected = levels.empty()
                                    ? Identity{roots[current]->Device(), roots[current]->Inode()}
                                    : levels.back().identity;
            // Only back to the directory the walk came through: one moved away meanwhile has
            // another parent.
            OwnedFd up(OpenPath(at(), "..", O_DIRECTORY));
            struct stat status;
            if (up.Get() < 0 || fstat(up.Get(), &status) != 0 || IdentityOf(status) != expected) {
                return BeneathResult::kOutside;
            }
            // Back at the root, below_root is emptied so that at() uses the root's own descriptor.
            below_root.Reset(levels.empty() ? -1 : up.Release());
            continue;
        }
        if (!missing.empty()) {
            missing.push_back(std::move(name));
            continue;
        }
        bool last = pending.empty();
        // An unfollowed last component is named without being opened, so a link there stays the
        // name itself.
        if (last && !follow_last) {
            place->name = std::move(name);
            named = true;
            break;
        }
        OwnedFd fd(OpenPath(at(), name.c_str(), 0));
        struct stat status;
        if (fd.Get() < 0 || fstat(fd.Get(), &status) != 0) {
            // A last component that cannot be opened becomes the name, for instance of a file to
            // be made; an earlier one starts the list of missing names with its errno.
            if (last) {
                place->name = std::move(name);
                named = true;
                break;
            }
            missing_error = errno;
            missing.push_back(std::move(name));
            continue;
        }
        if (S_ISLNK(status.st_mode)) {
            // Links are counted over the whole walk: the 41st fails with ELOOP.
            if (++links > kLinkLimit) {
                platform_internal::SetErrorFromErrno(ELOOP);
                return BeneathResult::kTooManyLinks;
            }
            char target[PATH_MAX];
            // The empty name makes readlinkat read the link that the O_PATH descriptor holds.
            ssize_t length = readlinkat(fd.Get(), "", target, sizeof target);
            if (length < 0) {
                platform_internal::SetErrorFromErrno(errno);
                return BeneathResult::kError;
            }
            std::string text(target, static_cast<std::size_t>(length));
            // An absolute target continues in the first root whose text or real path is a prefix
            // of it: with root "/srv" and target "/srv/lib/x", the walk goes on from that root
            // with "lib/x". A target under no root is outside.
            if (!text.empty() && text[0] == '/') {
                std::string rest;
                std::size_t k = 0;
                while (k < roots.size() && !StripBase(roots[k]->Text(), text, &rest) &&
                       (roots[k]->Real().empty() || !StripBase(roots[k]->Real(), text, &rest))) {
                    k++;
                }
                if (k == roots.size()) return BeneathResult::kOutside;
                current = k;
                below_root.Reset(-1);
                levels.clear();
                text = rest;
            }
            // A relative target's components come before those still pending, and are taken from
            // the directory holding the link, which at() still is.
            PushComponents(text.data(), text.size(), &pending);
            continue;
        }
        if (last) {
            place->name = std::move(name);
            named = true;
            break;
        }
        // A non-directory in the middle is recorded as missing, with ENOTDIR, rather than failing
        // the walk.
        if (!S_ISDIR(status.st_mode)) {
            missing_error = ENOTDIR;
            missing.push_back(std::move(name));
            continue;
        }
        levels.push_back({IdentityOf(status), std::move(name)});
        below_root.Reset(fd.Release());
    }
    place->root = current;
    place->root_reached = roots[current];
    for (const Level& level : levels) Append(&place->below, level.name);
    // With "a/b/c" where "b" is absent, the place gets error ENOENT, name "c", below "a/b/c", and
    // no parent; the result is still kResolved.
    if (!missing.empty()) {
        place->error = missing_error != 0 ? missing_error : ENOENT;
        place->name = missing.back();
        for (const std::string& name : missing) Append(&place->below, name);
        return BeneathResult::kResolved;
    }
    if (named) {
        Append(&place->below, place->name);
    } else {
        // The walk ran out of components (".", "..", or an empty path), so the directory reached
        // is the place itself.
        place->name = ".";
    }
    // A failed duplicate of the root leaves parent at -1 with errno as the place's error.
    place->parent = below_root.Get() >= 0 ? below_root.Release() : fcntl(at(), F_DUPFD_CLOEXEC, 0);
    if (place->parent < 0) place->error = errno;
    return BeneathResult::kResolved;
}

BeneathResult ResolveBeneath(const char* root_text, const char* relative, bool follow_last,
                             std::string* resolved, const std::vector<std::string>& other_roots) {
    std::deque<BeneathRoot> opened(1 + other_roots.size());
    std::vector<const BeneathRoot*> roots;
    // Only the first root must open; any other root that fails to open is left out of the list.
    if (!opened[0].Open(root_text)) return BeneathResult::kError;
    roots.push_back(&opened[0]);
    for (std::size_t i = 0; i < other_roots.size(); i++) {
        if (opened[i + 1].Open(other_roots[i].c_str())) roots.push_back(&opened[i + 1]);
    }
    BeneathPlace place;
    BeneathResult result = WalkBeneath(roots, 0, relative, follow_last, &place);
    if (result != BeneathResult::kResolved) return result;
    *resolved = place.Text();
    return BeneathResult::kResolved;
}

// Neither contains nor follows anything: the text after the last '/' is the name, so "dir/" gives
// an empty name.
bool PlaceOfPath(const char* path, BeneathPlace* place) {
    place->Reset();
    std::string text(path);
    std::size_t cut = text.find_last_of('/');
    std::string directory = cut == std::string::npos ? "."
                            : cut == 0               ? std::string("/")
                                                     : text.substr(0, cut);
    place->name = cut == std::string::npos ? text : text.substr(cut + 1);
    int fd;
    do {
        fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        place->error = errno;
        ReportPlaceError(*place);
        return false;
    }
    place->parent = fd;
    return true;
}

void ReportPlaceError(const BeneathPlace& place) {
    // A place without an error code reports ENOENT.
    platform_internal::SetErrorFromErrno(place.error != 0 ? place.error : ENOENT);
}
