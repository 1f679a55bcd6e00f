/*
 * Implements a connection over a plain socket through the platform socket helpers. Each read first
 * waits for readability under the resolved time-out and then receives, and each write hands the
 * whole buffer to SendAll. Every failure stores a fixed phrase in error_, followed by the system's
 * socket error message where one was reported. TLS is refused, and PeerCertificate returns null.
 */
#include "core/SocketConnection.h"

#include "core/Configuration.h"
#include "core/ZirkApplication.h"
#include "platform/Sockets.h"

SocketConnection::SocketConnection(ZirkApplication* application, int socket)
    : NetworkConnection(application), socket_(socket) {}

// For example, 30 gives 30000, and 0 with a configured 0 gives -1. 3000000 also gives -1, since
// above 2000000 the product would no longer fit in an int.
int SocketConnection::TimeoutMilliseconds(int timeout) {
    if (timeout == 0 && application_ != nullptr && application_->GetConfiguration() != nullptr) {
        timeout = application_->GetConfiguration()->GetInteger(SETTING_TIMEOUT);
    }
    // 0 or less waits without limit, as does a time-out too long to count in ms.
    return timeout > 0 && timeout <= 2000000 ? timeout * 1000 : -1;
}

bool SocketConnection::StartSSL(const char*, SSLCertificate*, SSLPrivateKey*, int, int) {
    error_.Assign("TLS is not available on this connection", -1);
    return false;
}

SSLCertificate* SocketConnection::PeerCertificate() { return nullptr; }

int SocketConnection::Read(void* buffer, int size, int timeout) {
    char text[256] = "";
    switch (
        platform::WaitForSocket(socket_, platform::WaitFor::kRead, TimeoutMilliseconds(timeout))) {
        case platform::WaitResult::kReady:
            break;
        case platform::WaitResult::kTimedOut:
            error_.Assign("Read Timeout", -1);
            return -1;
        case platform::WaitResult::kNotReady:
            error_.Assign("Read Error", -1);
            return -1;
        case platform::WaitResult::kFailed:
            platform::SocketErrorMessage(WSAGetLastError(), text, sizeof text);
            error_ = String("Read Error: ") + text;
            return -1;
    }
    // A result of 0, a closed peer, is returned without setting an error.
    int count = platform::Receive(socket_, buffer, size, false);
    if (count < 0) {
        platform::SocketErrorMessage(WSAGetLastError(), text, sizeof text);
        error_ = String("Read Error: ") + text;
    }
    return count;
}

int SocketConnection::ReadLine(String& line, int timeout, int /*chunk_size*/) {
    line.Reset();
    char byte = 0;
    // Reading one byte per call never consumes past the newline, so nothing is buffered between
    // calls and chunk_size goes unused; each byte gets the whole time-out. A closed peer gets its
    // own text because Read sets none for 0.
    while (byte != '\n') {
        int count = Read(&byte, 1, timeout);
        if (count == 0) error_.Assign("Read Error: Connection closed by remote host", -1);
        if (count <= 0) {
            line.Reset();
            return -1;
        }
        line.Append(byte);
    }
    return line.Length();
}

int SocketConnection::Write(const char* data, int length, int timeout) {
    char text[256] = "";
    switch (
        platform::SendAll(socket_, data, length, TimeoutMilliseconds(timeout), text, sizeof text)) {
        case platform::SendResult::kSent:
            return length;
        case platform::SendResult::kTimedOut:
            error_.Assign("Write Timeout", -1);
            return -1;
        case platform::SendResult::kNotWritable:
            error_.Assign("Write Error", -1);
            return -1;
        case platform::SendResult::kFailed:
            break;
    }
    // Only kFailed reaches here, and SendAll's message in text completes the error.
    error_.Assign("Write Error: ", -1);
    error_ += text;
    return -1;
}
