// WinSockNetworkConnection: a TCP connection on a non-blocking socket, with TLS through the
// application's SSLLibrary once StartSSL has run. Every wait takes the whole time-out; nothing
// blocks longer. The connection keeps no read buffer: ReadLine takes exactly the bytes through
// the newline, so the next Read starts right after the line.
#pragma once

#include "core/NetworkConnection.h"
#include "platform/Sockets.h"

struct SSLHandle;
class SSLLibrary;

class WinSockNetworkConnection : public NetworkConnection {
   public:
    // Longest line ReadLine and SSLReadLine accept, newline included.
    static constexpr int kLongestLine = 64 * 1024;

    explicit WinSockNetworkConnection(ZirkApplication* application);
    // Releases the TLS state and closes the socket.
    ~WinSockNetworkConnection() override;

    bool StartSSL(const char* server_name, SSLCertificate* certificate, SSLPrivateKey* key,
                  int timeout, int flags) override;
    SSLCertificate* PeerCertificate() override;
    int Read(void* buffer, int size, int timeout) override;
    int ReadLine(String& line, int timeout, int chunk_size) override;
    int Write(const char* data, int length, int timeout) override;

    // Connects to |entry| at |port| from a clean state (TLS released, old socket closed). The
    // peer address becomes the entry's numeric text.
    virtual bool Connect(const platform::SocketAddress& entry, int port, int timeout);
    // Bytes read (> 0); 0 when the peer closed the TLS connection cleanly; -1 on any other
    // failure (a cut connection must not look like the end of the data).
    virtual int SSLRead(void* buffer, int size, int timeout);
    // One byte at a time, so nothing after the newline is consumed; -1 on failure, the line
    // keeping what was read.
    virtual int SSLReadLine(String& line, int timeout);
    // The length, or -1 on any failure.
    virtual int SSLWrite(const char* data, int length, int timeout);

    int Socket() const { return socket_; }

   private:
    // The texts of one TLS operation's failures.
    struct TLSTexts {
        const char* error_prefix;  // before the TLS library's text and the fixed reasons
        const char* wait_prefix;   // before the socket's text when a wait failed
        const char* timed_out;
        const char* not_ready;
    };
    enum class TLSStep { kRetry, kFailed, kClosed, kWaitFailed };

    // Acts on the TLS layer's answer |result|: waits when it wants to read or write and
    // returns kRetry, or sets the error text and tells why it failed.
    TLSStep AfterTLSResult(int result, int timeout_ms, const TLSTexts& texts);
    // Sets the error for a wait that did not end ready; returns false then.
    bool WaitSucceeded(platform::WaitResult result, const char* prefix, const char* timed_out,
                       const char* not_ready);
    // Frees the server certificate, the TLS handle, the client certificate and key.
    void ReleaseSSL();
    void CloseSocket();

    int socket_ = -1;
    SSLHandle* ssl_ = nullptr;
    SSLCertificate* server_certificate_ = nullptr;
    SSLCertificate* client_certificate_ = nullptr;
    SSLPrivateKey* client_key_ = nullptr;
};
