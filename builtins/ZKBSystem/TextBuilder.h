// TextBuilder: a growable byte text in program memory, for results handed to a variable
// without a further copy. Starts with 64 bytes; an append that does not fit moves the text to
// a block of exactly the needed length plus 64. Frees its block unless it was handed over.
#pragma once

#include "hostbinding/HostInterface.h"

class TextBuilder {
   public:
    explicit TextBuilder(zkProgram program);
    ~TextBuilder();
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    void Append(const char* data, int length);
    void Append(char c) { Append(&c, 1); }
    const char* Data() const { return buffer_; }
    int Length() const { return length_; }
    // Cuts the text back to length bytes (no longer than it is).
    void Truncate(int length) { length_ = length < length_ ? length : length_; }
    // Gives the block to the variable as a text of `length` bytes (at most Length()), with a
    // NUL written after them; the builder is empty afterwards.
    void HandOver(zkVariable variable, int length);

   private:
    zkProgram program_;
    char* buffer_;
    int length_ = 0;
    int capacity_;
};
