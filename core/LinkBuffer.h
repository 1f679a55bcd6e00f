// LinkBuffer: builds long byte texts without moving what is already stored. It
// keeps a chain of chunks, appends into the free room of the last chunk, links
// new chunks as needed, and takes over caller blocks (array new) as chunks
// without copying. Flatten makes one block of the whole content, which is then
// viewed in place (Data) or handed to the caller (Release).
//
// Chunk sizes: a chunk created for n bytes holds (n / unit + 1) * unit bytes;
// the unit is firstChunkSize for the first chunk of an empty buffer's append,
// growthSize for every other chunk made for appended or prepended bytes.
//
// The content never grows past kMaxTotal bytes, the longest text a value holds: a
// change that would pass it throws std::length_error and leaves the buffer as it
// was (a failed allocation throws std::bad_alloc, likewise).
#pragma once

#include <cstdint>

struct mpd_t;
class Output;
class Variable;

// One block of a LinkBuffer. Deleting a chunk deletes its block and every chunk
// after it.
struct LinkBufferChunk {
    LinkBufferChunk(char* data, int used, int capacity)
        : data(data), used(used), capacity(capacity) {}
    ~LinkBufferChunk();
    LinkBufferChunk(const LinkBufferChunk&) = delete;
    LinkBufferChunk& operator=(const LinkBufferChunk&) = delete;

    char* data;    // owned, array new
    int used;      // bytes stored
    int capacity;  // size of data
    LinkBufferChunk* next = nullptr;
    LinkBufferChunk* previous = nullptr;
};

class LinkBuffer {
   public:
    // 2^31 - 2: the length and a terminating NUL still fit an int.
    static constexpr int kMaxTotal = 0x7FFFFFFE;

    // REQUIRES: both units > 0.
    LinkBuffer(int firstChunkSize, int growthSize);
    LinkBuffer(const LinkBuffer&) = delete;
    LinkBuffer& operator=(const LinkBuffer&) = delete;
    virtual ~LinkBuffer();

    // Appends a copy of |length| bytes. Returns |length|.
    int ConcatString(const char* data, int length);
    void ConcatChar(char c);
    // Two uppercase hexadecimal digits, high nibble first.
    void ConcatHexChar(unsigned char byte);
    // Takes over |block| (array new) as the new last chunk; later appends fill
    // its free room.
    void ConcatStringNocopy(char* block, int used, int capacity);
    void ConcatInt(int32_t value);
    void ConcatDouble(double value);
    void ConcatDecimal(const mpd_t* value);
    // Appends a copy of the variable's text. Comes with the value model.
    void ConcatVariable(Variable* variable);
    // Appends copies of the other's non-empty chunks; the other is unchanged.
    void ConcatLinkBuffer(const LinkBuffer* other);
    // Links the other's whole chain behind this one, without copying, and
    // deletes the other. Either buffer may be without chunks.
    void ConcatLinkBufferNocopy(LinkBuffer* other);

    void PrependString(const char* data, int length);
    void PrependStringNocopy(char* block, int used, int capacity);
    void PrependInt(int32_t value);
    void PrependDouble(double value);
    void PrependDecimal(const mpd_t* value);
    // Prepends a copy of the variable's text. Comes with the value model.
    void PrependVariable(Variable* variable);
    void PrependLinkBuffer(const LinkBuffer* other);
    void PrependLinkBufferNocopy(LinkBuffer* other);

    // Makes the content one chunk with room for |extra| more bytes, unless it
    // already is one.
    void Flatten(int extra);
    // The content as one NUL-terminated text, owned by the buffer and valid until
    // the next change. Either pointer may be null.
    const char* Data(int* length, int* capacity);
    // Hands the flattened block (array new, room for |extra| more bytes, no
    // terminator written) to the caller and empties the buffer, which stays
    // usable. Either pointer may be null.
    char* Release(int* length, int* capacity, int extra);
    // Copies the content to |destination|, which holds at least Total() bytes.
    void CopyTo(char* destination) const;
    // Passes every chunk's bytes, in order, to the output's Write.
    void WriteTo(Output* output) const;

    int Total() const { return total_; }
    const LinkBufferChunk* First() const { return first_; }

   private:
    static LinkBufferChunk* WrapBlock(char* block, int used, int capacity);
    static LinkBufferChunk* NewChunk(int length, int unit);
    // Throws std::length_error unless |length| more bytes (and |extra| bytes of room
    // behind them) stay within kMaxTotal.
    void CheckGrowth(int length, int extra = 0) const;
    void LinkLast(LinkBufferChunk* chunk);
    void LinkFirst(LinkBufferChunk* chunk);

    LinkBufferChunk* first_ = nullptr;
    LinkBufferChunk* last_ = nullptr;
    int total_ = 0;
    int first_chunk_size_;
    int growth_size_;
};
