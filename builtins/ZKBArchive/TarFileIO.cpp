/*
 * Reads and writes an archive file's bytes through the host, either directly with a read-ahead
 * buffer (TarFileIO) or through a bzip2 stream (TarFileIO_BZ2). The plain reader keeps a window
 * over the file: read_base_ is the file position of the buffer's first byte, read_filled_ its
 * length and read_at_ the next byte, so SkipTo inside the window only moves read_at_. The bzip2
 * reader decompresses straight into the caller's buffer and follows streams laid end to end; it
 * can skip only forward, by reading. Host and stream failures leave their text in error_.
 */
#include "builtins/ZKBArchive/TarFileIO.h"

#include <algorithm>
#include <cstring>

namespace {

// The block size every written bzip2 stream is given through InitCompress.
constexpr int kCompressBlockSize = 2;

}  // namespace

void TarFileIO::TakeFileError() {
    const char* text = zkFile_Error(program_, file_, nullptr);
    error_.Assign(text ? text : "");
}

int TarFileIO::ReadFile(void* buffer, int count) {
    int n = zkFile_Read(file_, buffer, count);
    if (n < 0) TakeFileError();
    return n;
}

int TarFileIO::Read(void* buffer, int count) {
    if (count <= 0) return 0;
    // The buffer is used up: read_base_ moves past it so it stays the file position of the empty
    // window; e.g. base 0 with 4096 bytes all read becomes base 4096.
    if (read_at_ == read_filled_) {
        read_base_ += read_filled_;
        read_filled_ = read_at_ = 0;
        // Large reads go straight to the caller.
        if (count >= kReadAhead) {
            // read_base_ moves by what arrived, so a later SkipTo still compares against the true
            // file position.
            int n = ReadFile(buffer, count);
            if (n > 0) read_base_ += n;
            return n;
        }
        if (read_ahead_ == nullptr) read_ahead_ = new char[kReadAhead];
        int n = ReadFile(read_ahead_, kReadAhead);
        // 0 at the file's end, negative on failure; the window stays empty either way.
        if (n <= 0) return n;
        read_filled_ = n;
    }
    // At most what the buffer holds, so a read can come back short of count.
    int n = std::min(count, read_filled_ - read_at_);
    std::memcpy(buffer, read_ahead_ + read_at_, static_cast<size_t>(n));
    read_at_ += n;
    return n;
}

int TarFileIO::Write(const void* buffer, int count) {
    int n = zkFile_Write(file_, buffer, count);
    if (n != count) TakeFileError();
    return n;
}

int64_t TarFileIO::SkipTo(int64_t position) {
    // A target inside the window or at its end needs no seek: base 8192 with 4096 filled and
    // target 10000 gives read_at_ 1808.
    if (position >= read_base_ && position <= read_base_ + read_filled_) {
        read_at_ = static_cast<int>(position - read_base_);
        return position;
    }
    int64_t reached = zkFile_Seek(file_, position);
    if (reached < 0) {
        TakeFileError();
        return reached;
    }
    read_base_ = reached;
    read_filled_ = read_at_ = 0;
    return reached;
}

TarFileIO_BZ2::TarFileIO_BZ2(zkProgram program, zkFile file)
    : TarFileIO(program, file), stream_(program) {}

TarFileIO_BZ2::~TarFileIO_BZ2() {
    delete[] input_;
    delete[] output_;
}

bool TarFileIO_BZ2::Open() {
    if (stream_.Bind()) return true;
    error_ = stream_.Error();
    return false;
}

int TarFileIO_BZ2::Read(void* buffer, int count) {
    if (input_ == nullptr) {
        input_ = new char[kBufferSize];
        // Set up on the first read, with empty input, so the loop's first step reads from the
        // file.
        if (!stream_.InitDecompress(0)) {
            error_ = stream_.Error();
            return -1;
        }
        stream_.SetInput(input_, 0);
    }
    if (count <= 0) return 0;
    // After a stream's end, 0 means the data ended there; NextStream clears ended_ on any failure,
    // giving -1.
    if (ended_ && !NextStream()) return ended_ ? 0 : -1;
    stream_.SetOutput(static_cast<char*>(buffer), static_cast<unsigned>(count));
    while (!stream_.OutputFull()) {
        if (stream_.InputUsed()) {
            int n = ReadFile(input_, kBufferSize);
            if (n < 0) return -1;
            if (n == 0) {
                // The file ended before the stream's end marker: the archive is cut short.
                if (stream_.Produced() > 0) break;
                error_.Assign("Unexpected end of compressed data");
                return -1;
            }
            stream_.SetInput(input_, static_cast<unsigned>(n));
        }
        if (!stream_.Decompress(&ended_)) {
            error_ = stream_.Error();
            return -1;
        }
        if (ended_) {
            // The bytes of this step are the caller's before the next stream is looked at.
            if (stream_.Produced() > 0) break;
            // Nothing came from the ended stream, so the next one is started and the whole buffer
            // offered to it again.
            if (!NextStream()) return ended_ ? 0 : -1;
            stream_.SetOutput(static_cast<char*>(buffer), static_cast<unsigned>(count));
        }
    }
    int produced = static_cast<int>(stream_.Produced());
    position_ += produced;
    return produced;
}

bool TarFileIO_BZ2::NextStream() {
    // At least a signature's bytes, unless the file ends first.
    unsigned left = stream_.InputLeft();
    // Fewer bytes than a signature remain: they move to the buffer's start and more are read
    // behind them.
    if (left < kBzip2SignatureLength) {
        std::memmove(input_, stream_.NextInput(), left);
        while (left < kBzip2SignatureLength) {
            int n = ReadFile(input_ + left, kBufferSize - static_cast<int>(left));
            // Clears ended_ as well, so Read reports -1.
            if (n < 0) return ended_ = false;
            if (n == 0) break;
            left += static_cast<unsigned>(n);
        }
        stream_.SetInput(input_, left);
    }
    if (left == 0) return false;  // the data ends with the stream: ended_ stays set
    ended_ = false;
    if (!IsBzip2Signature(stream_.NextInput(), left)) {
        error_.Assign("Trailing data after the compressed data");
        return false;
    }
    const char* next = stream_.NextInput();
    if (!stream_.InitDecompress(0)) {
        error_ = stream_.Error();
        return false;
    }
    stream_.SetInput(next, left);
    return true;
}

bool TarFileIO_BZ2::WriteProduced() {
    int produced = static_cast<int>(stream_.Produced());
    if (produced == 0) return true;
    return TarFileIO::Write(output_, produced) == produced;
}

int TarFileIO_BZ2::Write(const void* buffer, int count) {
    if (output_ == nullptr) {
        output_ = new char[kBufferSize];
        if (!stream_.InitCompress(kCompressBlockSize)) {
            error_ = stream_.Error();
            return -1;
        }
    }
    stream_.SetInput(static_cast<const char*>(buffer), static_cast<unsigned>(count));
    // Each pass writes the compressor's output until all of buffer is taken in.
    while (!stream_.InputUsed()) {
        stream_.SetOutput(output_, kBufferSize);
        if (!stream_.Compress()) {
            error_ = stream_.Error();
            return -1;
        }
        if (!WriteProduced()) return -1;
    }
    position_ += count;
    return count;
}

int64_t TarFileIO_BZ2::SkipTo(int64_t position) {
    // A compressed stream cannot go back; the current position is returned instead, e.g. target
    // 100 at position 512 gives 512.
    if (position <= position_) return position_;
    char* scratch = new char[kBufferSize];
    while (position_ < position) {
        int want = static_cast<int>(std::min<int64_t>(kBufferSize, position - position_));
        int n = Read(scratch, want);
        if (n < 0) {
            delete[] scratch;
            return -1;
        }
        // A short read means the data ended; the position reached, below the target, is returned.
        if (n < want) break;
    }
    delete[] scratch;
    return position_;
}

bool TarFileIO_BZ2::Finish() {
    // An archive without files still ends as a valid, empty bzip2 stream.
    if (output_ == nullptr && Write(nullptr, 0) < 0) return false;
    // Finish is repeated, each piece written, until the stream reports its end.
    for (bool end = false; !end;) {
        stream_.SetOutput(output_, kBufferSize);
        if (!stream_.Finish(&end)) {
            error_ = stream_.Error();
            return false;
        }
        if (!WriteProduced()) return false;
    }
    return true;
}
