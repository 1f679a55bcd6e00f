// ProfileFunctionKey: the identity of a profiled function, a file and a name,
// both compared without regard to ASCII case, file first. Script functions
// carry their compiled file; builtin functions an empty one.
#pragma once

#include "core/String.h"

class ProfileFunctionKey {
   public:
    virtual ~ProfileFunctionKey() = default;
    virtual const String& File() const = 0;
    virtual const String& Name() const = 0;
    // Negative, 0 or positive as this identity orders before, with or after
    // the other.
    virtual int Compare(const ProfileFunctionKey* other) const;

    // Orders two NUL-terminated texts as their lower-case forms (ASCII letters
    // only), bytes taken unsigned.
    static int CompareNoCase(const char* a, const char* b);
};
