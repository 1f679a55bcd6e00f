/*
 * Keeps one fixed-size byte buffer whose first used_ bytes hold texts back to back. Add reuses an
 * existing occurrence of a text by a substring search and only then falls back to Append, which
 * refuses any text that would pass the block's size. Copying a block gives a fresh buffer of the
 * same size holding the same used bytes.
 */
#include "values/DictionaryDataBlock.h"

#include <cstring>
#include <string_view>

DictionaryDataBlock::DictionaryDataBlock(int32_t size)
    : data_(new uint8_t[size_t(size)]), size_(size), used_(0), base_(0) {}

DictionaryDataBlock::DictionaryDataBlock(uint8_t* data, int32_t size, int32_t used)
    : data_(data), size_(size), used_(used), base_(0) {}

DictionaryDataBlock::DictionaryDataBlock(const DictionaryDataBlock& other)
    : data_(new uint8_t[size_t(other.size_)]),
      size_(other.size_),
      used_(other.used_),
      base_(other.base_) {
    // Only the used bytes are copied; the rest of the new buffer stays unset until appends fill
    // it.
    if (used_ > 0) std::memcpy(data_, other.data_, size_t(used_));
}

DictionaryDataBlock::~DictionaryDataBlock() { delete[] data_; }

int32_t DictionaryDataBlock::Add(const char* text, int32_t length) {
    // A text longer than the used bytes cannot occur in them, so the search is skipped. An empty
    // text always searches and is found at 0; with "hello" in use, Add("ell", 3) answers 1 and
    // appends nothing.
    if (length <= used_) {
        // Any search that finds the leftmost occurrence gives the same offsets.
        const std::string_view bytes(reinterpret_cast<const char*>(data_), size_t(used_));
        const size_t found = bytes.find(std::string_view(text, size_t(length)));
        if (found != std::string_view::npos) return int32_t(found);
    }
    return Append(text, length);
}

int32_t DictionaryDataBlock::Append(const char* text, int32_t length) {
    // The sum is widened so a large length cannot overflow. With used_ 8190, size_ 8192 and length
    // 3, 8193 > 8192 gives -1.
    if (int64_t(used_) + length > size_) return -1;
    const int32_t offset = used_;
    // A zero-length text may come with a null pointer, which memcpy must not receive.
    if (length > 0) std::memcpy(data_ + used_, text, size_t(length));
    used_ += length;
    return offset;
}
