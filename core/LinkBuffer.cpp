/*
 * Implements the chunk chain behind LinkBuffer. Each append or prepend first checks the new total
 * with CheckGrowth, then allocates before touching the chain, so a throw leaves content and links
 * unchanged. Appends fill the last chunk's free room and spill the rest into one new chunk, while
 * prepends always link a new chunk at the front. first_ and last_ are both null or both set, and
 * total_ is the sum of the chunks' used bytes. Flatten gathers the chain into one block, which
 * Data and Release then expose.
 */
#include "core/LinkBuffer.h"

#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/NumberConversion.h"
#include "core/Output.h"

LinkBufferChunk::~LinkBufferChunk() {
    delete[] data;
    // Iteratively, so that a long chain cannot exhaust the stack.
    LinkBufferChunk* chunk = next;
    while (chunk != nullptr) {
        LinkBufferChunk* following = chunk->next;
        // Cleared first, so deleting this chunk does not walk the rest of the chain a second time.
        chunk->next = nullptr;
        delete chunk;
        chunk = following;
    }
}

LinkBuffer::LinkBuffer(int firstChunkSize, int growthSize)
    : first_chunk_size_(firstChunkSize), growth_size_(growthSize) {}

LinkBuffer::~LinkBuffer() { delete first_; }

LinkBufferChunk* LinkBuffer::WrapBlock(char* block, int used, int capacity) {
    // The block belongs to the buffer once handed over, also when the chunk
    // cannot be allocated.
    try {
        return new LinkBufferChunk(block, used, capacity);
    } catch (...) {
        delete[] block;
        throw;
    }
}

LinkBufferChunk* LinkBuffer::NewChunk(int length, int unit) {
    // Rounded up in 64 bits: near kMaxTotal the rounding itself would overflow.
    int64_t rounded = (static_cast<int64_t>(length) / unit + 1) * unit;
    // The result exceeds length by 1 to unit bytes: length 10 with unit 16 gives 16, and length 16
    // gives 32. Near the limit it is capped at kMaxTotal + 1, which is still room for the content
    // plus a NUL.
    int capacity = static_cast<int>(rounded < kMaxTotal ? rounded : int64_t{kMaxTotal} + 1);
    return WrapBlock(new char[capacity], 0, capacity);
}

void LinkBuffer::CheckGrowth(int length, int extra) const {
    // The room behind the content may reach one byte past kMaxTotal, which lets Data add a NUL
    // behind a full kMaxTotal bytes; negative sizes are refused outright.
    if (length < 0 || extra < 0 ||
        static_cast<int64_t>(total_) + length + extra > int64_t{kMaxTotal} + (extra > 0)) {
        throw std::length_error("LinkBuffer: content too long");
    }
}

void LinkBuffer::LinkLast(LinkBufferChunk* chunk) {
    if (last_ == nullptr) {
        first_ = last_ = chunk;
        return;
    }
    chunk->previous = last_;
    last_->next = chunk;
    last_ = chunk;
}

void LinkBuffer::LinkFirst(LinkBufferChunk* chunk) {
    if (first_ == nullptr) {
        first_ = last_ = chunk;
        return;
    }
    chunk->next = first_;
    first_->previous = chunk;
    first_ = chunk;
}

int LinkBuffer::ConcatString(const char* data, int length) {
    CheckGrowth(length);
    // The first chunk is sized for the whole length, so a first append never spills into a second
    // chunk.
    if (first_ == nullptr) LinkLast(NewChunk(length, first_chunk_size_));
    int room = last_->capacity - last_->used;
    // With 3 bytes of room and length 10, 3 bytes go into the last chunk and the other 7 into a
    // new chunk of growth units.
    int fits = length < room ? length : room;
    int rest = length - fits;
    // The new chunk first, so that a failed allocation leaves the buffer as it was.
    LinkBufferChunk* chunk = rest > 0 ? NewChunk(rest, growth_size_) : nullptr;
    if (fits > 0) {
        std::memcpy(last_->data + last_->used, data, fits);
        last_->used += fits;
    }
    if (chunk != nullptr) {
        std::memcpy(chunk->data, data + fits, rest);
        chunk->used = rest;
        LinkLast(chunk);
    }
    total_ += length;
    return length;
}

void LinkBuffer::ConcatChar(char c) { ConcatString(&c, 1); }

void LinkBuffer::ConcatHexChar(unsigned char byte) {
    static const char kDigits[] = "0123456789ABCDEF";
    char text[2] = {kDigits[byte >> 4], kDigits[byte & 15]};
    ConcatString(text, 2);
}

void LinkBuffer::ConcatStringNocopy(char* block, int used, int capacity) {
    try {
        // The block is deleted when the check fails, so the buffer owns it from the call on, as in
        // WrapBlock.
        CheckGrowth(used);
    } catch (...) {
        delete[] block;
        throw;
    }
    LinkLast(WrapBlock(block, used, capacity));
    total_ += used;
}

// The converters hand over new blocks, which are linked without a copy.
void LinkBuffer::ConcatInt(int32_t value) {
    int length = 0, capacity = 0;
    char* block = IntToText(value, &length, &capacity);
    ConcatStringNocopy(block, length, capacity);
}

void LinkBuffer::ConcatDouble(double value) {
    int length = 0, capacity = 0;
    char* block = DoubleToText(value, &length, &capacity);
    ConcatStringNocopy(block, length, capacity);
}

void LinkBuffer::ConcatDecimal(const mpd_t* value) {
    int length = 0, capacity = 0;
    char* block = DecimalToText(value, &length, &capacity);
    ConcatStringNocopy(block, length, capacity);
}

void LinkBuffer::ConcatLinkBuffer(const LinkBuffer* other) {
    // Checked once for the whole other buffer; each chunk then goes through ConcatString's own
    // room filling.
    CheckGrowth(other->total_);
    for (const LinkBufferChunk* c = other->first_; c != nullptr; c = c->next) {
        if (c->used > 0) ConcatString(c->data, c->used);
    }
}

void LinkBuffer::ConcatLinkBufferNocopy(LinkBuffer* other) {
    // The other buffer is this one's to delete on every path, also when it would grow too long.
    std::unique_ptr<LinkBuffer> taken(other);
    CheckGrowth(other->total_);
    if (other->first_ != nullptr) {
        if (first_ == nullptr) {
            first_ = other->first_;
        } else {
            last_->next = other->first_;
            other->first_->previous = last_;
        }
        last_ = other->last_;
        total_ += other->total_;
        // Emptied before taken deletes it, so its destructor frees none of the chunks now linked
        // into this chain.
        other->first_ = other->last_ = nullptr;
        other->total_ = 0;
    }
}

void LinkBuffer::PrependString(const char* data, int length) {
    CheckGrowth(length);
    if (first_ == nullptr) {
        ConcatString(data, length);
        return;
    }
    // A prepend never reuses free room: each call links a fresh chunk, in growth units, at the
    // front.
    LinkBufferChunk* chunk = NewChunk(length, growth_size_);
    std::memcpy(chunk->data, data, length);
    chunk->used = length;
    LinkFirst(chunk);
    total_ += length;
}

void LinkBuffer::PrependStringNocopy(char* block, int used, int capacity) {
    try {
        CheckGrowth(used);
    } catch (...) {
        delete[] block;
        throw;
    }
    LinkFirst(WrapBlock(block, used, capacity));
    total_ += used;
}

void LinkBuffer::PrependInt(int32_t value) {
    int length = 0, capacity = 0;
    char* block = IntToText(value, &length, &capacity);
    PrependStringNocopy(block, length, capacity);
}

void LinkBuffer::PrependDouble(double value) {
    int length = 0, capacity = 0;
    char* block = DoubleToText(value, &length, &capacity);
    PrependStringNocopy(block, length, capacity);
}

void LinkBuffer::PrependDecimal(const mpd_t* value) {
    int length = 0, capacity = 0;
    char* block = DecimalToText(value, &length, &capacity);
    PrependStringNocopy(block, length, capacity);
}

void LinkBuffer::PrependLinkBuffer(const LinkBuffer* other) {
    CheckGrowth(other->total_);
    // Walks from the other's last chunk backwards, so that putting each chunk in front keeps the
    // original order.
    for (const LinkBufferChunk* c = other->last_; c != nullptr; c = c->previous) {
        if (c->used > 0) PrependString(c->data, c->used);
    }
}

void LinkBuffer::PrependLinkBufferNocopy(LinkBuffer* other) {
    // The other buffer is this one's to delete on every path, also when it would grow too long.
    std::unique_ptr<LinkBuffer> taken(other);
    CheckGrowth(other->total_);
    if (other->first_ != nullptr) {
        // Into an empty buffer the other's chain becomes the whole chain; first_ is set below on
        // both paths.
        if (first_ == nullptr) {
            last_ = other->last_;
        } else {
            other->last_->next = first_;
            first_->previous = other->last_;
        }
        first_ = other->first_;
        total_ += other->total_;
        other->first_ = other->last_ = nullptr;
        other->total_ = 0;
    }
}

void LinkBuffer::Flatten(int extra) {
    // A buffer without bytes is left as it is, even as a chain of empty chunks; Data and Release
    // handle that case.
    if (first_ == nullptr || total_ == 0) return;
    if (first_ == last_ && first_->capacity - first_->used >= extra) return;
    CheckGrowth(0, extra);
    // Chunks of 5 and 3 bytes with extra 1 give one 9-byte block holding 8 bytes.
    int capacity = total_ + extra;
    char* data = new char[capacity];
    CopyTo(data);
    LinkBufferChunk* chunk = WrapBlock(data, total_, capacity);
    // Deleting the first chunk frees the whole old chain, whose bytes were copied just above.
    delete first_;
    first_ = last_ = chunk;
}

const char* LinkBuffer::Data(int* length, int* capacity) {
    // One byte of room is asked for, so the NUL below fits behind the content.
    Flatten(1);
    // A chain holding no bytes may start with a caller block that has no room.
    if (first_ == nullptr || first_->used >= first_->capacity) {
        if (length != nullptr) *length = 0;
        if (capacity != nullptr) *capacity = 1;
        // A string literal, read-only like the returned pointer; capacity 1 counts its NUL.
        return "";
    }
    first_->data[first_->used] = '\0';
    if (length != nullptr) *length = first_->used;
    if (capacity != nullptr) *capacity = first_->capacity;
    return first_->data;
}

char* LinkBuffer::Release(int* length, int* capacity, int extra) {
    Flatten(extra);
    char* block;
    int used, size;
    if (first_ == nullptr || first_->capacity - first_->used < extra) {
        // Nothing stored (a chain without bytes is not flattened).
        delete first_;
        first_ = last_ = nullptr;
        total_ = 0;
        // At least one byte, so the NUL written below fits even when extra is 0.
        size = extra > 1 ? extra : 1;
        block = new char[size];
        block[0] = '\0';
        used = 0;
    } else {
        block = first_->data;
        used = first_->used;
        size = first_->capacity;
        // Detached, so deleting the chunk and any chunks after it leaves the handed-over block
        // alive.
        first_->data = nullptr;
        delete first_;
        first_ = last_ = nullptr;
        total_ = 0;
    }
    if (length != nullptr) *length = used;
    if (capacity != nullptr) *capacity = size;
    return block;
}

void LinkBuffer::CopyTo(char* destination) const {
    for (const LinkBufferChunk* c = first_; c != nullptr; c = c->next) {
        if (c->used > 0) {
            std::memcpy(destination, c->data, c->used);
            destination += c->used;
        }
    }
}

void LinkBuffer::WriteTo(Output* output) const {
    for (const LinkBufferChunk* c = first_; c != nullptr; c = c->next) {
        // Empty chunks are passed too, with a length of 0.
        output->Write(c->data, c->used);
    }
}
