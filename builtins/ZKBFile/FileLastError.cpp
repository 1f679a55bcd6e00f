/*
 * Keeps the last file-builtin error as a copy allocated by the program and registered with the
 * host under a persistent key. All the store functions end in StoreFileError, and StoredFileError
 * reads the same key back.
 */
#include "builtins/ZKBFile/FileLastError.h"

#include <cstring>

namespace {

constexpr char kErrorKey[] = "Zirk-File-Error";
// sizeof counts the terminating null, and the key length leaves it out.
constexpr int kErrorKeyLength = sizeof kErrorKey - 1;

}  // namespace

void StoreFileError(zkProgram program, const char* text) {
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(zkProgram_Allocate(program, length + 1));
    // When the allocation fails, nothing is registered.
    if (copy == nullptr) return;
    std::memcpy(copy, text, length + 1);
    zkProgram_Register_Persistent(program, kErrorKey, kErrorKeyLength, copy, zkProgram_Free);
}

void StoreHostFileError(zkProgram program) {
    StoreFileError(program, zkFile_Error(program, nullptr, nullptr));
}

void FileCallFailed(zkProgram program, zkVariable result, const char* reason) {
    StoreFileError(program, reason);
    zkVariable_SetValue_Integer(result, 0);
}

const char* StoredFileError(zkProgram program) {
    return static_cast<const char*>(
        zkProgram_Lookup_Persistent(program, kErrorKey, kErrorKeyLength));
}
