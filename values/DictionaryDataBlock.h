// One data block of a string dictionary: a byte buffer whose first `used`
// bytes hold texts back to back, shared wherever one text occurs inside
// another. Blocks are whole multiples of TF_DATA_BLOCK_SIZE bytes, except the
// single block that compaction makes.
#pragma once

#include <cstdint>

// Size step of dictionary data blocks.
constexpr int32_t TF_DATA_BLOCK_SIZE = 8192;

class DictionaryDataBlock {
   public:
    // An empty block of `size` bytes.
    explicit DictionaryDataBlock(int32_t size);
    // Takes over a buffer allocated with new[] of `size` bytes, `used` in use.
    DictionaryDataBlock(uint8_t* data, int32_t size, int32_t used);
    DictionaryDataBlock(const DictionaryDataBlock& other);
    DictionaryDataBlock& operator=(const DictionaryDataBlock&) = delete;
    virtual ~DictionaryDataBlock();

    // Offset of the leftmost occurrence of the text in the used bytes; else,
    // when it fits, the text is appended and its offset returned; else -1.
    // An empty text is found at offset 0.
    int32_t Add(const char* text, int32_t length);
    // Appends the text without looking for it first: its offset, or -1 when
    // it does not fit.
    int32_t Append(const char* text, int32_t length);

    const uint8_t* Data() const { return data_; }
    int32_t Size() const { return size_; }
    int32_t Used() const { return used_; }
    int32_t Base() const { return base_; }
    void SetBase(int32_t base) { base_ = base; }
    // The block's bytes, for a reader that fills them; then SetUsed.
    uint8_t* MutableData() { return data_; }
    void SetUsed(int32_t used) { used_ = used; }

   private:
    uint8_t* data_;
    int32_t size_;
    int32_t used_;
    int32_t base_;  // offset of the block's bytes in the written section data
};
