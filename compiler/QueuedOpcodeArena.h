// The memory of the entries an OpcodeQueueQueue buffers: the entry objects
// and the texts they carry are placed back to back in blocks that are kept
// and reused from the start once the queue is emptied, so that buffering an
// expression's code costs no heap allocation per entry.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class QueuedOpcodeArena {
 public:
  QueuedOpcodeArena() = default;
  QueuedOpcodeArena(const QueuedOpcodeArena&) = delete;
  QueuedOpcodeArena& operator=(const QueuedOpcodeArena&) = delete;

  // Room for `bytes` bytes aligned for any entry object.
  void* Allocate(size_t bytes);
  // A copy of the text that lives until the next `Reset`.
  const char* CopyText(const char* text, int length);
  // Every allocation made so far is free again; the blocks are kept.
  void Reset() {
    current_ = 0;
    used_ = 0;
  }

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size;
  };

  std::vector<Block> blocks_;
  size_t current_ = 0;  // the block being filled
  size_t used_ = 0;     // bytes used in it
};
