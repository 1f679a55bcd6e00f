// Bzip2Run: one whole-text compression or decompression of the bzip2 builtins. The stream
// writes straight into blocks of program memory that grow with the result (the first sized from
// the input, then as large as the result so far; from 64 KiB to 64 MiB each); the result is handed
// to the output variable as the one block it fits in, or copied once into a block of its exact
// size, each block freed as it is copied, so that memory stays near the result's size. A result may
// not pass `limit` bytes (by default the longest text a value holds): the run then fails before it
// holds more.
//
// A decompression whose result grows past what data of its size plausibly holds (256 times the
// input, and at least `store_limit` bytes) stops keeping it: it frees what it holds and goes on
// counting the bytes in a small area, so that a bomb of a few KB costs neither gigabytes nor
// their page faults before it fails at the limit. A result that does end within the limit is then
// decompressed a second time, straight into one block of its exact size.
//
// Every operation returns true or false; after false, Error() holds the reason.
#pragma once

#include <cstdint>
#include <vector>

#include "builtins/ZKBSystem/Bzip2Stream.h"
#include "hostbinding/HostInterface.h"

class Bzip2Run {
   public:
    // 2^31 - 2 bytes: the length and a terminating NUL still fit a value.
    static constexpr int64_t kMaxResult = 0x7FFFFFFE;
    static constexpr int64_t kStoreLimit = 64 * 1024 * 1024;

    explicit Bzip2Run(zkProgram program, int64_t limit = kMaxResult,
                      int64_t store_limit = kStoreLimit);
    ~Bzip2Run();
    Bzip2Run(const Bzip2Run&) = delete;
    Bzip2Run& operator=(const Bzip2Run&) = delete;

    // REQUIRES: block_size in 1..9.
    bool Compress(const char* data, int length, int block_size);
    // Decompresses every stream of data, one after the other; bytes after a stream's end that do
    // not begin another stream fail.
    bool Decompress(const char* data, int length);

    // Hands the collected bytes to output (result 1); the run is then empty.
    void HandOver(zkVariable output, zkVariable result);
    // Keeps the error as the bzip2 builtins' last error; result 0.
    void Failed(zkVariable result);

    const String& Error() const { return stream_.Error().Length() > 0 ? stream_.Error() : error_; }

   private:
    struct Block {
        char* data;
        unsigned used;
        unsigned capacity;
    };
    // Where the stream's output goes.
    enum class Sink {
        kStore,  // into growing blocks
        kCount,  // into one small area, counted and dropped
        kFill,   // into the one block of the result's known size
    };

    // Points the stream's output at the room of the last block, a new block when it is full,
    // never at more than one byte past the limit.
    bool NextArea();
    // Counts the bytes the last step wrote, unless the result passed the limit.
    bool KeepProduced();
    // Decompresses every stream of data into the sink.
    bool DecompressAll(const char* data, int length);
    // Decompresses one stream of the input to its end marker.
    bool DecompressStream();
    // Frees the blocks held and goes on counting in a small area.
    bool StartCounting();
    bool Fail(const char* text);
    // The whole result as one block with room for a NUL behind it, or null (out of memory).
    char* TakeResult(unsigned* capacity);
    void FreeBlocks();

    zkProgram program_;
    int64_t limit_;
    int64_t store_limit_;
    int64_t first_block_ = 0;  // the size wanted for the first block
    int64_t total_ = 0;
    String error_;
    Bzip2Stream stream_;
    Sink sink_ = Sink::kStore;
    std::vector<Block> blocks_;
};
