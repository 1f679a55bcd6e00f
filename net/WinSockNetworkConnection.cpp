#include "net/WinSockNetworkConnection.h"

#include <cstring>

#include "net/NetworkSettings.h"
#include "net/WinSockErrorText.h"

namespace {

constexpr int kLargestPeek = 4096;
constexpr int kDefaultChunk = 512;

}  // namespace

WinSockNetworkConnection::WinSockNetworkConnection(ZirkApplication* application)
    : NetworkConnection(application) {}

WinSockNetworkConnection::~WinSockNetworkConnection() {
    ReleaseSSL();
    CloseSocket();
}

void WinSockNetworkConnection::CloseSocket() {
    if (socket_ >= 0) platform::CloseSocket(socket_);
    socket_ = -1;
}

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
    peer_address_.Reset();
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
    if (platform::AddressText(address, text, sizeof text)) peer_address_.Assign(text, -1);
    switch (platform::StartConnect(socket_, address)) {
        case platform::ConnectStart::kConnected:
            return true;
        case platform::ConnectStart::kFailed:
            error_ = WinSockErrorText(0);
            return false;
        case platform::ConnectStart::kPending:
            break;
    }
    int timeout_ms = NetworkTimeoutMilliseconds(application_, timeout);
    platform::WaitResult waited =
        platform::WaitForSocket(socket_, platform::WaitFor::kConnect, timeout_ms);
    return WaitSucceeded(waited, "", "Connection timed out", "Connection failed");
}

int WinSockNetworkConnection::Read(void* buffer, int size, int timeout) {
    if (ssl_ != nullptr) return SSLRead(buffer, size, timeout);
    int timeout_ms = NetworkTimeoutMilliseconds(application_, timeout);
    while (true) {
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

int WinSockNetworkConnection::ReadLine(String& line, int timeout, int chunk_size) {
    if (ssl_ != nullptr) return SSLReadLine(line, timeout);
    line.Reset();
    if (chunk_size <= 0) chunk_size = kDefaultChunk;
    if (chunk_size > kLargestPeek) chunk_size = kLargestPeek;
    int timeout_ms = NetworkTimeoutMilliseconds(application_, timeout);
    char peeked[kLargestPeek];
    while (true) {
        int count = platform::Receive(socket_, peeked, chunk_size, true);
        if (count == 0) {
            error_.Assign("Read Error: Connection closed by remote host", -1);
            break;
        }
        if (count < 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
            error_ = String("Read Error: ") + WinSockErrorText(0);
            break;
        }
        if (count > 0) {
            const char* newline = static_cast<const char*>(memchr(peeked, '\n', count));
            int wanted = newline != nullptr ? static_cast<int>(newline - peeked) + 1 : count;
            if (line.Length() + wanted > kLongestLine) {
                error_.Assign("Read Error: Line too long", -1);
                break;
            }
            int taken = platform::Receive(socket_, peeked, wanted, false);
            if (taken < 0) {
                error_ = String("Read Error: ") + WinSockErrorText(0);
                break;
            }
            line.Append(peeked, taken);
            if (newline != nullptr && taken == wanted) return line.Length();
            if (taken < wanted) continue;
        }
        platform::WaitResult waited =
            platform::WaitForSocket(socket_, platform::WaitFor::kRead, timeout_ms);
        if (!WaitSucceeded(waited, "Read Error: ", "Read Timeout", "Read Error")) break;
    }
    line.Reset();
    return -1;
}

int WinSockNetworkConnection::Write(const char* data, int length, int timeout) {
    if (ssl_ != nullptr) return SSLWrite(data, length, timeout);
    if (length < 0) {
        error_ = String("Write Error: ") + WinSockErrorText(WSAEINVAL);
        return -1;
    }
    int timeout_ms = NetworkTimeoutMilliseconds(application_, timeout);
    int sent = 0;
    while (sent < length) {
        int count = platform::Send(socket_, data + sent, length - sent);
        if (count > 0) {
            sent += count;
            continue;
        }
        if (count < 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
            error_ = String("Write Error: ") + WinSockErrorText(0);
            return -1;
        }
        platform::WaitResult waited =
            platform::WaitForSocket(socket_, platform::WaitFor::kWrite, timeout_ms);
        if (!WaitSucceeded(waited, "Write Error: ", "Write Timeout", "Write Error")) return -1;
    }
    return length;
}
