/*
 * Implements the shared helpers: an application whose TLS context is an OpenSSL client context, a
 * placeholder or a scripted failure, and a peer that runs a script on one accepted loopback socket
 * in a thread. PeerSocket's three receive calls read through ReceiveSome, which folds a timeout, a
 * close and an error into 0, so their loops stop at the first 0.
 */
#include "NetTestSupport.h"

#include <chrono>
#include <cstdio>

#include "tests/hostbinding/LocalPeers.h"
#include "tests/hostbinding/OpenSSLLibrary.h"

namespace {

// Bounds each peer-side wait, both for readable data and for a whole send, so a stalled client
// cannot hang the test.
constexpr int kPeerWaitMs = 5000;

}  // namespace

NetTestApplication::NetTestApplication()
    : ConsoleApplication(1, const_cast<char**>(kArguments)),
      files_(std::make_unique<Win32FileManager>(this)) {}

NetTestApplication::~NetTestApplication() {
    // Only an OpenSSL context is freed; without a library, tls_context_ points at context_token_.
    if (openssl_ != nullptr && tls_context_ != nullptr) {
        openssl_->FreeContext(static_cast<SSLContext*>(tls_context_));
    }
}

void NetTestApplication::SetOpenSSL(OpenSSLLibrary* library, const std::string& ca_file) {
    tls_interface_ = static_cast<SSLLibrary*>(library);
    openssl_ = library;
    ca_file_ = ca_file;
}

const char* const NetTestApplication::kArguments[] = {"net_tests", nullptr};

int NetTestApplication::CreateTLSContext(void* parameters) {
    // Returns 0 with tls_context_ unchanged; the caller's String is written only when
    // context_error is not empty.
    if (context_fails) {
        if (!context_error.empty()) static_cast<String*>(parameters)->Assign(context_error.c_str());
        return 0;
    }
    if (openssl_ != nullptr) {
        std::string error;
        tls_context_ = openssl_->NewClientContext(ca_file_, &error);
        if (tls_context_ == nullptr) static_cast<String*>(parameters)->Assign(error.c_str());
        return tls_context_ != nullptr ? 1 : 0;
    }
    tls_context_ = &context_token_;
    return 1;
}

bool NetTestApplication::SetDataDirectory(const std::string& path) {
    return files_->SetDataDirectory(path.c_str());
}

int PeerSocket::ReceiveSome(char* buffer, int size) {
    if (platform::WaitForSocket(socket_, platform::WaitFor::kRead, kPeerWaitMs) !=
        platform::WaitResult::kReady) {
        return 0;
    }
    int count = platform::ReceiveSome(socket_, buffer, size);
    return count > 0 ? count : 0;
}

std::string PeerSocket::Receive(size_t count) {
    std::string data;
    char buffer[4096];
    while (data.size() < count) {
        size_t wanted = count - data.size();
        // Asks for at most what is missing and at most what the buffer holds: a count of 10000
        // reads up to 4096, then 4096, then 1808.
        int got =
            ReceiveSome(buffer, static_cast<int>(wanted < sizeof buffer ? wanted : sizeof buffer));
        if (got == 0) break;
        data.append(buffer, got);
    }
    return data;
}

std::string PeerSocket::ReceiveUntil(const std::string& end) {
    std::string data;
    char byte;
    // Reads one byte at a time, so nothing after |end| is taken from the socket; the tail is
    // compared once data is as long as |end|, and an empty |end| returns at once.
    while (data.size() < end.size() ||
           data.compare(data.size() - end.size(), end.size(), end) != 0) {
        if (ReceiveSome(&byte, 1) == 0) break;
        data += byte;
    }
    return data;
}

std::string PeerSocket::ReceiveAll() {
    std::string data;
    char buffer[4096];
    int got;
    while ((got = ReceiveSome(buffer, sizeof buffer)) > 0) data.append(buffer, got);
    return data;
}

void PeerSocket::Send(const std::string& data) {
    char error[256];
    platform::SendAll(socket_, data.data(), static_cast<int>(data.size()), kPeerWaitMs, error,
                      sizeof error);
}

void PeerSocket::Close() {
    if (socket_ >= 0) platform::CloseSocket(socket_);
    socket_ = -1;
}

LoopbackPeer::LoopbackPeer(Script script, int family) {
    listener_ = platform::ListenLoopback(family, &port_);
    thread_ = std::thread([this, script] {
        int socket = listener_ >= 0 ? platform::AcceptConnection(listener_, kPeerWaitMs) : -1;
        if (socket < 0) return;
        PeerSocket peer(socket);
        script(peer, received_);
    });
}

const std::string& LoopbackPeer::Join() {
    if (thread_.joinable()) thread_.join();
    // Closed after the join, since the thread may still be waiting in AcceptConnection on it.
    if (listener_ >= 0) platform::CloseSocket(listener_);
    listener_ = -1;
    return received_;
}

int ClosedPort() { return FreeLoopbackPort(); }

std::string Bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text += static_cast<char>(value);
    return text;
}

std::string CommandOutput(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char buffer[4096];
    // Reads to end of file before pclose, which waits for the command and gives its status.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    *status = pclose(pipe);
    return output;
}
