// The builtins that take a location keyword: listings, reading and writing whole files or byte
// ranges, time stamps, lock files, the asynchronous sleep and the last error.
#include <climits>
#include <cstdint>
#include <cstring>

#include "builtins/BuiltinGuard.h"
#include "builtins/WholeFileSave.h"
#include "builtins/ZKBFile/FileArguments.h"
#include "builtins/ZKBFile/FileBuiltins.h"
#include "builtins/ZKBFile/FileLastError.h"

namespace {

// zkFile_Open modes.
constexpr int kOpenRead = 0x01;
constexpr int kOpenCreateNew = 0x26;       // write, create, exclusive
constexpr int kOpenAppendExisting = 0x92;  // write, append, must exist
constexpr int kOpenWriteExisting = 0x82;   // write, must exist

// zkFile_LockFile_Valid answers.
constexpr int kLockValid = 1;
constexpr int kLockExpired = 0;
constexpr int kLockFailed = -1;
constexpr int kLockHeldHere = -2;

// Results are 32-bit, and the read buffer needs one byte for the NUL.
constexpr int64_t kLargestRead = INT_MAX - 1;

// An open host file, closed when the holder goes.
class OpenFile {
   public:
    OpenFile(zkProgram program, int location, const HostPath& path, int mode)
        : file_(zkFile_Open(program, location, path.Text(), path.Length(), mode)) {}
    ~OpenFile() {
        if (file_) zkFile_Close(file_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    zkFile Get() const { return file_; }

   private:
    zkFile file_;
};

int Failed(zkProgram program, zkVariable result) {
    StoreHostFileError(program);
    zkVariable_SetValue_Integer(result, -1);
    return -1;
}

// A transfer on an open file failed: the file's own text tells why (reading a directory, a full
// disk), not the program's.
void TransferFailed(zkProgram program, zkFile file, zkVariable result) {
    StoreFileError(program, zkFile_Error(program, file, nullptr));
    zkVariable_SetValue_Integer(result, -1);
}

// Reads up to `count` bytes, as many calls as it takes; the bytes read, or -1 on an error.
int64_t ReadFully(zkFile file, char* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        int n = zkFile_Read(file, buffer + done, static_cast<int>(count - done));
        if (n < 0) return -1;
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Reads `count` bytes from the open file into a new block handed to data; the count read, or
// -1 on a failure (the block freed).
int64_t ReadInto(zkProgram program, zkFile file, int64_t count, zkVariable data) {
    auto* block = static_cast<char*>(zkProgram_Allocate(program, static_cast<size_t>(count) + 1));
    if (block == nullptr) return -1;
    int64_t n = ReadFully(file, block, count);
    if (n < 0) {
        zkProgram_Free(program, block);
        return -1;
    }
    block[n] = '\0';
    zkVariable_SetValue_Nocopy(data, block, static_cast<int>(n), static_cast<int>(count) + 1);
    return n;
}

// The arguments of the rows that write data: path, location, data.
struct WriteRequest {
    WriteRequest(zkProgram program, zkVariableHash parameters)
        : path(program, Parameter(parameters, 0)),
          location(LocationCode(Parameter(parameters, 1))),
          data(zkVariable_Value(Parameter(parameters, 2), &length)) {}

    HostPath path;
    int location;
    int length = 0;
    const char* data;
};

// Writes the data into the file opened with `mode`: the bytes written, or -1 when the open or
// the write failed. True when a write into the open file failed, so that a part of the data may
// be in it.
bool WriteData(int mode, zkProgram program, const WriteRequest& request, zkVariable result) {
    OpenFile file(program, request.location, request.path, mode);
    if (file.Get() == nullptr) {
        Failed(program, result);
        return false;
    }
    if (request.data == nullptr || request.length == 0) {
        zkVariable_SetValue_Integer(result, 0);
        return false;
    }
    if (zkFile_Write(file.Get(), request.data, request.length) != request.length) {
        TransferFailed(program, file.Get(), result);
        return true;
    }
    zkVariable_SetValue_Integer(result, request.length);
    return false;
}

// The failure of a whole-file write: the reason (the host's text of the step that failed).
void StoreSaveError(zkProgram program, zkVariable result, const char*, const char* reason) {
    StoreFileError(program, reason);
    zkVariable_SetValue_Integer(result, -1);
}

// file_overwrite: the data as the new content of a file that must exist, replacing it whole
// (SaveWholeFile), so that a failed write leaves the old content as it was.
void OverwriteData(zkProgram program, const WriteRequest& request, zkVariable result) {
    {
        OpenFile file(program, request.location, request.path, kOpenWriteExisting);
        if (file.Get() == nullptr) return (void)Failed(program, result);
    }
    int length = request.data != nullptr ? request.length : 0;
    if (SaveWholeFile(program, request.location, request.path.Text(), request.path.Length(),
                      reinterpret_cast<const unsigned char*>(request.data), length,
                      SavedFile::kUsual, StoreSaveError, result)) {
        zkVariable_SetValue_Integer(result, length);
    }
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_dir, FileCallFailed) {
    HostPath path(program, Parameter(parameters, 0));
    int location = LocationCode(Parameter(parameters, 1));
    zkVariable entries = Parameter(parameters, 2);
    zkVariableList list = zkVariableList_Allocate();
    int count = zkDirectory_Listing(program, location, path.Text(), path.Length(), list);
    if (count < 0) StoreHostFileError(program);
    zkVariable_SetValue_Integer(result, count);
    int index = 1;
    for (zkVariable entry = zkVariableList_First(list); entry; entry = zkVariableList_Next(list)) {
        zkVariable_Set_Array_Element(index++, entry, entries);
    }
    zkVariableList_Free(list);
}

ZIRK_GUARDED_ENTRY(bi_file_read, FileCallFailed) {
    HostPath path(program, Parameter(parameters, 0));
    int location = LocationCode(Parameter(parameters, 1));
    int64_t size = zkFile_Size(program, location, path.Text(), path.Length());
    if (size < 0) return (void)Failed(program, result);
    if (size > kLargestRead) {
        StoreFileError(program, "File too large");
        zkVariable_SetValue_Integer(result, -1);
        return;
    }
    OpenFile file(program, location, path, kOpenRead);
    if (file.Get() == nullptr) return (void)Failed(program, result);
    auto* block = static_cast<char*>(zkProgram_Allocate(program, static_cast<size_t>(size) + 1));
    if (block == nullptr) return (void)Failed(program, result);
    if (ReadFully(file.Get(), block, size) != size) {
        zkProgram_Free(program, block);
        return TransferFailed(program, file.Get(), result);
    }
    block[size] = '\0';
    zkVariable_SetValue_Nocopy(Parameter(parameters, 2), block, static_cast<int>(size),
                               static_cast<int>(size) + 1);
    zkVariable_SetValue_Integer(result, static_cast<int>(size));
}

ZIRK_GUARDED_ENTRY(bi_file_read_bytes, FileCallFailed) {
    HostPath path(program, Parameter(parameters, 0));
    int location = LocationCode(Parameter(parameters, 1));
    int64_t offset = zkVariable_Value_Integer(Parameter(parameters, 2));
    int64_t length = zkVariable_Value_Integer(Parameter(parameters, 3));
    if (offset < 0) {
        StoreFileError(program, "Invalid offset");
        zkVariable_SetValue_Integer(result, -1);
        return;
    }
    OpenFile file(program, location, path, kOpenRead);
    if (file.Get() == nullptr) return (void)Failed(program, result);
    int64_t file_length = zkFile_Length(file.Get());
    if (file_length < 0) return (void)Failed(program, result);
    // What lies after the offset bounds the block, also for a length larger than the file: the
    // script's length alone never decides how much memory is taken.
    int64_t available = file_length > offset ? file_length - offset : 0;
    if (length < 0 || length > available) length = available;
    if (length > kLargestRead) length = kLargestRead;
    if (offset > 0 && zkFile_Seek(file.Get(), offset) < 0) return (void)Failed(program, result);
    int64_t n = ReadInto(program, file.Get(), length, Parameter(parameters, 4));
    if (n < 0) return TransferFailed(program, file.Get(), result);
    zkVariable_SetValue_Integer(result, static_cast<int>(n));
}

ZIRK_GUARDED_ENTRY(bi_file_create, FileCallFailed) {
    WriteRequest request(program, parameters);
    // The file was made by this call: a part of the data does not stay under the name.
    if (WriteData(kOpenCreateNew, program, request, result)) {
        zkFile_Delete(program, request.location, request.path.Text(), request.path.Length());
    }
}

ZIRK_GUARDED_ENTRY(bi_file_append, FileCallFailed) {
    WriteData(kOpenAppendExisting, program, WriteRequest(program, parameters), result);
}

ZIRK_GUARDED_ENTRY(bi_file_overwrite, FileCallFailed) {
    OverwriteData(program, WriteRequest(program, parameters), result);
}

ZIRK_GUARDED_ENTRY(bi_file_touch, FileCallFailed) {
    HostPath path(program, Parameter(parameters, 0));
    int location = LocationCode(Parameter(parameters, 1));
    if (zkFile_TouchFile(program, location, path.Text(), path.Length()) != 0) {
        return (void)Failed(program, result);
    }
    zkVariable_SetValue_Integer(result, 0);
}

ZIRK_GUARDED_ENTRY(FileSetTime, FileCallFailed) {
    HostPath path(program, Parameter(parameters, 0));
    int location = LocationCode(Parameter(parameters, 1));
    int modified = zkVariable_Value_Integer(Parameter(parameters, 2));
    if (zkFile_SetTime(program, location, path.Text(), path.Length(), modified) == 0) {
        StoreHostFileError(program);
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    zkVariable_SetValue_Integer(result, 1);
}

ZIRK_GUARDED_ENTRY(bi_file_last_error, FileCallFailed) {
    const char* text = StoredFileError(program);
    zkVariable_SetValue(result, text ? text : "", -1);
}

ZIRK_GUARDED_ENTRY(bi_zirk_lockfile, FileCallFailed) {
    HostPath path(program, Parameter(parameters, 0));
    int location = LocationCode(Parameter(parameters, 1));
    int status = zkFile_LockFile(program, location, path.Text(), path.Length());
    if (status <= 0) StoreHostFileError(program);
    zkVariable_SetValue_Integer(result, status);
}

ZIRK_GUARDED_ENTRY(LockfileValid, FileCallFailed) {
    HostPath path(program, Parameter(parameters, 0));
    int location = LocationCode(Parameter(parameters, 1));
    switch (zkFile_LockFile_Valid(program, location, path.Text(), path.Length())) {
        case kLockValid:
        case kLockHeldHere:
            zkVariable_SetValue_Integer(result, 1);
            break;
        case kLockExpired:
            StoreFileError(program, "Lock has expired");
            zkVariable_SetValue_Integer(result, 0);
            break;
        case kLockFailed:
            StoreHostFileError(program);
            zkVariable_SetValue_Integer(result, 0);
            break;
        default:
            break;
    }
}

ZIRK_GUARDED_ENTRY(bi_zirk_async_sleep, FileCallFailed) {
    int until = zkVariable_Value_Integer(Parameter(parameters, 0));
    HostPath path(program, Parameter(parameters, 1));
    int location = LocationCode(Parameter(parameters, 2));
    zkProgram_Asynchronous_Sleep(program, until, location, path.Text(), path.Length());
}
