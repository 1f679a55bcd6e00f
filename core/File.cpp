/*
 * Behaviour shared by every file: it owns a copy of its path, leaves its manager's lists on
 * destruction, and fails offset reads by default.
 */
#include "core/File.h"

#include "core/FileManager.h"

File::File(FileManager* manager, const char* path)
    : manager_(manager), has_descriptor_(false), descriptor_(0), path_(DuplicateText(path)) {}

File::File(FileManager* manager, int descriptor, const char* path)
    : manager_(manager),
      has_descriptor_(true),
      descriptor_(descriptor),
      path_(DuplicateText(path)) {}

// The manager is told only when one was given, so that it stops tracking this file.
File::~File() {
    delete[] path_;
    if (manager_ != nullptr) manager_->RemoveFile(this);
}

// Subclasses that support positioned reads override this; the base always fails.
std::int64_t File::ReadAt(void* /*buffer*/, std::int64_t /*count*/, std::int64_t /*offset*/) {
    error_.Assign("Reading at an offset is not supported for this file");
    return -1;
}

void File::SetError(const String& error) { error_.Assign(error.Text(), error.Length()); }

const String& File::Error() const { return error_; }
