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
    void* Allocate(size_t bytes) {
        bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
        if (bytes > static_cast<size_t>(limit_ - next_)) return AllocateInNextBlock(bytes);
        void* place = next_;
        next_ += bytes;
        return place;
    }
    // A copy of the text that lives until the next `Reset`.
    const char* CopyText(const char* text, int length);
    // Every allocation made so far is free again; the blocks are kept.
    void Reset() {
        current_ = 0;
        next_ = blocks_.empty() ? nullptr : blocks_[0].bytes.get();
        limit_ = blocks_.empty() ? nullptr : next_ + blocks_[0].size;
    }

   private:
    static constexpr size_t kAlignment = alignof(std::max_align_t);

    void* AllocateInNextBlock(size_t bytes);

    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size;
    };

    std::vector<Block> blocks_;
    size_t current_ = 0;     // the block being filled
    char* next_ = nullptr;   // its first free byte
    char* limit_ = nullptr;  // its end
};
