// FilePoolList: one list of the file manager's handle pool (the active or the parked files),
// newest first. The links live in the files themselves, so adding a file, telling whether the
// list holds it and taking it out each take constant time, however many files are open. A file
// is on at most one list at a time; the list does not own its files.
#pragma once

#include "core/File.h"

class FilePoolList {
   public:
    FilePoolList() = default;
    FilePoolList(const FilePoolList&) = delete;
    FilePoolList& operator=(const FilePoolList&) = delete;

    bool Holds(const File* file) const { return file->pool_list_ == this; }
    // REQUIRES: the file is on no list.
    void AddNewest(File* file) {
        file->pool_list_ = this;
        file->pool_newer_ = nullptr;
        file->pool_older_ = newest_;
        if (newest_ != nullptr)
            newest_->pool_newer_ = file;
        else
            oldest_ = file;
        newest_ = file;
        count_++;
    }
    // REQUIRES: the file is on no list.
    void AddOldest(File* file) {
        file->pool_list_ = this;
        file->pool_older_ = nullptr;
        file->pool_newer_ = oldest_;
        if (oldest_ != nullptr)
            oldest_->pool_older_ = file;
        else
            newest_ = file;
        oldest_ = file;
        count_++;
    }
    // REQUIRES: Holds(file).
    void Remove(File* file) {
        if (file->pool_newer_ != nullptr)
            file->pool_newer_->pool_older_ = file->pool_older_;
        else
            newest_ = file->pool_older_;
        if (file->pool_older_ != nullptr)
            file->pool_older_->pool_newer_ = file->pool_newer_;
        else
            oldest_ = file->pool_newer_;
        file->pool_newer_ = file->pool_older_ = nullptr;
        file->pool_list_ = nullptr;
        count_--;
    }

    File* Oldest() const { return oldest_; }
    // The next newer file on the list, or null.
    static File* Newer(const File* file) { return file->pool_newer_; }
    int Count() const { return count_; }

   private:
    int count_ = 0;
    File* newest_ = nullptr;
    File* oldest_ = nullptr;
};
