// LoggingNetworkConnection: wraps a connection and reports its traffic to four hooks that a
// subclass implements. It owns the wrapped connection. Everything but PeerAddress is
// forwarded; PeerAddress answers the wrapper's own, which stays empty.
//
// LogRead sees every byte read. LogWrite sees what was written with the values of the
// Authorization, Proxy-Authorization and Cookie header lines replaced by "[redacted]" (the
// line's name, colon and line end stay), so its count may differ from the count written; a
// line is recognised wherever it begins, also across writes. A line that begins with a blank
// right after such a line continues its value (an obsolete fold) and is redacted as well.
#pragma once

#include "core/NetworkConnection.h"
#include "core/String.h"

class LoggingNetworkConnection : public NetworkConnection {
   public:
    // |label| (length -1: NUL-terminated) and |tag| are kept for the subclass.
    LoggingNetworkConnection(ZirkApplication* application, const char* label, int label_length,
                             int tag, NetworkConnection* connection);
    ~LoggingNetworkConnection() override;

    bool StartSSL(const char* server_name, SSLCertificate* certificate, SSLPrivateKey* key,
                  int timeout, int flags) override;
    SSLCertificate* PeerCertificate() override;
    // A positive count goes to LogRead, a negative one to LogReadError; 0 to neither.
    int Read(void* buffer, int size, int timeout) override;
    int ReadLine(String& line, int timeout, int chunk_size) override;
    int Write(const char* data, int length, int timeout) override;
    String& Error() override;
    void SetError(const String& text) override;

    virtual void LogRead(const char* data, int count) = 0;
    virtual void LogReadError() = 0;
    virtual void LogWrite(const char* data, int count) = 0;
    virtual void LogWriteError() = 0;

   protected:
    const String& Label() const { return label_; }
    int Tag() const { return tag_; }
    NetworkConnection* Wrapped() const { return connection_; }

   private:
    void ReportRead(const char* data, int count);
    void ReportWrite(const char* data, int count);
    // |data| with the values of credential header lines left out, following lines across
    // writes.
    String Redacted(const char* data, int count);

    String label_;
    int tag_;
    NetworkConnection* connection_;
    // Where the written stream stands: reading a line's name, leaving out a credential value.
    static constexpr int kLongestWatchedName = 19;  // "Proxy-Authorization"
    bool in_name_ = true;
    bool redacting_ = false;
    // The next byte begins a line, and the line before was a credential header's.
    bool line_start_ = false;
    bool credential_line_ = false;
    int name_length_ = 0;
    char name_[kLongestWatchedName] = {};
};
