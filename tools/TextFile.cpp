#include "tools/TextFile.h"

#include <cstring>

#include "core/File.h"
#include "core/FileManager.h"

namespace {

constexpr int32_t kFirstGatherSize = 256;
// The longest line kept: a String's block of length + 1 bytes, rounded up to
// its block unit, must still fit a 32-bit size.
constexpr int32_t kMaxLineLength = 0x7FFFFFC0;

}  // namespace

TextFile::TextFile(FileManager* manager, int32_t capacity)
    : file_manager_(manager), capacity_(capacity > 0 ? capacity : 1) {}

TextFile::~TextFile() {
    Close();
    delete[] buffer_;
}

void TextFile::Reset() {
    position_ = 0;
    filled_ = 0;
    at_end_ = false;
    next_cr_ = -1;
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
    // Files held open but not yet read (zkcov's sources) cost no buffer.
    delete[] buffer_;
    buffer_ = nullptr;
    gathered_.Resize(0, 0);
    gathered_length_ = 0;
}

bool TextFile::Fill() {
    if (buffer_ == nullptr) buffer_ = new char[capacity_];
    int64_t count = file_->Read(buffer_, capacity_);
    position_ = 0;
    if (count < 0) {
        filled_ = -1;
        return false;
    }
    filled_ = static_cast<int32_t>(count);
    next_cr_ = -1;
    if (count != capacity_) at_end_ = true;
    return true;
}

bool TextFile::ReadLine(String& line) {
    const char* text = nullptr;
    int32_t length = 0;
    if (!ReadLine(&text, &length)) {
        line.Assign(nullptr, 0);
        return false;
    }
    line.Assign(text, length);
    return true;
}

bool TextFile::ReadLine(const char** text, int32_t* length) {
    gathered_length_ = 0;
    if (file_ == nullptr || filled_ < 0) return false;
    for (;;) {
        if (position_ >= filled_) {
            if (at_end_ || !Fill() || filled_ == 0) return TakeGathered(text, length);
        }
        const char* run = buffer_ + position_;
        const char* end = buffer_ + filled_;
        const char* lf = static_cast<const char*>(std::memchr(run, '\n', end - run));
        const char* stop = lf != nullptr ? lf : end;
        // CR bytes are dropped: copy the pieces between them. The next CR of the
        // buffer is searched once for all the lines before it.
        if (next_cr_ < position_) {
            const char* found = static_cast<const char*>(std::memchr(run, '\r', end - run));
            next_cr_ = found != nullptr ? static_cast<int32_t>(found - buffer_) : filled_;
        }
        const char* cr = buffer_ + next_cr_ < stop ? buffer_ + next_cr_ : nullptr;
        if (cr == nullptr && lf != nullptr && gathered_length_ == 0) {
            // The usual case: the whole line lies in the buffer.
            *text = run;
            *length = static_cast<int32_t>(lf - run);
            position_ = static_cast<int32_t>(lf + 1 - buffer_);
            return true;
        }
        while (cr != nullptr) {
            Gather(run, static_cast<int32_t>(cr - run));
            run = cr + 1;
            cr = static_cast<const char*>(std::memchr(run, '\r', stop - run));
            next_cr_ = -1;
        }
        Gather(run, static_cast<int32_t>(stop - run));
        position_ = static_cast<int32_t>(stop - buffer_);
        if (lf != nullptr) {
            TakeGathered(text, length);
            ++position_;
            return true;
        }
    }
}

void TextFile::Gather(const char* data, int32_t length) {
    if (length <= 0) return;
    // The rest of a line longer than a String can hold is dropped.
    if (length > kMaxLineLength - gathered_length_) length = kMaxLineLength - gathered_length_;
    if (length <= 0) return;
    const int64_t needed = static_cast<int64_t>(gathered_length_) + length;
    gathered_.Reserve(needed > kFirstGatherSize ? needed : kFirstGatherSize, gathered_length_,
                      kMaxLineLength);
    std::memcpy(gathered_.Data() + gathered_length_, data, length);
    gathered_length_ += length;
}

bool TextFile::TakeGathered(const char** text, int32_t* length) {
    *text = gathered_.Data() != nullptr ? gathered_.Data() : "";
    *length = gathered_length_;
    return gathered_length_ > 0;
}

const char* TextFile::LastError() const {
    if (file_ != nullptr) return file_->Error().Text();
    return file_manager_->Error().Text();
}
