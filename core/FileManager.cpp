#include "core/FileManager.h"

#include "core/File.h"

FileManager::FileManager(ZirkApplication* application)
    : application_(application), active_(0), parked_(0) {}

FileManager::~FileManager() = default;

const String& FileManager::Error() const { return error_; }

void FileManager::SetError(const String& error) { error_.Assign(error.Text(), error.Length()); }

void FileManager::SetErrorText(const char* text, int length) { error_.Assign(text, length); }

bool FileManager::RequestHandles(int count) {
    if (handle_limit_ == 0) return true;
    if (count > handle_limit_) {
        String message("Simultaneous request for ");
        message += count;
        message += " file handles exceeds the maximum number of simultaneous file handles.";
        SetError(message);
        return false;
    }
    // Oldest first: the tail of the active list. A file holding locks stays open.
    File* candidate = active_.Last();
    while (candidate != nullptr && active_.Count() + count > handle_limit_) {
        if (candidate->HoldsLocks()) {
            candidate = active_.Previous();
            continue;
        }
        File* oldest = active_.Remove(ListPosition::kCurrent);
        parked_.Insert(oldest, ListPosition::kHead);
        oldest->Park();
        candidate = active_.Current();
    }
    return true;
}

File* FileManager::AddFile(File* file) {
    active_.Insert(file, ListPosition::kHead);
    return file;
}

void FileManager::RemoveFile(File* file) {
    if (active_.Find(file) != nullptr) {
        active_.Remove(ListPosition::kCurrent);
    } else if (parked_.Find(file) != nullptr) {
        parked_.Remove(ListPosition::kCurrent);
    }
}

bool FileManager::Deactivate(File* file) {
    if (active_.Find(file) == nullptr || file->HoldsLocks()) return false;
    active_.Remove(ListPosition::kCurrent);
    parked_.Insert(file, ListPosition::kTail);
    file->Park();
    return true;
}

bool FileManager::Activate(File* file) {
    if (active_.Find(file) != nullptr) {
        active_.Remove(ListPosition::kCurrent);
        active_.Insert(file, ListPosition::kHead);
        return true;
    }
    if (!RequestHandles(1)) return false;
    if (parked_.Find(file) == nullptr) {
        SetErrorText("Activation request for invalid or non-active file");
        return false;
    }
    String error;
    if (!file->Reopen(error)) {
        SetError(error);
        return false;
    }
    parked_.Remove(ListPosition::kCurrent);
    active_.Insert(file, ListPosition::kHead);
    return true;
}

void FileManager::SetHandleLimit(int limit) { handle_limit_ = limit; }

void FileManager::SetAuxiliarySetting(int value) { auxiliary_setting_ = value; }
