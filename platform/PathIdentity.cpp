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
