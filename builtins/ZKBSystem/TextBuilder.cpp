#include "builtins/ZKBSystem/TextBuilder.h"

#include <climits>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "builtins/BuiltinGuard.h"

namespace {

constexpr int kSlack = 64;

}  // namespace

TextBuilder::TextBuilder(zkProgram program)
    : program_(program),
      buffer_(static_cast<char*>(AllocateOrThrow(program, kSlack))),
      capacity_(kSlack) {}

TextBuilder::~TextBuilder() { zkProgram_Free(program_, buffer_); }

void TextBuilder::Append(const char* data, int length) {
    if (length <= 0) return;
    // One byte stays free for the NUL written when the text is handed over.
    if (length_ + static_cast<long long>(length) >= capacity_) {
        // A text longer than a value can hold ends the call (under GuardBuiltin).
        if (length_ + static_cast<long long>(length) + kSlack > INT_MAX) {
            throw std::length_error("text too long");
        }
        int capacity = length_ + length + kSlack;
        auto* grown = static_cast<char*>(AllocateOrThrow(program_, static_cast<size_t>(capacity)));
        std::memcpy(grown, buffer_, static_cast<size_t>(length_));
        zkProgram_Free(program_, buffer_);
        buffer_ = grown;
        capacity_ = capacity;
    }
    std::memcpy(buffer_ + length_, data, static_cast<size_t>(length));
    length_ += length;
}

void TextBuilder::HandOver(zkVariable variable, int length) {
    if (length > length_) length = length_;
    buffer_[length] = '\0';
    // The block is the variable's from here on, even when a host call below throws.
    char* block = std::exchange(buffer_, nullptr);
    int capacity = std::exchange(capacity_, 0);
    length_ = 0;
    zkVariable_SetValue_Nocopy(variable, block, length, capacity);
    buffer_ = static_cast<char*>(AllocateOrThrow(program_, kSlack));
    capacity_ = kSlack;
}
