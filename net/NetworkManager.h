// NetworkManager: the network client's entry point for an embedding host: name lookup and
// address helpers, TCP connections (directly or through a SOCKS4 or SOCKS5 proxy named in the
// application's configuration), TLS through the host's SSLLibrary, and HTTP/1.x requests. The
// platform operations are pure; WinSockNetworkManager implements them.
//
// Operations return null, false, 0 or -1 on failure and leave the text in Error(); a failure of
// a connection is copied from the connection's error. A connection that an operation opened and
// then gave up is deleted before it returns. Time-outs follow NetworkConnection's rule. A
// manager is used by one thread at a time.
#pragma once

#include "core/NetworkConnection.h"
#include "core/String.h"

class ZirkApplication;
struct SSLCertificate;
struct SSLPrivateKey;

class NetworkManager {
   public:
    // |application| (not owned) gives the settings, the file manager and TLS.
    explicit NetworkManager(ZirkApplication* application);
    virtual ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // True when every character is a digit or a dot (also for the empty text).
    virtual bool IsIPAddress(const char* text);
    virtual bool IsIPv4Address(const char* text) = 0;
    virtual bool IsIPv6Address(const char* text) = 0;
    // The canonical text of a numeric address; 1, or 0 when the text is not one.
    virtual int NormalizeIPAddress(const char* text, String& address) = 0;
    // The numeric text of the first usable address of a name; 1, or -1.
    virtual int GetHostAddress(const char* name, String& address) = 0;
    // The 4 address bytes of a SOCKS4 request; 1, or 0 when the host has no IPv4 address.
    virtual int SOCKS4Address(const char* host, String& address) = 0;
    // The address field of a SOCKS5 request (type byte and address); 1, or 0 with the error set.
    virtual int SOCKS5Address(const char* host, String& address) = 0;

    // Directly, or through the proxy that CONFIG_PROXY_HOST names.
    virtual NetworkConnection* Connect(const char* host, int port, int timeout);
    virtual NetworkConnection* ConnectDirect(const char* host, int port, int timeout) = 0;
    // Starts TLS on |connection| for |host| (no brackets), with an optional client certificate
    // (from the data directory's |certificate_file| or the NUL-terminated |certificate_buffer|,
    // read when |certificate_type| is not null), checks the server's identity and, when both
    // |pin_algorithm| and |fingerprint| are given, its pinned digest. |fingerprint| is the raw
    // digest, |fingerprint_length| bytes (zero bytes included); -1 means it ends at its first
    // NUL, which serves only digests without a zero byte. With an algorithm, any fingerprint
    // that is not null counts as given (its first byte may be zero); without one, an empty
    // fingerprint counts as none. Giving only one of the two is refused. The TLS layer always
    // verifies the server's chain; then a server reached by name
    // has its name checked unless CONFIG_SSL_FLAGS holds kSSLFlagSkipHostCheck, and one
    // reached by numeric address has its address checked unless CONFIG_SSL_FLAGS holds
    // kSSLFlagSkipHostCheck without kSSLFlagCheckIPAddress; kNetworkFlagVerifyServer in |flags|
    // forces both checks. The
    // connection stays the caller's either way.
    virtual bool ConnectSSL(NetworkConnection* connection, const char* host,
                            const char* certificate_file, const char* certificate_buffer,
                            const char* certificate_type, const char* password,
                            const char* pin_algorithm, const char* fingerprint,
                            int fingerprint_length, int timeout, int flags);
    // Turn an open connection to the proxy into a tunnel to host and port.
    virtual bool SOCKS4Connect(NetworkConnection* proxy, const char* host, int port, int timeout);
    virtual bool SOCKS5Connect(NetworkConnection* proxy, const char* host, int port, int timeout);

    // Opens the URL's connection and sends the request; the caller reads the response (an
    // HTTPResponseStream over the connection) and deletes the connection. |body_length|,
    // |fingerprint_length| and |extra_headers_length| -1 mean NUL-terminated; extra headers are
    // whole lines, each ending in CR LF, none beginning with a blank (a folded line). A URL
    // with user information ("user:password@") is refused with a text that does not show it,
    // and a fragment ("#...") is not sent. Version is 0.9, 1.0 or 1.1.
    virtual NetworkConnection* HTTPRequest(
        const char* method, const char* url, const char* body, const char* content_type,
        int body_length, const char* certificate_file, const char* certificate_buffer,
        const char* certificate_type, const char* password, const char* pin_algorithm,
        const char* fingerprint, int fingerprint_length, const char* extra_headers,
        int extra_headers_length, double version, int timeout, int flags);
    // The connection for a scheme (http or https), host and port text (null: the scheme's
    // port); the port used goes to |port|.
    virtual NetworkConnection* OpenURL(const char* scheme, int scheme_length, const char* host,
                                       int host_length, const char* port_text, int port_text_length,
                                       int* port, const char* certificate_file,
                                       const char* certificate_buffer, const char* certificate_type,
                                       const char* password, const char* pin_algorithm,
                                       const char* fingerprint, int fingerprint_length, int timeout,
                                       int flags);
    // Writes the request head and the body. |path| is the target without its leading '/'.
    virtual bool SendRequest(NetworkConnection* connection, const char* method, const char* path,
                             int path_length, const char* host, int host_length,
                             const char* port_text, int port_text_length, int port,
                             const char* body, const char* content_type, int body_length,
                             const char* extra_headers, int extra_headers_length, double version,
                             int timeout);

    // Read a client certificate and its key; on success the caller owns both. PEM (type empty
    // or beginning with p) holds the two in either order; DER (type beginning with a) holds
    // the certificate and then the key.
    virtual bool LoadClientCertificate(const char* buffer, int length, const char* type,
                                       const char* password, SSLCertificate** certificate,
                                       SSLPrivateKey** key);
    virtual bool LoadClientCertificateFile(const char* path, const char* type, const char* password,
                                           SSLCertificate** certificate, SSLPrivateKey** key);
    virtual bool VerifyHostName(SSLCertificate* certificate, const char* host, int flags);
    virtual bool VerifyIPAddress(SSLCertificate* certificate, const char* address, int flags);
    // |fingerprint_length| as for ConnectSSL; a negative length other than -1 is refused with
    // "Invalid certificate fingerprint".
    virtual bool VerifyPinnedCertificate(SSLCertificate* certificate, const char* algorithm,
                                         const char* fingerprint, int fingerprint_length);

    virtual bool IPv6AddressesEqual(const char* a, const char* b) = 0;
    virtual bool IPv4ToText(const unsigned char* address, char* buffer, int size) = 0;
    virtual bool IPv6ToText(const unsigned char* address, char* buffer, int size) = 0;

    // Splits "scheme://host[:port][/path][#fragment]" (length -1: NUL-terminated). The outputs
    // point into the URL; the port is null when the URL names none, and the path has no leading
    // '/' and ends before the fragment, which is never sent (RFC 3986 section 3.5). 1, or 0 when
    // the URL is malformed (also when it holds a control character or a space, or user
    // information before the host).
    virtual int SplitURL(const char* url, int length, const char** scheme, int* scheme_length,
                         const char** host, int* host_length, const char** port, int* port_length,
                         const char** path, int* path_length);

    virtual String& Error();
    // Copies |text|; an empty or null text leaves the old text in place.
    virtual void SetError(const String& text);

    ZirkApplication* Application() const { return application_; }

   protected:
    // Whether a fingerprint of |length| bytes (-1: up to its NUL) is more than nothing: an empty
    // one, like a null one, names no pin.
    static bool IsFingerprintGiven(const char* fingerprint, int length);

    ZirkApplication* application_;
    String error_;
};
