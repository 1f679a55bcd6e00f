/*
 * Implements the host's SSLLibrary on OpenSSL. Each method casts the opaque handle types it gets
 * back to the OpenSSL object behind them and makes one OpenSSL call, so ownership follows the
 * rules of that call. NewClientContext builds the SSL_CTX that NewSSL turns into per-connection
 * handles. The network client then drives Connect, Read and Write, and on a non-positive result
 * asks GetError for the reason and ErrorText for its text. These share OpenSSL's per-thread error
 * queue, which the I/O calls clear and ErrorText empties.
 */
#include "tests/hostbinding/OpenSSLLibrary.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The opaque types are never objects of their own; each is the OpenSSL pointer cast, so a handle
// passed here must come from this class.
SSL* Handle(SSLHandle* ssl) { return reinterpret_cast<SSL*>(ssl); }
X509* Certificate(SSLCertificate* certificate) { return reinterpret_cast<X509*>(certificate); }
BIO* Stream(SSLStream* stream) { return reinterpret_cast<BIO*>(stream); }

}  // namespace

SSLContext* OpenSSLLibrary::NewClientContext(const std::string& ca_file, std::string* error) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) {
        *error = ErrorText();
        return nullptr;
    }
    // Verification is set on the context, so every SSL made from it with NewSSL fails the
    // handshake on an untrusted chain unless SetVerifyPeer changes that one handle's mode.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Both loaders return 1 on success; an empty path takes OpenSSL's default store instead of a
    // file.
    int loaded = ca_file.empty() ? SSL_CTX_set_default_verify_paths(context)
                                 : SSL_CTX_load_verify_locations(context, ca_file.c_str(), nullptr);
    if (loaded != 1) {
        *error = std::string("Unable to load the trusted certificates: ") + ErrorText();
        SSL_CTX_free(context);
        return nullptr;
    }
    return reinterpret_cast<SSLContext*>(context);
}

void OpenSSLLibrary::FreeContext(SSLContext* context) {
    SSL_CTX_free(reinterpret_cast<SSL_CTX*>(context));
}

bool OpenSSLLibrary::CheckHost(SSLCertificate* certificate, const char* host) {
    // X509_check_host gives 1 on a match, 0 on none and a negative value on an internal error or a
    // malformed name, so errors count as no match.
    return X509_check_host(Certificate(certificate), host, 0, 0, nullptr) == 1;
}

bool OpenSSLLibrary::CheckIPAddress(NetworkManager*, SSLCertificate* certificate,
                                    const char* address) {
    // The address must be numeric text; a malformed one gives a negative result and so false.
    return X509_check_ip_asc(Certificate(certificate), address, 0) == 1;
}

unsigned OpenSSLLibrary::VersionNumber() { return static_cast<unsigned>(OpenSSL_version_num()); }

SSLCertificate* OpenSSLLibrary::GetPeerCertificate(SSLHandle* ssl) {
    // The get1 form adds a reference, so the caller releases the result with FreeCertificate; null
    // when the peer sent no certificate.
    return reinterpret_cast<SSLCertificate*>(SSL_get1_peer_certificate(Handle(ssl)));
}

SSLHandle* OpenSSLLibrary::NewSSL(SSLContext* context) {
    if (context == nullptr) return nullptr;
    return reinterpret_cast<SSLHandle*>(SSL_new(reinterpret_cast<SSL_CTX*>(context)));
}

void OpenSSLLibrary::SetSocket(SSLHandle* ssl, int socket) { SSL_set_fd(Handle(ssl), socket); }

void OpenSSLLibrary::SetVerifyPeer(SSLHandle* ssl, int mode, void*) {
    SSL_set_verify(Handle(ssl), mode, nullptr);
}

int OpenSSLLibrary::Connect(SSLHandle* ssl) {
    // Clearing the queue first leaves in it only what this call adds, which SSL_get_error needs to
    // classify the result and which ErrorText then reads.
    ERR_clear_error();
    return SSL_connect(Handle(ssl));
}

int OpenSSLLibrary::Read(SSLHandle* ssl, void* buffer, int size) {
    ERR_clear_error();
    return SSL_read(Handle(ssl), buffer, size);
}

int OpenSSLLibrary::Write(SSLHandle* ssl, const void* data, int size) {
    ERR_clear_error();
    return SSL_write(Handle(ssl), data, size);
}

int OpenSSLLibrary::GetError(SSLHandle* ssl, int result) {
    int saved_errno = errno;  // ErrorText may still want it
    int code = SSL_get_error(Handle(ssl), result);
    errno = saved_errno;
    return code;
}

long OpenSSLLibrary::Control(SSLHandle* ssl, int command, long value, void* argument) {
    return SSL_ctrl(Handle(ssl), command, value, argument);
}

void OpenSSLLibrary::FreeSSL(SSLHandle* ssl) { SSL_free(Handle(ssl)); }

int OpenSSLLibrary::UseCertificate(SSLHandle* ssl, SSLCertificate* certificate) {
    return SSL_use_certificate(Handle(ssl), Certificate(certificate));
}

int OpenSSLLibrary::UsePrivateKey(SSLHandle* ssl, SSLPrivateKey* key) {
    return SSL_use_PrivateKey(Handle(ssl), reinterpret_cast<EVP_PKEY*>(key));
}

SSLStream* OpenSSLLibrary::NewMemoryBIO(const void* buffer, int length) {
    // The memory BIO reads |buffer| in place without copying it, so the buffer must outlive the
    // stream; a length of -1 takes the text up to its terminating zero.
    return reinterpret_cast<SSLStream*>(BIO_new_mem_buf(buffer, length));
}

long OpenSSLLibrary::BIOControl(SSLStream* stream, int command, long value, void* argument) {
    return BIO_ctrl(Stream(stream), command, value, argument);
}

void OpenSSLLibrary::FreeBIO(SSLStream* stream) { BIO_free(Stream(stream)); }

SSLCertificate* OpenSSLLibrary::ReadPEMCertificate(SSLStream* stream, SSLCertificate**,
                                                   SSLPasswordCallback callback, void* password) {
    // The second argument is ignored and nullptr passed, so a new object is always allocated for
    // the caller to free; null when parsing fails.
    return reinterpret_cast<SSLCertificate*>(
        PEM_read_bio_X509(Stream(stream), nullptr, callback, password));
}

SSLPrivateKey* OpenSSLLibrary::ReadPEMPrivateKey(SSLStream* stream, SSLPrivateKey**,
                                                 SSLPasswordCallback callback, void* password) {
    return reinterpret_cast<SSLPrivateKey*>(
        PEM_read_bio_PrivateKey(Stream(stream), nullptr, callback, password));
}

SSLCertificate* OpenSSLLibrary::ReadDERCertificate(SSLStream* stream, SSLCertificate**) {
    return reinterpret_cast<SSLCertificate*>(d2i_X509_bio(Stream(stream), nullptr));
}

SSLPrivateKey* OpenSSLLibrary::ReadDERPrivateKey(SSLStream* stream, SSLPrivateKey**) {
    return reinterpret_cast<SSLPrivateKey*>(d2i_PrivateKey_bio(Stream(stream), nullptr));
}

int OpenSSLLibrary::Digest(SSLCertificate* certificate, const SSLDigestMethod* method,
                           unsigned char* buffer, unsigned* length) {
    // |buffer| needs room for the longest digest (EVP_MAX_MD_SIZE), and |length| receives the
    // bytes written, 32 for SHA-256.
    return X509_digest(Certificate(certificate), reinterpret_cast<const EVP_MD*>(method), buffer,
                       length);
}

void OpenSSLLibrary::FreeCertificate(SSLCertificate* certificate) {
    X509_free(Certificate(certificate));
}

void OpenSSLLibrary::FreePrivateKey(SSLPrivateKey* key) {
    EVP_PKEY_free(reinterpret_cast<EVP_PKEY*>(key));
}

const SSLDigestMethod* OpenSSLLibrary::DigestByName(const char* name) {
    return reinterpret_cast<const SSLDigestMethod*>(EVP_get_digestbyname(name));
}

const char* OpenSSLLibrary::ErrorText() {
    unsigned long code = 0;
    // Drains the whole queue, keeping the newest code, so the text is the last error queued and
    // nothing stale is left for a later call.
    for (unsigned long next; (next = ERR_get_error()) != 0;) code = next;
    if (code != 0) {
        // ERR_error_string_n cuts the text to fit the 256-byte buffer and always ends it with a
        // zero.
        ERR_error_string_n(code, error_text_, sizeof error_text_);
    } else if (errno != 0) {
        std::snprintf(error_text_, sizeof error_text_, "%s", std::strerror(errno));
    } else {
        std::snprintf(error_text_, sizeof error_text_, "Unknown error");
    }
    return error_text_;
}
