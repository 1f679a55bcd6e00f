#include "builtins/WholeFileSave.h"

namespace {

constexpr int kOpenRead = 1;
constexpr int kOpenWrite = 2;
constexpr int kOpenPrivate = 0x100;
constexpr int kOpenReplacing = 0x200;
constexpr int kDevice = 020000;
constexpr int kSymbolicLink = 0120000;
constexpr int kFileType = 0170000;
constexpr const char* kCreateFailed = "Unable to create output file:";
constexpr const char* kWriteFailed = "Unable to write output file:";

bool WriteAll(zkFile file, const unsigned char* bytes, int32_t size) {
    int32_t done = 0;
    while (done < size) {
        int n = zkFile_Write(file, bytes + done, size - done);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

void Report(WholeFileReport report, zkProgram program, zkVariable result, const char* message,
            zkFile file) {
    if (report != nullptr) report(program, result, message, file);
}

bool SameOwner(zkFile a, zkFile b) {
    return zkFile_OwnerID(a) == zkFile_OwnerID(b) && zkFile_GroupID(a) == zkFile_GroupID(b);
}

}  // namespace

bool WholeFileBegin(zkProgram program, int location, const char* path, int length, SavedFile kind,
                    WholeFileReport report, zkVariable result, WholeFileWork* work) {
    *work = WholeFileWork{};
    if (path == nullptr || length < 0) length = 0;
    if (path == nullptr) path = "";
    // The mode of the name itself: a link is told from what it leads to. Below 0 for a name
    // that is free, or a link that leads nowhere or out of the storage (replaced by the file).
    int mode = zkFile_Mode(program, location, path, length);
    // A link keeps leading where it did, and a device, FIFO or socket is never replaced: the
    // bytes go into what the name leads to, in place (the host refuses a device there).
    bool in_place = mode >= 0 && ((mode & kFileType) == kSymbolicLink || (mode & kDevice) != 0);
    // Only a file the program may write is replaced.
    zkFile old = mode >= 0 ? zkFile_Open(program, location, path, length, kOpenWrite) : nullptr;
    if (mode >= 0 && old == nullptr) {
        Report(report, program, result, kCreateFailed, nullptr);
        return false;
    }
    int work_mode = kOpenRead | kOpenWrite | kOpenReplacing;
    if (kind == SavedFile::kPrivate && mode < 0) work_mode |= kOpenPrivate;
    work->program = program;
    work->location = location;
    work->file = zkFile_MakeTemporary(program, location, path, length, work_mode, &work->work,
                                      &work->work_length);
    // A file of another owner or group keeps them when it is written in place.
    if (work->file != nullptr && old != nullptr && !SameOwner(work->file, old)) in_place = true;
    if (old != nullptr) zkFile_Close(old);
    if (work->file == nullptr) {
        Report(report, program, result, kCreateFailed, nullptr);
        WholeFileEnd(work);
        return false;
    }
    work->in_place = in_place;
    work->name = path;
    work->name_length = length;
    return true;
}

bool WholeFileCommit(WholeFileWork* work, WholeFileReport report, zkVariable result) {
    if (work->in_place) {
        if (zkFile_Copy(work->program, work->location, work->work, work->work_length,
                        work->location, work->name, work->name_length) >= 0) {
            return true;
        }
        Report(report, work->program, result, kWriteFailed, nullptr);
        return false;
    }
    // Renamed while it is still open and locked, so that no other save takes it for a leftover.
    work->renamed = zkFile_Rename(work->program, work->location, work->work, work->work_length,
                                  work->location, work->name, work->name_length) >= 0;
    if (!work->renamed) Report(report, work->program, result, kCreateFailed, nullptr);
    return work->renamed != 0;
}

void WholeFileEnd(WholeFileWork* work) {
    if (work->file != nullptr) {
        // Removed while it is still open and locked, for the same reason.
        if (!work->renamed) {
            zkFile_Delete(work->program, work->location, work->work, work->work_length);
        }
        zkFile_Close(work->file);
    }
    delete[] work->work;
    *work = WholeFileWork{};
}

bool SaveWholeFile(zkProgram program, int location, const char* path, int length,
                   const unsigned char* bytes, int32_t size, SavedFile kind, WholeFileReport report,
                   zkVariable result) {
    WholeFileWork work;
    if (!WholeFileBegin(program, location, path, length, kind, report, result, &work)) {
        return false;
    }
    bool saved = WriteAll(work.file, bytes, size);
    // The file's own text goes with it when it closes.
    if (!saved) Report(report, program, result, kWriteFailed, work.file);
    saved = saved && WholeFileCommit(&work, report, result);
    WholeFileEnd(&work);
    return saved;
}
