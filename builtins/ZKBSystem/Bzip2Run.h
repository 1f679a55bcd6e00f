// Bzip2Run: one whole-text compression or decompression of the bzip2 builtins. The stream writes
// into one fixed 4096-byte output area; a link buffer collects the result, which is handed to the
// output variable without another copy. A result may not pass `limit` bytes (by default the
// longest text a value holds): the run then fails before it holds more.
//
// Every operation returns true or false; after false, Error() holds the reason.
#pragma once

#include <cstdint>

#include "builtins/ZKBSystem/Bzip2Stream.h"
#include "hostbinding/HostInterface.h"

class Bzip2Run {
   public:
    // 2^31 - 2 bytes: the length and a terminating NUL still fit a value.
    static constexpr int64_t kMaxResult = 0x7FFFFFFE;

    explicit Bzip2Run(zkProgram program, int64_t limit = kMaxResult);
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
    // Points the stream's output at the area.
    void NextArea();
    // Appends the area's new bytes to the result, unless the result would pass the limit.
    bool KeepProduced();
    // Decompresses one stream of the input to its end marker.
    bool DecompressStream();
    bool Fail(const char* text);

    zkProgram program_;
    int64_t limit_;
    int64_t total_ = 0;
    String error_;
    Bzip2Stream stream_;
    zkLinkBuffer buffer_;
    char* area_;
};
