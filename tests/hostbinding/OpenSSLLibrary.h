// The test host's TLS interface object: the network client's SSLLibrary over OpenSSL 3, and the
// client contexts it hands to the client. A context verifies the server's chain (against a CA
// file, or the system's store when none is named) in every handshake.
#pragma once

#include <string>

#include "net/SSLLibrary.h"

class OpenSSLLibrary : public SSLLibrary {
   public:
    OpenSSLLibrary() = default;
    ~OpenSSLLibrary() override = default;

    // A client context trusting the certificates of |ca_file| (empty: the system's store); null
    // with the reason in |error|.
    SSLContext* NewClientContext(const std::string& ca_file, std::string* error);
    void FreeContext(SSLContext* context);

    bool CheckHost(SSLCertificate* certificate, const char* host) override;
    bool CheckIPAddress(NetworkManager* manager, SSLCertificate* certificate,
                        const char* address) override;
    unsigned VersionNumber() override;
    SSLCertificate* GetPeerCertificate(SSLHandle* ssl) override;
    SSLHandle* NewSSL(SSLContext* context) override;
    void SetSocket(SSLHandle* ssl, int socket) override;
    void SetVerifyPeer(SSLHandle* ssl, int mode, void* callback) override;
    int Connect(SSLHandle* ssl) override;
    int Read(SSLHandle* ssl, void* buffer, int size) override;
    int Write(SSLHandle* ssl, const void* data, int size) override;
    int GetError(SSLHandle* ssl, int result) override;
    long Control(SSLHandle* ssl, int command, long value, void* argument) override;
    void FreeSSL(SSLHandle* ssl) override;
    int UseCertificate(SSLHandle* ssl, SSLCertificate* certificate) override;
    int UsePrivateKey(SSLHandle* ssl, SSLPrivateKey* key) override;
    SSLStream* NewMemoryBIO(const void* buffer, int length) override;
    long BIOControl(SSLStream* stream, int command, long value, void* argument) override;
    void FreeBIO(SSLStream* stream) override;
    SSLCertificate* ReadPEMCertificate(SSLStream* stream, SSLCertificate** unused,
                                       SSLPasswordCallback callback, void* password) override;
    SSLPrivateKey* ReadPEMPrivateKey(SSLStream* stream, SSLPrivateKey** unused,
                                     SSLPasswordCallback callback, void* password) override;
    SSLCertificate* ReadDERCertificate(SSLStream* stream, SSLCertificate** unused) override;
    SSLPrivateKey* ReadDERPrivateKey(SSLStream* stream, SSLPrivateKey** unused) override;
    int Digest(SSLCertificate* certificate, const SSLDigestMethod* method, unsigned char* buffer,
               unsigned* length) override;
    void FreeCertificate(SSLCertificate* certificate) override;
    void FreePrivateKey(SSLPrivateKey* key) override;
    const SSLDigestMethod* DigestByName(const char* name) override;
    // The last error OpenSSL queued in this thread (the queue is emptied), else the system's
    // text for the last system error, else a fixed text. Valid until the next call.
    const char* ErrorText() override;

   private:
    char error_text_[256] = {};
};
