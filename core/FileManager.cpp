/*
 * Implements FileManager's handle pool, which uses two FilePoolLists, active and parked, together
 * with the error text and settings. AddFile registers a file as the newest active one.
 * RequestHandles parks the oldest unlocked active files until the request fits under the limit.
 * Activate either moves an active file to the newest end or, after making room, reopens a parked
 * one. Deactivate parks one file at once, and RemoveFile drops a file from whichever list holds
 * it.
 */
#include "core/FileManager.h"

#include <cstring>

#include "core/File.h"

bool FileManager::EndsInDirectory(const char* path) {
    // Scans back from the end to just after the last '/' or '\\'. For "a/b/.." the component is
    // "..", and for "dir/" it is empty; both give true.
    size_t start = std::strlen(path);
    while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') start--;
    const char* last = path + start;
    return *last == '\0' || std::strcmp(last, ".") == 0 || std::strcmp(last, "..") == 0;
}

FileManager::FileManager(ZirkApplication* application) : application_(application) {}

FileManager::~FileManager() = default;

const String& FileManager::Error() const { return error_; }

void FileManager::SetError(const String& error) { error_.Assign(error.Text(), error.Length()); }

void FileManager::SetErrorText(const char* text, int length) { error_.Assign(text, length); }

bool FileManager::RequestHandles(int count) {
    // A limit of 0 grants every request without parking anything.
    if (handle_limit_ == 0) return true;
    if (count > handle_limit_) {
        String message("Simultaneous request for ");
        message += count;
        message += " file handles exceeds the maximum number of simultaneous file handles.";
        SetError(message);
        return false;
    }
    // Oldest first. A file holding locks stays open.
    File* candidate = active_.Oldest();
    // With limit 4, four active files and count 1, the oldest unlocked file is parked, leaving 3 +
    // 1 = 4. If only locked files remain, the walk runs out of candidates and the request is still
    // granted.
    while (candidate != nullptr && active_.Count() + count > handle_limit_) {
        // The next newer file is read first because Remove unlinks the candidate.
        File* newer = FilePoolList::Newer(candidate);
        if (!candidate->HoldsLocks()) {
            active_.Remove(candidate);
            parked_.AddNewest(candidate);
            candidate->Park();
        }
        candidate = newer;
    }
    return true;
}

File* FileManager::AddFile(File* file) {
    active_.AddNewest(file);
    return file;
}

void FileManager::RemoveFile(File* file) {
    if (active_.Holds(file)) {
        active_.Remove(file);
    } else if (parked_.Holds(file)) {
        parked_.Remove(file);
    }
}

bool FileManager::Deactivate(File* file) {
    if (!active_.Holds(file) || file->HoldsLocks()) return false;
    active_.Remove(file);
    // Deactivated files go to the oldest end of the parked list, while RequestHandles adds to its
    // newest end.
    parked_.AddOldest(file);
    file->Park();
    return true;
}

bool FileManager::Activate(File* file) {
    // An already active file needs no new handle; it only moves to the newest end so that it is
    // parked last.
    if (active_.Holds(file)) {
        active_.Remove(file);
        active_.AddNewest(file);
        return true;
    }
    if (!RequestHandles(1)) return false;
    if (!parked_.Holds(file)) {
        SetErrorText("Activation request for invalid or non-active file");
        return false;
    }
    String error;
    // Reopening comes before the list change, so on failure the file stays parked and the error
    // text holds the reason.
    if (!file->Reopen(error)) {
        SetError(error);
        return false;
    }
    parked_.Remove(file);
    active_.AddNewest(file);
    return true;
}

void FileManager::SetHandleLimit(int limit) { handle_limit_ = limit; }

void FileManager::SetAuxiliarySetting(int value) { auxiliary_setting_ = value; }
