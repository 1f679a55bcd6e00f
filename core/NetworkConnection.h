// NetworkConnection: one open connection of the network client (net/): a byte stream with
// time-outs, line reads, TLS on demand and an error text. The core's NetworkOutput writes into
// one; the network client makes them. The class lives here so that the core needs nothing of
// the client.
//
// Time-outs are whole seconds: 0 takes the application's SETTING_TIMEOUT, and 0 there waits
// without limit; each single wait gets the whole time-out. Failures return 0, a negative count or
// false and leave their text in Error(), which stays until the next failure.
#pragma once

#include "core/String.h"

class ZirkApplication;
// Opaque objects of the embedding host's TLS library.
struct SSLCertificate;
struct SSLPrivateKey;

class NetworkConnection {
   public:
    // |application| is not owned; the peer address and the error start empty.
    explicit NetworkConnection(ZirkApplication* application) : application_(application) {}
    // Closes and releases what the connection holds.
    virtual ~NetworkConnection() = default;
    NetworkConnection(const NetworkConnection&) = delete;
    NetworkConnection& operator=(const NetworkConnection&) = delete;

    // Starts TLS on the open connection, sending |server_name| when not null. The connection
    // takes over |certificate| and |key| whatever the outcome. Flag bit 2 asks the TLS layer to
    // verify the server's certificate chain.
    virtual bool StartSSL(const char* server_name, SSLCertificate* certificate, SSLPrivateKey* key,
                          int timeout, int flags) = 0;
    // The server's certificate (owned by the connection), or null without TLS.
    virtual SSLCertificate* PeerCertificate() = 0;
    // Bytes read; 0 when the peer closed; negative on failure.
    virtual int Read(void* buffer, int size, int timeout) = 0;
    // Reads one line into |line| (emptied first); what follows its newline is left for the next
    // Read. The line's length including the newline, negative on failure. |chunk_size| may bound
    // each look-ahead (the client's own connections read ahead into a buffer of their own).
    virtual int ReadLine(String& line, int timeout, int chunk_size) = 0;
    // Sends all |length| bytes, waiting for room at most the time-out each time, and returns
    // |length|; -1 on failure. Callers treat any other count as a failure as well.
    virtual int Write(const char* data, int length, int timeout) = 0;
    virtual String& Error() { return error_; }
    // Copies |text| into the error; an empty or null text leaves the old text in place.
    virtual void SetError(const String& text) {
        if (text.Length() > 0) error_ = text;
    }
    // The numeric text of the address connected to; empty until then.
    virtual String& PeerAddress() { return peer_address_; }

    // Write of the string's text and length; Write's result.
    int WriteString(const String& text, int timeout) {
        return Write(text.Text(), text.Length(), timeout);
    }

   protected:
    ZirkApplication* application_;
    String peer_address_;
    String error_;
};
