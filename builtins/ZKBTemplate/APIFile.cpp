/*
 * Forwards the core File operations to the zkFile_* host functions on the handle given at
 * construction, and closes that handle when the object is deleted. Host results pass through
 * Checked, which on a value below 0 copies the host's error text for this file into the File's
 * error and returns the value unchanged. Mapping and directory queries fail with an error text,
 * while reopening and parking succeed without any host call.
 */
#include "builtins/ZKBTemplate/APIFile.h"

#include <climits>

#include "hostbinding/HostInterface.h"

namespace {

// The host reads and writes at most INT_MAX bytes per call.
int HostCount(std::int64_t count) {
    // Counts are clamped, not truncated: -5 becomes 0 and 5000000000 becomes 2147483647, so a
    // caller wanting more bytes must call again for the rest.
    if (count < 0) return 0;
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

}  // namespace

APIFile::APIFile(FileManager* manager, zkProgram program, zkFile file)
    : File(manager, ""), program_(program), file_(file) {}

APIFile::~APIFile() { zkFile_Close(file_); }

void APIFile::TakeHostError() {
    int length = 0;
    const char* text = zkFile_Error(program_, file_, &length);
    // A null or empty host text still sets an error, so a failed call never ends with an empty
    // error.
    if (text == nullptr || length <= 0) {
        SetError(String("Unknown error"));
    } else {
        SetError(String(text, length));
    }
}

// id is written only when the host's result is 0 or more; on failure it keeps the caller's value.
bool APIFile::OwnerID(std::int32_t& id) {
    int result = zkFile_OwnerID(file_);
    if (result < 0) {
        TakeHostError();
        return false;
    }
    id = result;
    return true;
}

bool APIFile::GroupID(std::int32_t& id) {
    int result = zkFile_GroupID(file_);
    if (result < 0) {
        TakeHostError();
        return false;
    }
    id = result;
    return true;
}

std::int64_t APIFile::Read(void* buffer, std::int64_t count) {
    return Checked(zkFile_Read(file_, buffer, HostCount(count)));
}

std::int64_t APIFile::Write(const void* data, std::int64_t count) {
    return Checked(zkFile_Write(file_, data, HostCount(count)));
}

std::int64_t APIFile::Seek(std::int64_t offset) { return Checked(zkFile_Seek(file_, offset)); }

std::int64_t APIFile::Tell() { return Checked(zkFile_Tell(file_)); }

std::int64_t APIFile::Length() { return Checked(zkFile_Length(file_)); }

bool APIFile::IsDirectory(bool&) {
    SetError(String("APIFile::IsDirectory unimplemented"));
    return false;
}

bool APIFile::Lock(int kind, std::int64_t offset, std::int64_t length) {
    // The host's kinds: 1 shared, 2 exclusive.
    int host_kind = kind == kLockExclusive ? 2 : 1;
    // Any kind other than kLockExclusive becomes a shared lock; any result of 0 or more counts as
    // success.
    return Checked(zkFile_Lock(file_, host_kind, offset, length)) >= 0;
}

void APIFile::Unmap() {}

bool APIFile::Release(std::int64_t offset, std::int64_t length) {
    return Checked(zkFile_Release(file_, offset, length)) >= 0;
}

const void* APIFile::Map(std::int64_t, std::int64_t) {
    SetError(String("APIFile::Map unimplemented"));
    return nullptr;
}

bool APIFile::Reopen(String&) { return true; }

void APIFile::Park() {}
