// WinSockNetworkConnection: a TCP connection on a non-blocking socket, with TLS through the
// application's SSLLibrary once StartSSL has run. Every wait takes the whole time-out; nothing
// blocks longer. ReadLine reads ahead into the connection's buffer (kReadBufferSize bytes, made
// on first use) and Read hands out what is buffered before it reads again, so the next Read
// still starts right after the line; one read from the socket or the TLS layer serves many
// lines.
#pragma once

#include <memory>

#include "core/NetworkConnection.h"
#include "platform/Sockets.h"

struct SSLHandle;
class SSLLibrary;

class WinSockNetworkConnection : public NetworkConnection {
   public:
    // Longest line ReadLine and SSLReadLine accept, newline included.
    static constexpr int kLongestLine = 64 * 1024;
    // Bytes read ahead by a line read: as much as one TLS record holds.
    static constexpr int kReadBufferSize = 16 * 1024;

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
    // Bytes read (> 0), buffered ones first; 0 when the peer closed the TLS connection
    // cleanly; -1 on any other failure (a cut connection must not look like the end of the
    // data).
    virtual int SSLRead(void* buffer, int size, int timeout);
    // Through the read buffer; -1 on failure, the line keeping what was read.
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
    // Frees the server certificate, the TLS handle, the client certificate and key, and drops
    // what the read buffer holds.
    void ReleaseSSL();
    // One read from the socket (waiting for data as needed) or from the TLS layer: bytes
    // read, 0 when the peer closed, -1 on failure.
    int ReceivePlain(void* buffer, int size, int timeout_ms);
    int ReceiveTLS(void* buffer, int size, int timeout_ms);
    // Moves up to |size| buffered bytes to |buffer|; how many.
    int TakeBuffered(void* buffer, int size);
    // The line read through the buffer; |tls| chooses the source and the failure texts. On a
    // failure the line keeps what was read.
    int ReadBufferedLine(String& line, int timeout, bool tls);
    void CloseSocket();

    int socket_ = -1;
    SSLHandle* ssl_ = nullptr;
    SSLCertificate* server_certificate_ = nullptr;
    SSLCertificate* client_certificate_ = nullptr;
    SSLPrivateKey* client_key_ = nullptr;
    std::unique_ptr<char[]> read_buffer_;
    int buffer_start_ = 0;  // the first unread byte
    int buffer_end_ = 0;
};
