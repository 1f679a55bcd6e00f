// WinSockNetworkConnection: the TLS handshake and TLS reads and writes on the non-blocking
// socket, through the application's SSLLibrary.
#include "net/NetworkSettings.h"
#include "net/SSLLibrary.h"
#include "net/WinSockErrorText.h"
#include "net/WinSockNetworkConnection.h"
#include "platform/BrokenPipeGuard.h"

namespace {

constexpr char kNoTLS[] = "TLS is not available";
// This is the verify mode handed to SetVerifyPeer, and only when the caller's flags ask for server
// verification.
constexpr int kVerifyPeer = 1;

}  // namespace

void WinSockNetworkConnection::ReleaseSSL() {
    SSLLibrary* ssl = ApplicationSSLLibrary(application_);
    if (ssl == nullptr) return;
    // The server certificate is freed before the handle it came from. Every pointer is then
    // cleared, so a second call, such as from the destructor after Connect, frees nothing twice.
    if (server_certificate_ != nullptr) ssl->FreeCertificate(server_certificate_);
    if (ssl_ != nullptr) ssl->FreeSSL(ssl_);
    if (client_certificate_ != nullptr) ssl->FreeCertificate(client_certificate_);
    if (client_key_ != nullptr) ssl->FreePrivateKey(client_key_);
    server_certificate_ = nullptr;
    ssl_ = nullptr;
    client_certificate_ = nullptr;
    client_key_ = nullptr;
    // Bytes decrypted by the old TLS state mean nothing without it.
    buffer_start_ = buffer_end_ = 0;
}

WinSockNetworkConnection::TLSStep WinSockNetworkConnection::AfterTLSResult(int result,
                                                                           int timeout_ms,
                                                                           const TLSTexts& texts) {
    SSLLibrary* ssl = ApplicationSSLLibrary(application_);
    // GetError classifies the result of the last TLS call. Want-read and want-write mean the same
    // call must be repeated once the socket is readable or writable.
    int code = ssl->GetError(ssl_, result);
    platform::WaitFor what;
    switch (code) {
        case kSSLErrorWantRead:
            what = platform::WaitFor::kRead;
            break;
        case kSSLErrorWantWrite:
            what = platform::WaitFor::kWrite;
            break;
        // Library and system failures both carry the library's own error text after the prefix.
        case kSSLErrorSSL:
        case kSSLErrorSyscall:
            error_ = String(texts.error_prefix) + ssl->ErrorText();
            return TLSStep::kFailed;
        // A zero return is the peer's orderly TLS close. It is reported as kClosed, so a read can
        // end with 0 while a write still treats it as failure.
        case kSSLErrorZeroReturn:
            error_ = String(texts.error_prefix) + "The remote server closed the connection";
            return TLSStep::kClosed;
        default:
            error_ = String(texts.error_prefix) + "Unknown error";
            return TLSStep::kFailed;
    }
    // This line is reached only for want-read or want-write, so what is always set here.
    platform::WaitResult waited = platform::WaitForSocket(socket_, what, timeout_ms);
    if (WaitSucceeded(waited, texts.wait_prefix, texts.timed_out, texts.not_ready)) {
        // kRetry tells the caller to repeat the same TLS call. On kWaitFailed, error_ already
        // holds the wait's text.
        return TLSStep::kRetry;
    }
    return TLSStep::kWaitFailed;
}

bool WinSockNetworkConnection::StartSSL(const char* server_name, SSLCertificate* certificate,
                                        SSLPrivateKey* key, int timeout, int flags) {
    SSLLibrary* ssl = ApplicationSSLLibrary(application_);
    if (ssl == nullptr) {
        error_.Assign(kNoTLS, -1);
        return false;
    }
    // TLS needs a connected socket. The certificate and key are freed here because the connection
    // never took them over.
    if (socket_ < 0) {
        // The objects are ours either way; nobody else would release them.
        if (certificate != nullptr) ssl->FreeCertificate(certificate);
        if (key != nullptr) ssl->FreePrivateKey(key);
        error_.Assign("TCP connection not established", -1);
        return false;
    }
    // This check applies only before the first handshake. Once ssl_ is set, buffered bytes are
    // decrypted data, and ReleaseSSL below drops them.
    if (ssl_ == nullptr && buffer_start_ < buffer_end_) {
        // Bytes a line read took from the socket ahead of the handshake belong to it.
        if (certificate != nullptr) ssl->FreeCertificate(certificate);
        if (key != nullptr) ssl->FreePrivateKey(key);
        error_.Assign("Error establishing SSL connection: Data received before the handshake", -1);
        return false;
    }
    // A repeated StartSSL replaces the whole TLS state. From here on, the certificate and key
    // belong to the connection, so ReleaseSSL or the destructor frees them even if a later step
    // fails.
    ReleaseSSL();
    client_certificate_ = certificate;
    client_key_ = key;
    ssl_ = ssl->NewSSL(ApplicationSSLContext(application_));
    if (ssl_ == nullptr) {
        error_ = String("Error allocating SSL handle: ") + ssl->ErrorText();
        return false;
    }
    if ((flags & kNetworkFlagVerifyServer) != 0) ssl->SetVerifyPeer(ssl_, kVerifyPeer, nullptr);
    if (server_name != nullptr) {
        ssl->Control(ssl_, kSSLControlServerName, kSSLServerNameType,
                     const_cast<char*>(server_name));
    }
    // The client certificate is assigned only when both certificate and key are given. One given
    // alone is still kept, and later freed, but never used.
    if (certificate != nullptr && key != nullptr) {
        if (ssl->UseCertificate(ssl_, certificate) == 0) {
            error_ = String("Error assigning client certificate: ") + ssl->ErrorText();
            return false;
        }
        if (ssl->UsePrivateKey(ssl_, key) == 0) {
            error_ = String("Error assigning client key: ") + ssl->ErrorText();
            return false;
        }
    }
    // The handshake loop depends on a non-blocking socket, so that the library returns want-read
    // or want-write instead of blocking past the time-out.
    if (!platform::SetNonBlocking(socket_)) {
        error_ = String("Error establishing SSL connection: ") + WinSockErrorText(0);
        return false;
    }
    ssl->SetSocket(ssl_, socket_);
    static constexpr TLSTexts kTexts = {
        "Error establishing SSL connection: ", "Error establishing SSL connection: ",
        "Error establishing SSL connection: Connection timed out",
        "Error establishing SSL connection"};
    int timeout_ms = NetworkTimeoutMilliseconds(application_, timeout);
    // The guard blocks SIGPIPE for the whole handshake and discards one raised during it. A peer
    // that drops the connection mid-write then fails the call instead of signalling the process.
    BrokenPipeGuard guard;
    while (true) {
        int result = ssl->Connect(ssl_);
        // Only 1 means the handshake is done. Any other result goes through AfterTLSResult, which
        // either waits and loops or ends the handshake with error_ set.
        if (result == 1) return true;
        if (AfterTLSResult(result, timeout_ms, kTexts) != TLSStep::kRetry) return false;
    }
}

SSLCertificate* WinSockNetworkConnection::PeerCertificate() {
    if (ssl_ == nullptr) return nullptr;
    // The certificate is fetched once and cached. It stays owned by the connection, and the
    // pointer is invalid after ReleaseSSL.
    if (server_certificate_ == nullptr) {
        server_certificate_ = ApplicationSSLLibrary(application_)->GetPeerCertificate(ssl_);
    }
    return server_certificate_;
}

int WinSockNetworkConnection::ReceiveTLS(void* buffer, int size, int timeout_ms) {
    static constexpr TLSTexts kTexts = {"SSL Read Error: ", "SSL Read Error: ", "SSL Read Timeout",
                                        "SSL Read Error"};
    SSLLibrary* ssl = ApplicationSSLLibrary(application_);
    // One guard for the whole call: it costs system calls of its own.
    BrokenPipeGuard guard;
    while (true) {
        // A positive result is the number of bytes read. Zero or less goes to AfterTLSResult, and
        // after a wait the same Read is repeated.
        int result = ssl->Read(ssl_, buffer, size);
        if (result > 0) return result;
        switch (AfterTLSResult(result, timeout_ms, kTexts)) {
            case TLSStep::kRetry:
                continue;
            case TLSStep::kClosed:
                // A clean TLS close returns 0, as end of data, with error_ already holding the
                // close text.
                return 0;
            case TLSStep::kFailed:
            case TLSStep::kWaitFailed:
                return -1;
        }
    }
}

int WinSockNetworkConnection::SSLRead(void* buffer, int size, int timeout) {
    // A size of zero or less returns 0 before touching the buffer or the TLS layer.
    if (size <= 0) return 0;
    if (buffer_start_ < buffer_end_) return TakeBuffered(buffer, size);
    return ReceiveTLS(buffer, size, NetworkTimeoutMilliseconds(application_, timeout));
}

int WinSockNetworkConnection::SSLReadLine(String& line, int timeout) {
    return ReadBufferedLine(line, timeout, true);
}

int WinSockNetworkConnection::SSLWrite(const char* data, int length, int timeout) {
    // Wait failures use the plain write texts; only failures from the TLS library get the SSL
    // prefix.
    static constexpr TLSTexts kTexts = {"SSL Write Error: ", "Write Error: ", "Write Timeout",
                                        "Write Error"};
    // A negative length gives -1 and a zero length gives 0, both without calling the library.
    if (length <= 0) return length < 0 ? -1 : 0;
    SSLLibrary* ssl = ApplicationSSLLibrary(application_);
    int timeout_ms = NetworkTimeoutMilliseconds(application_, timeout);
    int written = 0;
    BrokenPipeGuard guard;
    while (written < length) {
        int result = ssl->Write(ssl_, data + written, length - written);
        // Partial TLS writes advance written. For example, with length 100 and a first write of
        // 60, the next call sends the remaining 40 from data + 60.
        if (result >= 1) {
            written += result;
            continue;
        }
        switch (AfterTLSResult(result, timeout_ms, kTexts)) {
            case TLSStep::kRetry:
                continue;
            case TLSStep::kFailed:
            case TLSStep::kClosed:
            case TLSStep::kWaitFailed:
                // -1 for every failure, as for plain sockets: a 0 could pass for an empty write.
                return -1;
        }
    }
    return length;
}
