// A code segment: a growable byte buffer of instructions (16-bit opcodes and
// their little-endian operands), one per function plus the start segment of a
// compiled file. Writers may write anywhere, growing the buffer in whole steps
// of 8192 zero bytes, at least doubling it; size is one past the highest byte ever written, the
// part that goes into the file and that readers may read.
#pragma once

#include <cstdint>

class TaggedFile;

class Segment {
   public:
    static constexpr int32_t kGrowth = 8192;

    // An empty segment of 8192 zero bytes.
    explicit Segment(int32_t index);
    // Takes over a buffer allocated with new[] of `capacity` bytes.
    Segment(int32_t index, uint8_t* buffer, int32_t capacity, int32_t size);
    Segment(const Segment& other);
    Segment& operator=(const Segment&) = delete;
    virtual ~Segment();

    // Each writes at the position and returns the position after the value;
    // -1 (writing nothing) for a negative position or one past 2 GiB.
    int32_t WriteByte(int32_t position, uint8_t value);
    int32_t WriteInt16(int32_t position, int16_t value);
    int32_t WriteInt32(int32_t position, int32_t value);
    int32_t WriteDouble(int32_t position, double value);

    // Each reads at the position and returns the position after the value,
    // or -1 when the value does not lie inside the size.
    int32_t ReadByte(int32_t position, uint8_t& value) const;
    int32_t ReadInt16(int32_t position, int16_t& value) const;
    int32_t ReadInt32(int32_t position, int32_t& value) const;
    int32_t ReadDouble(int32_t position, double& value) const;

    // Moves the bytes into a buffer of exactly the size (a later write past it
    // grows the buffer again) and hands the old buffer, allocated with new[]
    // and `capacity` bytes long, to the caller, who may reuse or delete[] it.
    // Its bytes are those of the segment, zero from the size on.
    uint8_t* ShrinkToSize(int32_t& capacity);

    int32_t Size() const { return size_; }
    int32_t Capacity() const { return capacity_; }
    int32_t Index() const { return index_; }
    const uint8_t* Bytes() const { return bytes_; }

    // Writes the size bytes into the container's open section: 1 when all
    // were written, else 0.
    int Write(TaggedFile& file) const;

    // Writes a listing of the instructions to a text file (for debugging):
    // the expression text, then per instruction its position, its name and
    // its operands. Nothing happens when the file cannot be opened.
    void ListInstructions(const char* path, const char* text, int32_t length) const;

   private:
    // Makes room for bytes up to `end`; false when end is not a valid size.
    bool Reserve(int64_t position, int64_t end);
    bool Inside(int32_t position, int32_t bytes) const;

    int32_t index_;
    uint8_t* bytes_;
    int32_t capacity_;
    int32_t size_;
};
