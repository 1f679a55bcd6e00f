// A scripted TLS interface for the network client's tests. It "encrypts" nothing: after a
// one-line handshake (the client sends "HELLO <server name or ->\n", the peer answers "OK\n" or
// anything else to refuse) the bytes pass through unchanged. Certificates, keys and digests are
// small records the test sets; every object handed out is counted until it is freed.
//
// The text formats it reads as certificates and keys:
//   PEM: "-----BEGIN CERTIFICATE-----\n<name>\n" and "-----BEGIN PRIVATE KEY-----\n<name>\n", or
//        "-----BEGIN ENCRYPTED PRIVATE KEY-----\n<password>\n<name>\n" (needs the password);
//   DER: "DER:<name>;" for a certificate, "KEY:<name>;" for a key, each read where the stream
//        stands.
#pragma once

#include <string>
#include <vector>

#include "net/SSLLibrary.h"

struct FakeCertificate {
    std::string name;     // the host name it is valid for (client certificates: its name)
    std::string address;  // the numeric address it is valid for
    std::string digest;   // its raw digest
};

class FakeSSLLibrary : public SSLLibrary {
   public:
    ~FakeSSLLibrary() override = default;

    bool CheckHost(SSLCertificate* certificate, const char* host) override;
    bool CheckIPAddress(NetworkManager* manager, SSLCertificate* certificate,
                        const char* address) override;
    unsigned VersionNumber() override { return version; }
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
    const char* ErrorText() override { return error_text.c_str(); }

    // The scenario.
    FakeCertificate server{"localhost", "127.0.0.1", "\x11\x22\x33\x44"};
    bool chain_trusted = true;  // a handshake that verifies the chain fails otherwise
    bool clean_close = true;    // the peer's close reads as a TLS close, else as a cut
    unsigned version = 0x30000000;
    bool fail_new_ssl = false;
    bool fail_use_certificate = false;
    std::string error_text = "fake TLS error";

    // What the client did.
    std::vector<std::string> server_names;         // per handshake: the name sent, or "-"
    std::vector<bool> verified;                    // per handshake: whether the chain was verified
    std::vector<std::string> client_certificates;  // per handshake: the certificate used, or "-"
    int live = 0;                                  // objects handed out and not yet freed
};
