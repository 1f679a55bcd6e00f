// SSLLibrary: the TLS interface an embedding host places in its application object (with a TLS
// context) for the network client, which links no TLS library itself. The operations wrap the
// host's TLS library (OpenSSL's forms and codes); the handles are opaque here. The host owns
// the object; the client never deletes it.
//
// The client asks for the TLS context with ZirkApplication::PrepareTLSContext, passing a String*
// that receives the host's failure text.
//
// Broken pipes: the client calls Connect, Read and Write with SIGPIPE blocked in the calling
// thread, and discards a SIGPIPE they raise there, so a library that writes to the socket with
// write() (OpenSSL's socket stream does) cannot end a host that keeps SIGPIPE's default action;
// such a write fails with EPIPE, which GetError reports as kSSLErrorSyscall.
#pragma once

class NetworkManager;
struct SSLCertificate;
struct SSLPrivateKey;
struct SSLHandle;
struct SSLContext;
struct SSLStream;
struct SSLDigestMethod;

// Results of SSLLibrary::GetError.
constexpr int kSSLErrorSSL = 1;         // a TLS error; ErrorText describes it
constexpr int kSSLErrorWantRead = 2;    // retry when the socket is readable
constexpr int kSSLErrorWantWrite = 3;   // retry when the socket is writable
constexpr int kSSLErrorSyscall = 5;     // a system-call error
constexpr int kSSLErrorZeroReturn = 6;  // the peer closed the TLS connection

// Control code and type that set the server name sent in the handshake.
constexpr int kSSLControlServerName = 55;
constexpr long kSSLServerNameType = 0;
// BIOControl code that rewinds a memory stream to its start.
constexpr int kSSLStreamReset = 1;

// PEM password callback: copies at most |size| bytes of the password (a NUL-terminated text)
// into |buffer| without a terminator and returns their count; 0 without a password.
using SSLPasswordCallback = int (*)(char* buffer, int size, int flag, void* password);
int PEMPasswordCallback(char* buffer, int size, int flag, void* password);

class SSLLibrary {
   public:
    // True when the certificate is valid for the host name / the numeric address.
    virtual bool CheckHost(SSLCertificate* certificate, const char* host) = 0;
    virtual bool CheckIPAddress(NetworkManager* manager, SSLCertificate* certificate,
                                const char* address) = 0;
    // The TLS library's version in OpenSSL's form (0x10000000 = 1.0.0).
    virtual unsigned VersionNumber() = 0;
    // The server's certificate, owned by the caller; null when there is none.
    virtual SSLCertificate* GetPeerCertificate(SSLHandle* ssl) = 0;
    virtual SSLHandle* NewSSL(SSLContext* context) = 0;
    virtual void SetSocket(SSLHandle* ssl, int socket) = 0;
    // Asks the handshake to verify the server's certificate chain (mode 1, no callback).
    virtual void SetVerifyPeer(SSLHandle* ssl, int mode, void* callback) = 0;
    // 1 when the client handshake is complete.
    virtual int Connect(SSLHandle* ssl) = 0;
    // Bytes read (> 0), else 0 or negative.
    virtual int Read(SSLHandle* ssl, void* buffer, int size) = 0;
    // Bytes written (>= 1), else 0 or negative.
    virtual int Write(SSLHandle* ssl, const void* data, int size) = 0;
    // One of the kSSLError* codes for the last result of Connect, Read or Write.
    virtual int GetError(SSLHandle* ssl, int result) = 0;
    virtual long Control(SSLHandle* ssl, int command, long value, void* argument) = 0;
    virtual void FreeSSL(SSLHandle* ssl) = 0;
    // Nonzero on success.
    virtual int UseCertificate(SSLHandle* ssl, SSLCertificate* certificate) = 0;
    virtual int UsePrivateKey(SSLHandle* ssl, SSLPrivateKey* key) = 0;
    // A read-only stream over the bytes, which must outlive it.
    virtual SSLStream* NewMemoryBIO(const void* buffer, int length) = 0;
    virtual long BIOControl(SSLStream* stream, int command, long value, void* argument) = 0;
    virtual void FreeBIO(SSLStream* stream) = 0;
    virtual SSLCertificate* ReadPEMCertificate(SSLStream* stream, SSLCertificate** unused,
                                               SSLPasswordCallback callback, void* password) = 0;
    virtual SSLPrivateKey* ReadPEMPrivateKey(SSLStream* stream, SSLPrivateKey** unused,
                                             SSLPasswordCallback callback, void* password) = 0;
    virtual SSLCertificate* ReadDERCertificate(SSLStream* stream, SSLCertificate** unused) = 0;
    virtual SSLPrivateKey* ReadDERPrivateKey(SSLStream* stream, SSLPrivateKey** unused) = 0;
    // Writes the raw digest (at most 64 bytes) and its length; nonzero on success.
    virtual int Digest(SSLCertificate* certificate, const SSLDigestMethod* method,
                       unsigned char* buffer, unsigned* length) = 0;
    virtual void FreeCertificate(SSLCertificate* certificate) = 0;
    virtual void FreePrivateKey(SSLPrivateKey* key) = 0;
    // The digest named (for example "sha256"), or null.
    virtual const SSLDigestMethod* DigestByName(const char* name) = 0;
    // The text of the last TLS library error.
    virtual const char* ErrorText() = 0;

   protected:
    // Declared last so that the operations above keep their slots from the first.
    virtual ~SSLLibrary() = default;
};

class ZirkApplication;
// The application's TLS interface object and context; null when the host has placed none.
SSLLibrary* ApplicationSSLLibrary(ZirkApplication* application);
SSLContext* ApplicationSSLContext(ZirkApplication* application);
