#include "compiler/QueuedOpcodeArena.h"

#include <cstring>

namespace {

constexpr size_t kBlockSize = 16 * 1024;
constexpr size_t kAlignment = alignof(std::max_align_t);

}  // namespace

void* QueuedOpcodeArena::Allocate(size_t bytes) {
  bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
  // The first block with room, from the current one on; one that is too
  // small for the request is passed over, a larger one made when none fits.
  while (current_ < blocks_.size() && used_ + bytes > blocks_[current_].size) {
    current_++;
    used_ = 0;
  }
  if (current_ == blocks_.size()) {
    size_t size = bytes > kBlockSize ? bytes : kBlockSize;
    blocks_.push_back(Block{std::make_unique<char[]>(size), size});
  }
  char* place = blocks_[current_].bytes.get() + used_;
  used_ += bytes;
  return place;
}

const char* QueuedOpcodeArena::CopyText(const char* text, int length) {
  char* copy = static_cast<char*>(Allocate(length > 0 ? static_cast<size_t>(length) : 1));
  if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
  return copy;
}
