/*
 * Tells whether an output name would overwrite its own input by comparing device and file numbers.
 * Input paths are read with stat, output names with OutputFile::Identify.
 */
#include "platform/PathIdentity.h"

#include <sys/stat.h>

#include "platform/OutputFile.h"

namespace {

void Fill(const struct stat& st, PathIdentity* identity) {
    identity->device = static_cast<uint64_t>(st.st_dev);
    identity->file = static_cast<uint64_t>(st.st_ino);
    identity->regular = S_ISREG(st.st_mode);
}

}  // namespace

bool GetPathIdentity(const char* path, PathIdentity* identity) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    Fill(st, identity);
    return true;
}

bool GetOutputIdentity(const char* path, PathIdentity* identity) {
    struct stat st;
    if (!OutputFile::Identify(path, &st)) return false;
    Fill(st, identity);
    return true;
}

bool IsOutputTheInput(const char* output, const char* input) {
    PathIdentity a;
    PathIdentity b;
    if (!GetOutputIdentity(output, &a) || !GetPathIdentity(input, &b)) return false;
    // A non-regular output never matches, so a device such as /dev/null given as both output and
    // input stays allowed.
    return a.regular && a.device == b.device && a.file == b.file;
}
