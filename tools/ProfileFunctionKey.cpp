/*
 * Orders function identities by file and then by name, ignoring ASCII case.
 */
#include "tools/ProfileFunctionKey.h"

namespace {

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

int ProfileFunctionKey::CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Both bytes are lowered before they are compared, so "Main" and "main" give 0. A shorter
        // text orders first: "ab" against "abc" meets NUL against 'c' and gives -1.
        unsigned char x = Lower(static_cast<unsigned char>(*a));
        unsigned char y = Lower(static_cast<unsigned char>(*b));
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int ProfileFunctionKey::Compare(const ProfileFunctionKey* other) const {
    int order = CompareNoCase(File().Text(), other->File().Text());
    if (order != 0) return order;
    return CompareNoCase(Name().Text(), other->Name().Text());
}
