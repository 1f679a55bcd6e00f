// Bzip2Stream: a thin stateful wrapper of libbzip2's streaming interface for one compression or
// decompression. libbzip2 is not linked: its six functions come by name from the system library
// the engine registers as "BZ2", looked up once per program and kept in the program's persistent
// store under "Zirk-BZ2-API" (ZKBSystem and ZKBArchive share that table). The stream's working
// memory is program memory.
//
// Every operation returns true or false; after false, Error() holds the reason.
#pragma once

#include "core/String.h"
#include "hostbinding/HostInterface.h"

class Bzip2Stream {
   public:
    explicit Bzip2Stream(zkProgram program);
    ~Bzip2Stream();
    Bzip2Stream(const Bzip2Stream&) = delete;
    Bzip2Stream& operator=(const Bzip2Stream&) = delete;

    // Finds the libbzip2 functions: the program's cached table, else a new lookup through the
    // engine, cached when complete.
    bool Bind();
    // Ends and drops the current stream record and starts a fresh one.
    void Reset();
    // Block size 1 to 9 (times 100 kB).
    bool InitCompress(int block_size);
    bool InitDecompress(int small);

    void SetInput(const char* bytes, unsigned length);
    void SetOutput(char* buffer, unsigned size);
    bool InputUsed() const;
    // The input not yet consumed.
    const char* NextInput() const;
    unsigned InputLeft() const;
    bool OutputFull() const;
    // Bytes written into the area of the last SetOutput.
    unsigned Produced() const;

    // One compression step over the input.
    bool Compress();
    // One finishing step; *end is set once the stream is complete.
    bool Finish(bool* end);
    // One decompression step; *end is set at the stream's end marker. A step that neither reads
    // nor writes a byte means the data ended before the end marker: that fails.
    bool Decompress(bool* end);
    // Releases libbzip2's state of the current stream.
    void End();

    const String& Error() const { return error_; }

   private:
    struct Functions;
    struct Record;  // libbzip2's stream record
    enum class Mode { kNone, kCompressing, kDecompressing };

    bool Fail(const char* text);

    zkProgram program_;
    String error_;
    Functions* functions_ = nullptr;
    Record* record_ = nullptr;
    Mode mode_ = Mode::kNone;
    unsigned output_size_ = 0;
};

// Whether bytes begin a bzip2 stream: "BZh" and a block-size digit 1-9. Data that follows the end
// of a stream and begins one is the next stream of the same file, as the bzip2 program reads it.
constexpr unsigned kBzip2SignatureLength = 4;
bool IsBzip2Signature(const char* bytes, unsigned length);

// The last failure of the bzip2 builtins, kept per program under "Zirk-BZIP2-Error".
void SetBzip2Error(zkProgram program, const char* text);
const char* Bzip2Error(zkProgram program);
