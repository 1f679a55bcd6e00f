#include "platform/PathBeneath.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <vector>

#include "platform/ErrorState.h"

namespace {

// As many links as the kernel follows in one path.
constexpr int kLinkLimit = 40;

void PushComponents(const std::string& text, std::deque<std::string>* pending) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.emplace_back(text, start, end - start);
        start = end + 1;
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending->push_front(*it);
}

// The components of `absolute` after `base` when `base` names it or a directory above it.
bool StripBase(const std::string& base, const std::string& absolute, std::string* rest) {
    std::deque<std::string> base_parts;
    std::deque<std::string> parts;
    PushComponents(base, &base_parts);
    PushComponents(absolute, &parts);
    // Absolute link targets are compared with ".." and "." taken lexically.
    std::vector<std::string> kept;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    if (kept.size() < base_parts.size()) return false;
    for (size_t i = 0; i < base_parts.size(); i++) {
        if (kept[i] != base_parts[i]) return false;
    }
    rest->clear();
    for (size_t i = base_parts.size(); i < kept.size(); i++) {
        *rest += '/';
        *rest += kept[i];
    }
    return true;
}

std::string Join(const std::string& root, const std::vector<std::string>& parts) {
    std::string text = root;
    for (const std::string& part : parts) {
        text += '/';
        text += part;
    }
    return text;
}

}  // namespace

namespace {

// A directory links may lead into: its text as given and, once an absolute link needs it, its
// real path.
struct Root {
    std::string text;
    std::string real;
    bool real_known = false;

    const std::string& Real() {
        if (!real_known) {
            real_known = true;
            if (char* resolved = realpath(text.empty() ? "/" : text.c_str(), nullptr)) {
                real = resolved;
                free(resolved);
            }
        }
        return real;
    }
};

Root MakeRoot(const std::string& given) {
    Root root;
    root.text = given;
    while (root.text.size() > 1 && root.text.back() == '/') root.text.pop_back();
    if (root.text == "/") root.text.clear();
    return root;
}

}  // namespace

BeneathResult ResolveBeneath(const char* root_text, const char* relative, bool follow_last,
                             std::string* resolved, const std::vector<std::string>& other_roots) {
    std::vector<Root> roots{MakeRoot(root_text)};
    for (const std::string& other : other_roots) roots.push_back(MakeRoot(other));
    size_t current = 0;  // the root the walk is below
    std::deque<std::string> pending;
    PushComponents(relative, &pending);
    std::vector<std::string> done;
    int links = 0;
    while (!pending.empty()) {
        std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (done.empty()) return BeneathResult::kOutside;
            done.pop_back();
            continue;
        }
        done.push_back(name);
        if (pending.empty() && !follow_last) continue;
        std::string path = Join(roots[current].text, done);
        struct stat status;
        // A missing component stays a name: the operation on the result reports it.
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) continue;
        if (++links > kLinkLimit) {
            platform_internal::SetErrorFromErrno(ELOOP);
            return BeneathResult::kTooManyLinks;
        }
        std::vector<char> target(static_cast<size_t>(status.st_size > 0 ? status.st_size : 0) +
                                 PATH_MAX + 1);
        ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
        if (length < 0) {
            platform_internal::SetErrorFromErrno(errno);
            return BeneathResult::kError;
        }
        std::string text(target.data(), static_cast<size_t>(length));
        done.pop_back();
        if (!text.empty() && text[0] == '/') {
            std::string rest;
            size_t k = 0;
            while (k < roots.size() && !StripBase(roots[k].text, text, &rest) &&
                   (roots[k].Real().empty() || !StripBase(roots[k].Real(), text, &rest))) {
                k++;
            }
            if (k == roots.size()) return BeneathResult::kOutside;
            current = k;
            done.clear();
            text = rest;
        }
        PushComponents(text, &pending);
    }
    *resolved = Join(roots[current].text, done);
    if (resolved->empty()) *resolved = "/";
    return BeneathResult::kResolved;
}
