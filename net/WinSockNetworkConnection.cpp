/*
 * Carries bytes over one TCP socket when TLS is not active. Connect opens a socket for one
 * resolved address and finishes a pending connect with a timed wait. Read, ReadLine and Write loop
 * over the platform receive and send calls, waiting whenever the socket reports WSAEWOULDBLOCK.
 * The read-ahead buffer, bounded by buffer_start_ and buffer_end_, is shared with the TLS path, so
 * bytes a line read took early are handed out by the next read before the socket is touched again.
 * Failures set error_ and return false or -1, and WaitSucceeded maps a wait result to the matching
 * text.
 */
#include "net/WinSockNetworkConnection.h"

#include <cstring>

#include "net/NetworkSettings.h"
#include "net/WinSockErrorText.h"

WinSockNetworkConnection::WinSockNetworkConnection(ZirkApplication* application)
    : NetworkConnection(application) {}

WinSockNetworkConnection::~WinSockNetworkConnection() {
    ReleaseSSL();
    CloseSocket();
}

// socket_ of -1 marks "no socket". Resetting it keeps a later call, such as the destructor after a
// failed Connect, from closing the same handle twice.
void WinSockNetworkConnection::CloseSocket() {
    if (socket_ >= 0) platform::CloseSocket(socket_);
    socket_ = -1;
}

// Only kReady succeeds. A failed wait gets prefix plus the socket's last error text. A timeout
// gets timed_out, and kNotReady, or any value outside the listed ones, gets not_ready.
bool WinSockNetworkConnection::WaitSucceeded(platform::WaitResult result, const char* prefix,
                                             const char* timed_out, const char* not_ready) {
    switch (result) {
        case platform::WaitResult::kReady:
            return true;
        case platform::WaitResult::kFailed:
            error_ = String(prefix) + WinSockErrorText(0);
            return false;
        case platform::WaitResult::kTimedOut:
            error_.Assign(timed_out, -1);
            return false;
        case platform::WaitResult::kNotReady:
            break;
    }
    error_.Assign(not_ready, -1);
    return false;
}

bool WinSockNetworkConnection::Connect(const platform::SocketAddress& entry, int port,
                                       int timeout) {
    ReleaseSSL();
    CloseSocket();
    // Read-ahead bytes from an earlier socket mean nothing for the new one, so they are dropped
    // before anything else happens.
    buffer_start_ = buffer_end_ = 0;
    peer_address_.Reset();
    // Only IPv4 and IPv6 entries can be opened. Any other family fails with its number in the
    // text, and ConnectDirect then moves on to its next address.
    if (entry.family != platform::kFamilyIPv4 && entry.family != platform::kFamilyIPv6) {
        error_ = String("Unsupported address family ") + entry.family;
        return false;
    }
    socket_ = platform::OpenStreamSocket(entry.family);
    if (socket_ < 0) {
        error_ = WinSockErrorText(0);
        return false;
    }
    platform::SocketAddress address = entry;
    platform::SetAddressPort(&address, port);
    char text[65];
    // If the address cannot be turned into text, the peer address simply stays empty; this does
    // not fail the connect.
    if (platform::AddressText(address, text, sizeof text)) peer_address_.Assign(text, -1);
    switch (platform::StartConnect(socket_, address)) {
        case platform::ConnectStart::kConnected:
            return true;
        case platform::ConnectStart::kFailed:
            error_ = WinSockErrorText(0);
            return false;
        // A pending connect is finished by waiting for the socket to become writable-connected
        // within the time-out.
        case platform::ConnectStart::kPending:
            break;
    }
    int timeout_ms = NetworkTimeoutMilliseconds(application_, timeout);
    platform::WaitResult waited =
        platform::WaitForSocket(socket_, platform::WaitFor::kConnect, timeout_ms);
    // The empty prefix makes a failed wait report the bare socket error text, the same as an
    // immediate connect failure.
    return WaitSucceeded(waited, "", "Connection timed out", "Connection failed");
}

int WinSockNetworkConnection::TakeBuffered(void* buffer, int size) {
    // count is the unread bytes, capped at size. For example, with 10 bytes buffered and size 4,
    // the call copies 4 and leaves 6 for the next call. A size of zero or less copies nothing and
    // returns 0.
    int count = buffer_end_ - buffer_start_;
    if (count > size) count = size;
    if (count <= 0) return 0;
    memcpy(buffer, read_buffer_.get() + buffer_start_, count);
    buffer_start_ += count;
    return count;
}

int WinSockNetworkConnection::ReceivePlain(void* buffer, int size, int timeout_ms) {
    while (true) {
        // The receive does not block. A negative result with WSAEWOULDBLOCK means no data yet, so
        // the loop waits for readability and tries again. A result of 0 is the peer's close and is
        // returned without setting error_.
        int count = platform::Receive(socket_, buffer, size, false);
        if (count >= 0) return count;
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            error_ = String("Read Error: ") + WinSockErrorText(0);
            return -1;
        }
        platform::WaitResult waited =
            platform::WaitForSocket(socket_, platform::WaitFor::kRead, timeout_ms);
        if (!WaitSucceeded(waited, "Read Error: ", "Read Timeout", "Read Error")) return -1;
    }
}

int WinSockNetworkConnection::Read(void* buffer, int size, int timeout) {
    if (ssl_ != nullptr) return SSLRead(buffer, size, timeout);
    // Buffered bytes from an earlier ReadLine come first, and only those, so one Read never mixes
    // buffered and fresh bytes.
    if (buffer_start_ < buffer_end_) return TakeBuffered(buffer, size);
    return ReceivePlain(buffer, size, NetworkTimeoutMilliseconds(application_, timeout));
}

int WinSockNetworkConnection::ReadBufferedLine(String& line, int timeout, bool tls) {
    line.Reset();
    // The buffer is created on the first line read only. Read never fills it, so a nonempty range
    // between buffer_start_ and buffer_end_ implies the buffer exists.
    if (read_buffer_ == nullptr) read_buffer_ = std::make_unique<char[]>(kReadBufferSize);
    int timeout_ms = NetworkTimeoutMilliseconds(application_, timeout);
    while (true) {
        const char* start = read_buffer_.get() + buffer_start_;
        int available = buffer_end_ - buffer_start_;
        const char* newline = static_cast<const char*>(memchr(start, '\n', available));
        // wanted covers the bytes through the newline, or every available byte when there is none.
        // For example, with "ab\ncd" buffered (start 0, end 5), the newline is at offset 2, so
        // wanted is 3. The line becomes "ab\n", buffer_start_ becomes 3, and "cd" waits for the
        // next read.
        int wanted = newline != nullptr ? static_cast<int>(newline - start) + 1 : available;
        // The limit is checked before appending, so line never grows past kLongestLine. An
        // over-long line fails with the bytes gathered so far still in line.
        if (line.Length() + wanted > kLongestLine) {
            error_.Assign(tls ? "SSL Read Error: Line too long" : "Read Error: Line too long", -1);
            return -1;
        }
        line.Append(start, wanted);
        buffer_start_ += wanted;
        if (newline != nullptr) return line.Length();
        // Every buffered byte is now in line, so the refill starts at offset 0 and may use the
        // whole buffer.
        buffer_start_ = buffer_end_ = 0;
        int count = tls ? ReceiveTLS(read_buffer_.get(), kReadBufferSize, timeout_ms)
                        : ReceivePlain(read_buffer_.get(), kReadBufferSize, timeout_ms);
        // ReceivePlain sets no text for a plain close, so it is named here before the -1 return.
        if (count == 0 && !tls) {
            error_.Assign("Read Error: Connection closed by remote host", -1);
        }
        // A TLS close has its text from the TLS layer already.
        if (count <= 0) return -1;
        buffer_end_ = count;
    }
}

int WinSockNetworkConnection::ReadLine(String& line, int timeout, int) {
    if (ssl_ != nullptr) return SSLReadLine(line, timeout);
    int length = ReadBufferedLine(line, timeout, false);
    // The plain path empties the partial line on failure, while SSLReadLine leaves it as read.
    if (length < 0) line.Reset();
    return length;
}

int WinSockNetworkConnection::Write(const char* data, int length, int timeout) {
    if (ssl_ != nullptr) return SSLWrite(data, length, timeout);
    // A negative length is rejected with the invalid-argument text, without any socket call.
    if (length < 0) {
        error_ = String("Write Error: ") + WinSockErrorText(WSAEINVAL);
        return -1;
    }
    int timeout_ms = NetworkTimeoutMilliseconds(application_, timeout);
    int sent = 0;
    while (sent < length) {
        int count = platform::Send(socket_, data + sent, length - sent);
        // A non-blocking send may take only part of the data, so the loop continues from data +
        // sent until all length bytes are out.
        if (count > 0) {
            sent += count;
            continue;
        }
        // A send returning 0 is not treated as an error; like WSAEWOULDBLOCK, it leads to a wait
        // for writability.
        if (count < 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
            error_ = String("Write Error: ") + WinSockErrorText(0);
            return -1;
        }
        platform::WaitResult waited =
            platform::WaitForSocket(socket_, platform::WaitFor::kWrite, timeout_ms);
        if (!WaitSucceeded(waited, "Write Error: ", "Write Timeout", "Write Error")) return -1;
    }
    // Success reports the full length; a partial count is never returned.
    return length;
}
