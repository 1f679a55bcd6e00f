// ResolvedPath: the result of Win32FileManager::Resolve for the span of one relative operation.
#pragma once

#include "core/win32/Win32FileManager.h"
#include "core/win32/Win32FilePath.h"

class ResolvedPath {
   public:
    ResolvedPath(Win32FileManager* manager, int location, const char* path,
                 Win32FileManager::LastLink last = Win32FileManager::LastLink::kFollow)
        : manager_(manager) {
        if (!manager->Resolve(location, path, &path_, last)) path_ = nullptr;
        if (path_ != nullptr && last == Win32FileManager::LastLink::kFollow) CountLinkFree();
    }
    // Also fails, with `message`, when the path resolves to the configured directory itself.
    ResolvedPath(Win32FileManager* manager, int location, const char* path, const char* message)
        : manager_(manager) {
        if (!manager->ResolveBelow(location, path, &path_, message)) path_ = nullptr;
        if (path_ != nullptr) CountLinkFree();
    }
    ~ResolvedPath() {
        if (counted_) manager_->link_free_paths_--;
        delete path_;
    }
    ResolvedPath(const ResolvedPath&) = delete;
    ResolvedPath& operator=(const ResolvedPath&) = delete;

    // False when the path did not resolve; the manager's error text tells why.
    bool Ok() const { return path_ != nullptr; }
    const char* Text() const { return path_->Text(); }

   private:
    void CountLinkFree() {
        manager_->link_free_paths_++;
        counted_ = true;
    }

    Win32FileManager* manager_;
    Win32FilePath* path_ = nullptr;
    bool counted_ = false;
};
