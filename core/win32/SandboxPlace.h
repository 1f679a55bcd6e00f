// SandboxPlace: the place a relative path names (Win32FileManager::Locate) for the span of one
// relative operation: the open directory that holds its last component, and that name.
#pragma once

#include "core/win32/Win32FileManager.h"
#include "platform/PathBeneath.h"

class SandboxPlace {
   public:
    SandboxPlace(Win32FileManager* manager, int location, const char* path,
                 Win32FileManager::LastLink last = Win32FileManager::LastLink::kFollow)
        : manager_(manager) {
        ok_ = manager->Locate(location, path, last, &place_);
    }
    // Also fails, with `message`, when the place is a configured directory (or holds one).
    SandboxPlace(Win32FileManager* manager, int location, const char* path,
                 Win32FileManager::LastLink last, const char* message)
        : SandboxPlace(manager, location, path, last) {
        if (ok_ && manager->NamesConfiguredDirectory(place_)) ok_ = manager->FailWithText(message);
    }
    SandboxPlace(const SandboxPlace&) = delete;
    SandboxPlace& operator=(const SandboxPlace&) = delete;

    // False when the path was refused; the manager's error text tells why.
    bool Resolved() const { return ok_; }
    // Resolved, and the directory that holds the name reached; else false with the error text
    // (a component on the way that does not exist, or is no directory).
    bool Ok() {
        if (!ok_) return false;
        if (place_.parent >= 0) return true;
        ReportPlaceError(place_);
        return manager_->FailWithSystemError();
    }
    const BeneathPlace& Place() const { return place_; }
    int Directory() const { return place_.parent; }
    const char* Name() const { return place_.name.c_str(); }

   private:
    Win32FileManager* manager_;
    BeneathPlace place_;
    bool ok_ = false;
};
