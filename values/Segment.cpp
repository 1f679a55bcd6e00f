/*
 * Holds a growable byte buffer of instruction codes and operands, stored little-endian. Writes may
 * land at any position from zero up and grow the buffer and its size as needed. They return the
 * position just after the value, so calls can be chained, or -1 when the position is negative or
 * the end would pass INT32_MAX. Reads return -1 for anything not wholly below the size.
 * ShrinkToSize swaps in an exact-size buffer and hands back the old one; Write and
 * ListInstructions emit the bytes up to the size.
 */
#include "values/Segment.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "values/LittleEndian.h"
#include "values/SegmentListing.h"
#include "values/TaggedFile.h"

Segment::Segment(int32_t index)
    : index_(index), bytes_(new uint8_t[kGrowth]()), capacity_(kGrowth), size_(0) {}

// The buffer is adopted: the destructor frees it with delete[].
Segment::Segment(int32_t index, uint8_t* buffer, int32_t capacity, int32_t size)
    : index_(index), bytes_(buffer), capacity_(capacity), size_(size) {}

Segment::Segment(const Segment& other)
    : index_(other.index_),
      bytes_(new uint8_t[size_t(other.capacity_)]),
      capacity_(other.capacity_),
      size_(other.size_) {
    // The whole capacity is copied, including bytes past the size.
    if (capacity_ > 0) std::memcpy(bytes_, other.bytes_, size_t(capacity_));
}

Segment::~Segment() { delete[] bytes_; }

bool Segment::Reserve(int64_t position, int64_t end) {
    // A negative position or an end past INT32_MAX fails without any change.
    if (position < 0 || end > INT32_MAX) return false;
    if (end > capacity_) {
        // Whole steps of kGrowth, at least doubling, so long functions are not copied over and
        // over as they grow.
        int64_t capacity = (end + kGrowth - 1) / kGrowth * kGrowth;
        // With capacity_ equal to kGrowth and end one byte past it, rounding gives twice kGrowth
        // and doubling gives the same; a larger end wins over doubling.
        const int64_t doubled = int64_t(capacity_) * 2;
        if (capacity < doubled) capacity = doubled;
        // Capping keeps the capacity within int32_t; end is at most INT32_MAX, so it still fits.
        if (capacity > INT32_MAX) capacity = INT32_MAX;
        uint8_t* grown = new uint8_t[size_t(capacity)];
        // Bytes up to the size are copied; the rest of the new buffer reads as zero.
        if (size_ > 0) std::memcpy(grown, bytes_, size_t(size_));
        std::memset(grown + size_, 0, size_t(capacity - size_));
        delete[] bytes_;
        bytes_ = grown;
        capacity_ = int32_t(capacity);
    }
    // Writing inside the current size never shrinks it.
    if (end > size_) size_ = int32_t(end);
    return true;
}

uint8_t* Segment::ShrinkToSize(int32_t& capacity) {
    uint8_t* old = bytes_;
    capacity = capacity_;
    // At least one byte, so an empty segment still owns a buffer; the caller receives the old
    // buffer and its capacity.
    bytes_ = new uint8_t[size_t(size_ > 0 ? size_ : 1)];
    if (size_ > 0) {
        std::memcpy(bytes_, old, size_t(size_));
    } else {
        bytes_[0] = 0;
    }
    capacity_ = size_ > 0 ? size_ : 1;
    return old;
}

int32_t Segment::WriteByte(int32_t position, uint8_t value) {
    if (!Reserve(position, int64_t(position) + 1)) return -1;
    bytes_[position] = value;
    return position + 1;
}

int32_t Segment::WriteInt16(int32_t position, int16_t value) {
    if (!Reserve(position, int64_t(position) + 2)) return -1;
    PutUint16(bytes_ + position, uint16_t(value));
    return position + 2;
}

int32_t Segment::WriteInt32(int32_t position, int32_t value) {
    if (!Reserve(position, int64_t(position) + 4)) return -1;
    PutUint32(bytes_ + position, uint32_t(value));
    return position + 4;
}

int32_t Segment::WriteDouble(int32_t position, double value) {
    if (!Reserve(position, int64_t(position) + 8)) return -1;
    PutDouble(bytes_ + position, value);
    return position + 8;
}

// The sum is taken in 64 bits so a large position cannot wrap.
bool Segment::Inside(int32_t position, int32_t bytes) const {
    return position >= 0 && int64_t(position) + bytes <= size_;
}

int32_t Segment::ReadByte(int32_t position, uint8_t& value) const {
    if (!Inside(position, 1)) return -1;
    value = bytes_[position];
    return position + 1;
}

int32_t Segment::ReadInt16(int32_t position, int16_t& value) const {
    if (!Inside(position, 2)) return -1;
    value = int16_t(GetUint16(bytes_ + position));
    return position + 2;
}

int32_t Segment::ReadInt32(int32_t position, int32_t& value) const {
    if (!Inside(position, 4)) return -1;
    value = int32_t(GetUint32(bytes_ + position));
    return position + 4;
}

int32_t Segment::ReadDouble(int32_t position, double& value) const {
    if (!Inside(position, 8)) return -1;
    value = GetDouble(bytes_ + position);
    return position + 8;
}

// 1 when all size bytes were written, 0 otherwise.
int Segment::Write(TaggedFile& file) const { return file.Write(bytes_, size_) == size_ ? 1 : 0; }

void Segment::ListInstructions(const char* path, const char* text, int32_t length) const {
    std::FILE* out = std::fopen(path, "w");
    // A file that cannot be opened yields no listing and no error.
    if (out == nullptr) return;
    std::fprintf(out, "\n\nExpression: %.*s\n", int(length), text);
    for (int32_t position = 0; position < size_;) {
        int16_t signed_code = 0;
        const int32_t after_code = ReadInt16(position, signed_code);
        // A code cut off by the end of the segment ends the listing.
        if (after_code < 0) break;
        const uint16_t code = uint16_t(signed_code);
        std::fprintf(out, "%d\t", int(position));
        position = after_code;
        const char* name = SegmentListingName(code);
        if (name != nullptr) {
            std::fprintf(out, "%s\t", name);
        } else {
            // An unknown code still has its operand bits read, so decoding continues past it.
            std::fprintf(out, "Illegal Instruction\n");
        }
        // Bit 0x4000 adds an int32 operand, or else bit 0x8000 a double; bits 0x3000 then add a
        // second operand. For example, code 0x5000 prints two dword operands.
        if ((code & 0x4000) != 0) {
            int32_t operand = 0;
            if ((position = ReadInt32(position, operand)) < 0) break;
            std::fprintf(out, "dword:%d", int(operand));
        } else if ((code & 0x8000) != 0) {
            double operand = 0;
            if ((position = ReadDouble(position, operand)) < 0) break;
            std::fprintf(out, "double:%f", operand);
        }
        switch (code & 0x3000) {
            case 0x1000: {
                int32_t operand = 0;
                if ((position = ReadInt32(position, operand)) < 0) break;
                std::fprintf(out, ", dword:%d\n", int(operand));
                break;
            }
            case 0x2000: {
                double operand = 0;
                if ((position = ReadDouble(position, operand)) < 0) break;
                std::fprintf(out, ", double:%f\n", operand);
                break;
            }
            case 0:
                std::fprintf(out, "\n");
                break;
            default:  // both bits: nothing more, not even the line end
                break;
        }
        // A truncated operand inside the switch breaks only the switch; this check ends the
        // listing.
        if (position < 0) break;
    }
    std::fclose(out);
}
