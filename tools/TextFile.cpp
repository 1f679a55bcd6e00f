#include "tools/TextFile.h"

#include "core/File.h"
#include "core/FileManager.h"

TextFile::TextFile(FileManager* manager, int32_t capacity)
    : file_manager_(manager), buffer_(new char[capacity > 0 ? capacity : 1]),
      capacity_(capacity > 0 ? capacity : 1) {}

TextFile::~TextFile() {
  Close();
  delete[] buffer_;
}

void TextFile::Reset() {
  position_ = 0;
  filled_ = 0;
  at_end_ = false;
}

bool TextFile::Open(const char* path) {
  Close();
  Reset();
  file_ = file_manager_->Open(path, FileManager::kOpenRead);
  return file_ != nullptr;
}

void TextFile::Attach(File* file) {
  Close();
  Reset();
  file_ = file;
}

void TextFile::Close() {
  delete file_;
  file_ = nullptr;
}

bool TextFile::Fill() {
  int64_t count = file_->Read(buffer_, capacity_);
  position_ = 0;
  if (count < 0) {
    filled_ = -1;
    return false;
  }
  filled_ = static_cast<int32_t>(count);
  if (count != capacity_) at_end_ = true;
  return true;
}

bool TextFile::ReadLine(String& line) {
  line.Assign(nullptr, 0);
  if (file_ == nullptr || filled_ < 0) return false;
  for (;;) {
    if (position_ >= filled_) {
      if (at_end_ || !Fill()) return line.Length() > 0;
      if (filled_ == 0) return line.Length() > 0;
    }
    // Copy runs of ordinary bytes at once; stop at CR (dropped) and LF (end).
    const char* run = buffer_ + position_;
    const char* end = buffer_ + filled_;
    const char* p = run;
    while (p < end && *p != '\n' && *p != '\r') ++p;
    if (p > run) line.Append(run, static_cast<int>(p - run));
    position_ = static_cast<int32_t>(p - buffer_);
    if (p == end) continue;
    ++position_;
    if (*p == '\n') return true;
  }
}

const char* TextFile::LastError() const {
  if (file_ != nullptr) return file_->Error().Text();
  return file_manager_->Error().Text();
}
