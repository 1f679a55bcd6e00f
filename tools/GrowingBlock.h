// GrowingBlock: a block of bytes for one long line that grows geometrically
// without filling or copying its bytes where the C library can avoid it: a
// large block is grown by remapping its pages (realloc), so a line of any
// length is held in about its own length and read into place. New bytes are
// left as they are; the bytes kept are those below the size given.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

class GrowingBlock {
   public:
    GrowingBlock() = default;
    ~GrowingBlock() { std::free(data_); }
    GrowingBlock(const GrowingBlock&) = delete;
    GrowingBlock& operator=(const GrowingBlock&) = delete;

    char* Data() const { return data_; }
    int64_t Capacity() const { return capacity_; }

    // Makes room for |needed| bytes, keeping the first |kept|: at least double
    // the capacity, but not past |most| unless |needed| is larger. Throws
    // std::bad_alloc when memory is short, as a container would.
    void Reserve(int64_t needed, int64_t kept, int64_t most) {
        if (needed <= capacity_) return;
        int64_t grown = capacity_ * 2;
        if (grown > most) grown = most;
        if (grown < needed) grown = needed;
        Resize(grown, kept);
    }
    // Gives the block |capacity| bytes exactly (0 frees it), keeping the first
    // |kept| of them.
    void Resize(int64_t capacity, int64_t kept) {
        if (capacity <= 0) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = 0;
            return;
        }
        // Bytes past those kept need not move: a fresh block spares realloc
        // copying a buffer that holds nothing worth keeping.
        if (kept <= 0 && data_ != nullptr) {
            std::free(data_);
            data_ = nullptr;
            capacity_ = 0;
        }
        void* block = std::realloc(data_, static_cast<size_t>(capacity));
        if (block == nullptr) throw std::bad_alloc();
        data_ = static_cast<char*>(block);
        capacity_ = capacity;
    }

   private:
    char* data_ = nullptr;
    int64_t capacity_ = 0;
};
