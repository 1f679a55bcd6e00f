#include "compiler/QueuedOpcodeArena.h"

#include <cstring>

namespace {

constexpr size_t kBlockSize = 16 * 1024;

}  // namespace

void* QueuedOpcodeArena::AllocateInNextBlock(size_t bytes) {
    // The first block after the current one with room; one that is too small
    // for the request is passed over, a larger one made when none fits.
    if (!blocks_.empty()) current_++;
    while (current_ < blocks_.size() && bytes > blocks_[current_].size) current_++;
    if (current_ == blocks_.size()) {
        size_t size = bytes > kBlockSize ? bytes : kBlockSize;
        blocks_.push_back(Block{std::make_unique<char[]>(size), size});
    }
    char* place = blocks_[current_].bytes.get();
    next_ = place + bytes;
    limit_ = place + blocks_[current_].size;
    return place;
}

const char* QueuedOpcodeArena::CopyText(const char* text, int length) {
    char* copy = static_cast<char*>(Allocate(length > 0 ? static_cast<size_t>(length) : 1));
    if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
    return copy;
}
