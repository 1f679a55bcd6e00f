#include "platform/PathIdentity.h"

#include <sys/stat.h>

bool GetPathIdentity(const char* path, PathIdentity* identity) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    identity->device = static_cast<uint64_t>(st.st_dev);
    identity->file = static_cast<uint64_t>(st.st_ino);
    identity->regular = S_ISREG(st.st_mode);
    return true;
}

bool IsSameFile(const char* first, const char* second) {
    PathIdentity a;
    PathIdentity b;
    if (!GetPathIdentity(first, &a) || !GetPathIdentity(second, &b)) return false;
    return a.device == b.device && a.file == b.file;
}
