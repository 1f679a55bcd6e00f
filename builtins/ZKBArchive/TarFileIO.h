// TarFileIO: the byte stream under an archive, over one host file. The base class is the plain
// stream (reads, writes and seeks go straight to the file); TarFileIO_BZ2 passes the same data
// through bzip2, decompressing while reading and compressing while writing. On failure an
// operation leaves its reason in Error().
#pragma once

#include <cstdint>

#include "builtins/ZKBSystem/Bzip2Stream.h"
#include "core/String.h"
#include "hostbinding/HostInterface.h"

class TarFileIO {
   public:
    TarFileIO(zkProgram program, zkFile file) : program_(program), file_(file) {}
    virtual ~TarFileIO() { delete[] read_ahead_; }
    TarFileIO(const TarFileIO&) = delete;
    TarFileIO& operator=(const TarFileIO&) = delete;

    virtual bool Open() { return true; }
    // Bytes read (0 at the end of the data), or negative on an error.
    virtual int Read(void* buffer, int count);
    // Bytes written, or negative on an error.
    virtual int Write(const void* buffer, int count);
    // Moves to an absolute position of the (uncompressed) data; the new position or negative.
    virtual int64_t SkipTo(int64_t position);
    virtual bool Finish() { return true; }

    const String& Error() const { return error_; }

   protected:
    // Takes the host's error text of the file.
    void TakeFileError();
    // Reads straight from the file, past the read-ahead.
    int ReadFile(void* buffer, int count);

    String error_;
    zkProgram program_;
    zkFile file_;

   private:
    // The plain stream reads ahead in pieces of this size, so that headers and small entries
    // do not cost a host call each; a skip within the piece read moves no file position.
    static constexpr int kReadAhead = 64 * 1024;

    char* read_ahead_ = nullptr;  // kReadAhead bytes once in use
    int64_t read_base_ = 0;       // file position of read_ahead_[0]
    int read_filled_ = 0;
    int read_at_ = 0;
};

class TarFileIO_BZ2 : public TarFileIO {
   public:
    TarFileIO_BZ2(zkProgram program, zkFile file);
    ~TarFileIO_BZ2() override;

    bool Open() override;
    int Read(void* buffer, int count) override;
    int Write(const void* buffer, int count) override;
    // Reads forward to the position; a position at or before the current one moves nothing.
    int64_t SkipTo(int64_t position) override;
    bool Finish() override;

   private:
    static constexpr int kBufferSize = 8192;

    // After a stream's end: starts the next stream when more data follows. False either at the
    // end of the data (ended_ stays set) or on trailing data or an error (ended_ cleared, Error()
    // says why).
    bool NextStream();
    // Writes the bytes the last stream step produced into the output buffer to the file.
    bool WriteProduced();

    Bzip2Stream stream_;
    char* input_ = nullptr;
    char* output_ = nullptr;
    int64_t position_ = 0;  // uncompressed bytes delivered so far
    bool ended_ = false;    // the current stream's end marker was read
};
