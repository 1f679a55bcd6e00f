/*
 * Keeps an owned, NUL-terminated path text with an index of each component's start and length.
 * Split rebuilds that index after every change of text and clears the cached list of retained
 * components. ComputeRetained fills that list lazily; Name, NormalisedComponent, Join, Parent and
 * SameHead read it, and Normalise rewrites the text from it. Code that replaces text_ must call
 * Split, or the index and cache describe the old text.
 */
#include "core/win32/Win32FilePath.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Allocates length + 1 bytes with array new, matching the destructor's delete[], and always
// terminates the copy.
char* CopyText(const char* text, int length) {
    char* copy = new char[length + 1];
    std::memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}

}  // namespace

Win32FilePath::Win32FilePath(const char* text) {
    length_ = text ? static_cast<int>(std::strlen(text)) : 0;
    text_ = CopyText(text ? text : "", length_);
    Split();
}

// With copy false the path owns `text`. A null text is always replaced by an empty copy.
Win32FilePath::Win32FilePath(char* text, bool copy) {
    length_ = text ? static_cast<int>(std::strlen(text)) : 0;
    if (copy || text == nullptr) {
        text_ = CopyText(text ? text : "", length_);
    } else {
        text_ = text;
    }
    Split();
}

// Neither argument may be null. A separator is always inserted; if the directory already ends in
// one, Split absorbs the doubled run.
Win32FilePath::Win32FilePath(const char* directory, const char* name) {
    int directory_length = static_cast<int>(std::strlen(directory));
    int name_length = static_cast<int>(std::strlen(name));
    length_ = directory_length + 1 + name_length;
    text_ = new char[length_ + 1];
    std::memcpy(text_, directory, static_cast<size_t>(directory_length));
    text_[directory_length] = '/';
    std::memcpy(text_ + directory_length + 1, name, static_cast<size_t>(name_length) + 1);
    Split();
}

// The copy holds the normalised text: copying "/a/./b" gives "/a/b".
Win32FilePath::Win32FilePath(const Win32FilePath& other) {
    Win32FilePath source(other.text_);
    int size = 0;
    text_ = source.NormalisedText(&length_, &size);
    Split();
}

Win32FilePath::~Win32FilePath() { delete[] text_; }

void Win32FilePath::Split() {
    starts_.clear();
    lengths_.clear();
    retained_.clear();
    retained_known_ = false;
    // Example: "/" is one component, the root, of length 0.
    rooted_ = length_ > 0 && IsSeparator(text_[0]);
    // A run of separators at the end is cut, except the one that makes the root.
    int floor = rooted_ ? 1 : 0;
    while (length_ > floor && IsSeparator(text_[length_ - 1])) length_--;
    // The trimmed length is written back as the terminator, so "a/b//" becomes "a/b".
    text_[length_] = '\0';
    // Each component ends at the first separator after its start (the root's at once), or at
    // the end of the text; its length is kept, as normalising asks for it again and again.
    starts_.push_back(0);
    int i = 0;
    while (i < length_) {
        if (!IsSeparator(text_[i])) {
            i++;
            continue;
        }
        // The component that started at starts_.back() ends at this separator. For a rooted path
        // the root ends at once, with length 0.
        lengths_.push_back(i - starts_.back());
        while (i < length_ && IsSeparator(text_[i])) i++;
        if (i < length_) starts_.push_back(i);
    }
    // The last component, unless a separator closed it, runs to the end. Example: "a/b" gives
    // starts [0, 2] and lengths [1, 1].
    if (lengths_.size() < starts_.size()) lengths_.push_back(length_ - starts_.back());
}

int Win32FilePath::ComponentLength(int index) const { return lengths_[index]; }

bool Win32FilePath::ComponentIs(int index, const char* text) const {
    const char* component = text_ + starts_[index];
    int length = ComponentLength(index);
    int i = 0;
    while (i < length && text[i] != '\0' && component[i] == text[i]) i++;
    // Matches only when the whole component equals the whole text.
    return i == length && text[i] == '\0';
}

// Example: "a/../../b": "a" is kept; ".." removes it; the next ".." has nothing to remove and is
// kept; "b" is kept. The result is ("..", "b"). A ".." after a kept ".." is kept too.
void Win32FilePath::ComputeRetained() {
    if (retained_known_) return;
    retained_.clear();
    retained_.reserve(starts_.size());
    for (int i = 0; i < ComponentCount(); i++) {
        bool root = rooted_ && i == 0;
        int length = ComponentLength(i);
        const char* component = text_ + starts_[i];
        bool dot = length == 1 && component[0] == '.';
        bool dot_dot = length == 2 && component[0] == '.' && component[1] == '.';
        if (!root && (length == 0 || dot)) continue;
        if (!root && dot_dot) {
            // So "/.." stays "/".
            if (rooted_ && retained_.size() == 1) continue;  // the root cannot be climbed
            if (!retained_.empty() && !ComponentIs(retained_.back(), "..")) {
                retained_.pop_back();
                continue;
            }
        }
        retained_.push_back(i);
    }
    retained_known_ = true;
}

int Win32FilePath::NormalisedCount() {
    ComputeRetained();
    return static_cast<int>(retained_.size());
}

const char* Win32FilePath::NormalisedComponent(int index, int* length) {
    ComputeRetained();
    *length = ComponentLength(retained_[index]);
    return text_ + starts_[retained_[index]];
}

const char* Win32FilePath::Name(int* length) {
    ComputeRetained();
    bool only_root = rooted_ && retained_.size() == 1;
    if (retained_.empty() || only_root || ComponentIs(retained_.back(), "..")) {
        *length = 1;
        return ".";
    }
    *length = ComponentLength(retained_.back());
    return text_ + starts_[retained_.back()];
}

char* Win32FilePath::Join(int* length, int minimum_size) {
    ComputeRetained();
    int needed = 2;
    // Two bytes cover the "." or "/" case and the NUL, and each component adds its length plus one
    // separator.
    for (int index : retained_) needed += ComponentLength(index) + 1;
    if (needed < minimum_size) needed = minimum_size;
    char* out = new char[needed];
    int at = 0;
    // The root's length is 0, so a rooted join yields "/a/b" without a special case; only a path
    // with nothing or just the root retained needs one.
    if (retained_.empty() || (rooted_ && retained_.size() == 1)) {
        out[at++] = rooted_ ? '/' : '.';
    } else {
        for (size_t k = 0; k < retained_.size(); k++) {
            if (k > 0) out[at++] = '/';
            int component_length = ComponentLength(retained_[k]);
            std::memcpy(out + at, text_ + starts_[retained_[k]],
                        static_cast<size_t>(component_length));
            at += component_length;
        }
    }
    out[at] = '\0';
    *length = at;
    return out;
}

char* Win32FilePath::NormalisedText(int* length, int* size) {
    ComputeRetained();
    *size = retained_.empty() ? 2 : length_ + 1;
    return Join(length, *size);
}

void Win32FilePath::Normalise() {
    int length = 0;
    char* joined = Join(&length, 0);
    delete[] text_;
    text_ = joined;
    length_ = length;
    // Split also clears the cached retained list, so it is recomputed for the new text.
    Split();
}

// Keeps "." and ".." components, only unifying separators. Example: "a\\.\\b" gives "a/./b". The
// components and separators never exceed length_, so length_ + 2 bytes suffice.
char* Win32FilePath::FullText(int* length) {
    int needed = length_ + 2;
    char* out = new char[needed];
    int at = 0;
    for (int i = 0; i < ComponentCount(); i++) {
        if (i > 0) out[at++] = '/';
        int component_length = ComponentLength(i);
        std::memcpy(out + at, text_ + starts_[i], static_cast<size_t>(component_length));
        at += component_length;
    }
    if (at == 0 && rooted_) out[at++] = '/';
    out[at] = '\0';
    *length = at;
    return out;
}

// Examples: "/a/b" gives "/a", "/a" gives "/", "a" gives ".", "../x" gives "..", and "../.." is
// returned whole.
char* Win32FilePath::Parent(int* length) {
    ComputeRetained();
    if (!retained_.empty() && ComponentIs(retained_.back(), "..")) return Join(length, 0);
    if (rooted_ && retained_.size() <= 2) {
        *length = 1;
        return CopyText("/", 1);
    }
    if (retained_.size() <= 1) {
        *length = 1;
        return CopyText(".", 1);
    }
    int last = retained_.back();
    // The last component is popped so Join stops before it, then pushed back, leaving the cache as
    // it was.
    retained_.pop_back();
    char* parent = Join(length, 0);
    retained_.push_back(last);
    return parent;
}

bool Win32FilePath::SameHead(Win32FilePath& other, int skip) {
    int count = NormalisedCount();
    if (count != other.NormalisedCount()) return false;
    for (int k = 0; k < count - skip; k++) {
        int a_length = 0;
        int b_length = 0;
        const char* a = NormalisedComponent(k, &a_length);
        const char* b = other.NormalisedComponent(k, &b_length);
        if (a_length != b_length || std::memcmp(a, b, static_cast<size_t>(a_length)) != 0) {
            return false;
        }
    }
    return true;
}

// An empty block replaces the text, so the object stays usable and its destructor still has a
// block to free.
char* Win32FilePath::Release(int* length) {
    char* text = text_;
    *length = length_;
    text_ = CopyText("", 0);
    length_ = 0;
    Split();
    return text;
}
