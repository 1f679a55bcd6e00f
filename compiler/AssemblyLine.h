// A line of assembly text put together in a small buffer before it is
// written out in one piece: texts, and integers in decimal.
#pragma once

#include <cstddef>
#include <cstring>

class AssemblyLine {
   public:
    static constexpr int kCapacity = 128;

    void Add(const char* text, int length) {
        std::memcpy(buffer_ + used_, text, static_cast<size_t>(length));
        used_ += length;
    }
    void Add(const char* text) { Add(text, static_cast<int>(std::strlen(text))); }
    // A text of `length` bytes kept in an array of `size` bytes: the whole
    // array is copied, which is cheaper than a copy of variable length.
    template <size_t size>
    void AddPadded(const char (&text)[size], int length) {
        static_assert(size <= kCapacity / 2, "a padded text takes at most half the line");
        std::memcpy(buffer_ + used_, text, size);
        used_ += length;
    }
    void AddInt(int value) {
        used_ = static_cast<int>(WriteDecimal(buffer_ + used_, value) - buffer_);
    }
    const char* Data() const { return buffer_; }
    int Size() const { return used_; }

    // Writes the decimal text of the value at `out` (room for 11 bytes) and
    // returns its end.
    static char* WriteDecimal(char* out, int value);

   private:
    char buffer_[kCapacity];
    int used_ = 0;
};
