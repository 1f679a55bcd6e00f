// A connection whose peer is a block of bytes in memory, for the fuzz targets of the network
// client's readers: reads hand out the bytes in turn, in pieces no larger than a chosen size (as
// a socket may deliver them), then 0 as after the peer's close. Writes are taken and counted.
// ReadLine keeps the rules of the client's own connections: a line ends with its newline and may
// not pass WinSockNetworkConnection::kLongestLine bytes, and a close before the newline fails.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/NetworkConnection.h"
#include "net/WinSockNetworkConnection.h"

class MemoryConnection : public NetworkConnection {
   public:
    // The bytes are not copied; |piece| 0 hands out as much as a read asks for.
    MemoryConnection(const uint8_t* data, size_t size, size_t piece)
        : NetworkConnection(nullptr), data_(data), size_(size), piece_(piece) {}

    bool StartSSL(const char*, SSLCertificate*, SSLPrivateKey*, int, int) override { return false; }
    SSLCertificate* PeerCertificate() override { return nullptr; }

    int Read(void* buffer, int size, int) override {
        if (size < 0) {
            SetError("Read Error: invalid size");
            return -1;
        }
        size_t count = std::min(static_cast<size_t>(size), size_ - at_);
        if (piece_ > 0) count = std::min(count, piece_);
        if (count > 0) std::memcpy(buffer, data_ + at_, count);
        at_ += count;
        return static_cast<int>(count);
    }

    int ReadLine(String& line, int, int) override {
        line.Reset();
        const void* found = std::memchr(data_ + at_, '\n', size_ - at_);
        size_t end = found != nullptr ? static_cast<const uint8_t*>(found) - data_ + 1 : size_;
        if (end - at_ > static_cast<size_t>(WinSockNetworkConnection::kLongestLine)) {
            SetError("Read Error: Line too long");
            return -1;
        }
        if (found == nullptr) {
            at_ = size_;
            SetError("Read Error: Connection closed by remote host");
            return -1;
        }
        line.Append(reinterpret_cast<const char*>(data_ + at_), static_cast<int>(end - at_));
        at_ = end;
        return line.Length();
    }

    int Write(const char*, int length, int) override {
        if (length < 0) return -1;
        written_ += static_cast<size_t>(length);
        return length;
    }

    // Bytes of the peer read so far, and bytes written to it.
    size_t Consumed() const { return at_; }
    size_t Written() const { return written_; }

   private:
    const uint8_t* data_;
    size_t size_;
    size_t piece_;
    size_t at_ = 0;
    size_t written_ = 0;
};
