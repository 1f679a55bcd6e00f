// The ident buffer grows in whole blocks of 8192 bytes.
#include "assembler/IdentList.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "values/TaggedFile.h"

namespace {

constexpr uint32_t kIdentTag = TaggedFile::Tag("idnt");

}  // namespace

IdentList::~IdentList() { delete[] buffer_; }

void IdentList::Add(const char* text, int32_t length) {
    if (length < 0) length = static_cast<int32_t>(std::strlen(text));
    if (buffer_ == nullptr) {
        capacity_ = (length / kBlockSize + 1) * kBlockSize;
        buffer_ = new char[static_cast<size_t>(capacity_)];
        read_position_ = 0;
        length_ = 0;
    } else if (static_cast<int64_t>(length_) + length + 1 > capacity_) {
        int32_t capacity = ((length + length_) / kBlockSize + 1) * kBlockSize;
        char* grown = new char[static_cast<size_t>(capacity)];
        std::memcpy(grown, buffer_, static_cast<size_t>(length_));
        delete[] buffer_;
        buffer_ = grown;
        capacity_ = capacity;
    }
    std::memcpy(buffer_ + length_, text, static_cast<size_t>(length));
    buffer_[length_ + length] = '\0';
    length_ += length + 1;
}

const char* IdentList::Next(int32_t& length) {
    if (read_position_ >= length_) return nullptr;
    const char* text = buffer_ + read_position_;
    const void* end = std::memchr(text, '\0', static_cast<size_t>(length_ - read_position_));
    // A buffer read from a file need not end in a NUL: its last text ends at the end.
    length = end != nullptr ? static_cast<int32_t>(static_cast<const char*>(end) - text)
                            : length_ - read_position_;
    read_position_ += length + 1;
    return text;
}

bool IdentList::Write(TaggedFile& file) {
    file.BeginSection(kIdentTag);
    if (file.Write(buffer_, length_) != length_) {
        error_ = file.Error();
        return false;
    }
    file.EndSection();
    return true;
}

bool IdentList::Read(TaggedFile& file) {
    delete[] buffer_;
    buffer_ = nullptr;
    capacity_ = read_position_ = length_ = 0;
    int32_t size = 0;
    if (!file.SeekSection(kIdentTag, &size)) {
        error_ = file.Error();
        return false;
    }
    // The size comes from the file's directory: the buffer grows with the bytes that really
    // arrive instead of being allocated from that number at once.
    std::string bytes;
    char chunk[kBlockSize];
    while (static_cast<int32_t>(bytes.size()) < size) {
        int32_t want = std::min<int32_t>(kBlockSize, size - static_cast<int32_t>(bytes.size()));
        int32_t got = file.Read(chunk, want);
        if (got <= 0) {
            error_ = file.Error();
            if (error_.Length() == 0) error_.Assign("Unexpected end of file");
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(got));
    }
    buffer_ = new char[bytes.size() + 1];
    std::memcpy(buffer_, bytes.data(), bytes.size());
    capacity_ = length_ = size;
    file.ResetSection();
    return true;
}
