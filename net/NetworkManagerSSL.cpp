// NetworkManager: TLS on an open connection through the host's SSLLibrary: client
// certificates, the server name, the server's identity and certificate pinning.
#include <cerrno>
#include <cstring>

#include "core/File.h"
#include "core/FileManager.h"
#include "core/ZirkApplication.h"
#include "net/NetworkManager.h"
#include "net/NetworkSettings.h"
#include "net/SSLLibrary.h"

namespace {

constexpr char kNoTLS[] = "TLS is not available";
// Version numbers from which the server name is sent when CONFIG_SSL_SNI asks for "when
// supported".
constexpr unsigned kFirstVersionWithServerName = 0x10000000;
constexpr int kLongestDigest = 64;

bool IsGiven(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

bool NetworkManager::ConnectSSL(NetworkConnection* connection, const char* host,
                                const char* certificate_file, const char* certificate_buffer,
                                const char* certificate_type, const char* password,
                                const char* pin_algorithm, const char* fingerprint,
                                int fingerprint_length, int timeout, int flags) {
    SSLLibrary* ssl = ApplicationSSLLibrary(application_);
    if (connection == nullptr) {
        SetError("No connection");
        return false;
    }
    if (ssl == nullptr) {
        SetError(kNoTLS);
        return false;
    }
    if (host == nullptr) host = "";
    String context_error;
    if (!application_->PrepareTLSContext(&context_error)) {
        SetError(context_error.Length() > 0 ? context_error
                                            : String("Unable to create SSL context"));
        return false;
    }
    // Half a pin would otherwise pass every server unchecked. A raw digest may begin with a
    // zero byte, so a fingerprint counts as given whenever it is not null.
    bool pinned = IsGiven(pin_algorithm);
    if (pinned ? fingerprint == nullptr : IsFingerprintGiven(fingerprint, fingerprint_length)) {
        SetError("Certificate pinning requires both an algorithm and a fingerprint");
        return false;
    }
    SSLCertificate* certificate = nullptr;
    SSLPrivateKey* key = nullptr;
    if (certificate_type != nullptr) {
        if (certificate_file != nullptr &&
            !LoadClientCertificateFile(certificate_file, certificate_type, password, &certificate,
                                       &key)) {
            return false;
        }
        if (certificate_buffer != nullptr) {
            // The buffer's pair replaces the file's.
            if (certificate != nullptr) ssl->FreeCertificate(certificate);
            if (key != nullptr) ssl->FreePrivateKey(key);
            certificate = nullptr;
            key = nullptr;
            if (!LoadClientCertificate(certificate_buffer,
                                       static_cast<int>(strlen(certificate_buffer)),
                                       certificate_type, password, &certificate, &key)) {
                return false;
            }
        }
    }
    bool numeric = IsIPAddress(host);
    const char* server_name = nullptr;
    if (!numeric) {
        int sni = NetworkSettingInteger(application_, CONFIG_SSL_SNI);
        if (sni == 1 || (sni != 0 && ssl->VersionNumber() >= kFirstVersionWithServerName)) {
            server_name = host;
        }
    }
    // The server's chain is always verified: CONFIG_SSL_FLAGS chooses only which identity
    // check follows the handshake.
    if (!connection->StartSSL(server_name, certificate, key, timeout,
                              flags | kNetworkFlagVerifyServer)) {
        SetError(connection->Error());
        return false;
    }
    SSLCertificate* peer = connection->PeerCertificate();
    bool identity =
        numeric ? VerifyIPAddress(peer, host, flags) : VerifyHostName(peer, host, flags);
    if (!identity) {
        SetError("Unable to verify server identity");
        return false;
    }
    if (pinned && !VerifyPinnedCertificate(peer, pin_algorithm, fingerprint, fingerprint_length)) {
        return false;
    }
    return true;
}

bool NetworkManager::IsFingerprintGiven(const char* fingerprint, int length) {
    if (fingerprint == nullptr) return false;
    return length == -1 ? fingerprint[0] != '\0' : length != 0;
}

bool NetworkManager::LoadClientCertificateFile(const char* path, const char* type,
                                               const char* password, SSLCertificate** certificate,
                                               SSLPrivateKey** key) {
    FileManager* files = application_ != nullptr ? application_->GetFileManager() : nullptr;
    if (files == nullptr) {
        SetError("Unable to load client certificate: No file manager");
        return false;
    }
    File* file = files->Open(FileManager::kLocationData, path, FileManager::kOpenRead);
    if (file == nullptr) {
        SetError(String("Unable to load client certificate: ") + files->Error());
        return false;
    }
    bool loaded = false;
    int64_t length = file->Length();
    const void* bytes = length > 0 && length <= INT32_MAX ? file->Map(0, length) : nullptr;
    if (length == 0) {
        loaded = LoadClientCertificate("", 0, type, password, certificate, key);
    } else if (bytes == nullptr) {
        String reason = length > INT32_MAX ? String("File too large") : file->Error();
        SetError(String("Unable to read from client certificate file: ") + reason);
    } else {
        loaded = LoadClientCertificate(static_cast<const char*>(bytes), static_cast<int>(length),
                                       type, password, certificate, key);
        file->Unmap();
    }
    delete file;
    return loaded;
}

bool NetworkManager::LoadClientCertificate(const char* buffer, int length, const char* type,
                                           const char* password, SSLCertificate** certificate,
                                           SSLPrivateKey** key) {
    SSLLibrary* ssl = ApplicationSSLLibrary(application_);
    if (ssl == nullptr) {
        SetError(kNoTLS);
        return false;
    }
    SSLStream* stream = ssl->NewMemoryBIO(buffer, length);
    if (stream == nullptr) {
        SetError(String("Unable to read from client certificate buffer: ") + ssl->ErrorText());
        return false;
    }
    char format = type != nullptr ? type[0] : '\0';
    if (format >= 'A' && format <= 'Z') format = static_cast<char>(format - 'A' + 'a');
    if (format != '\0' && format != 'p' && format != 'a') {
        ssl->FreeBIO(stream);
        SetError(String("Unsupported certificate type '") + type + "'");
        return false;
    }
    void* secret = const_cast<char*>(password);
    bool pem = format != 'a';
    // A TLS library that reads without failing a system call may leave its error queue empty,
    // and a host's ErrorText may then fall back on errno: what an earlier call (the
    // non-blocking connect) left there says nothing about these bytes.
    errno = 0;
    SSLCertificate* read_certificate =
        pem ? ssl->ReadPEMCertificate(stream, nullptr, PEMPasswordCallback, secret)
            : ssl->ReadDERCertificate(stream, nullptr);
    if (read_certificate == nullptr) {
        SetError(String("Error reading client certificate: ") + ssl->ErrorText());
        ssl->FreeBIO(stream);
        return false;
    }
    // A PEM key is looked for from the start too, so the order of the two in the bytes does
    // not matter; DER has no markers to search for, so its key follows the certificate.
    if (pem) ssl->BIOControl(stream, kSSLStreamReset, 0, nullptr);
    errno = 0;
    SSLPrivateKey* read_key =
        pem ? ssl->ReadPEMPrivateKey(stream, nullptr, PEMPasswordCallback, secret)
            : ssl->ReadDERPrivateKey(stream, nullptr);
    ssl->FreeBIO(stream);
    if (read_key == nullptr) {
        SetError(String("Error reading client key: ") + ssl->ErrorText());
        ssl->FreeCertificate(read_certificate);
        return false;
    }
    *certificate = read_certificate;
    *key = read_key;
    return true;
}

bool NetworkManager::VerifyHostName(SSLCertificate* certificate, const char* host, int flags) {
    if ((flags & kNetworkFlagVerifyServer) == 0 &&
        (NetworkSettingInteger(application_, CONFIG_SSL_FLAGS) & kSSLFlagSkipHostCheck) != 0) {
        return true;
    }
    SSLLibrary* ssl = ApplicationSSLLibrary(application_);
    if (certificate == nullptr || ssl == nullptr) return false;
    return ssl->CheckHost(certificate, host);
}

bool NetworkManager::VerifyIPAddress(SSLCertificate* certificate, const char* address, int flags) {
    // A server reached by number is checked like one reached by name, so that no setting
    // leaves it unchecked by default: the check is skipped only when CONFIG_SSL_FLAGS skips the
    // host check without asking for the address check.
    int ssl_flags = NetworkSettingInteger(application_, CONFIG_SSL_FLAGS);
    if ((flags & kNetworkFlagVerifyServer) == 0 && (ssl_flags & kSSLFlagSkipHostCheck) != 0 &&
        (ssl_flags & kSSLFlagCheckIPAddress) == 0) {
        return true;
    }
    SSLLibrary* ssl = ApplicationSSLLibrary(application_);
    if (certificate == nullptr || ssl == nullptr) return false;
    return ssl->CheckIPAddress(this, certificate, address);
}

bool NetworkManager::VerifyPinnedCertificate(SSLCertificate* certificate, const char* algorithm,
                                             const char* fingerprint, int fingerprint_length) {
    SSLLibrary* ssl = ApplicationSSLLibrary(application_);
    if (ssl == nullptr) {
        SetError(kNoTLS);
        return false;
    }
    if (fingerprint_length < -1) {
        SetError("Invalid certificate fingerprint");
        return false;
    }
    const SSLDigestMethod* method = algorithm != nullptr ? ssl->DigestByName(algorithm) : nullptr;
    if (method == nullptr) {
        SetError("Unsupported certificate pinning algorithm");
        return false;
    }
    unsigned char digest[kLongestDigest];
    unsigned length = 0;
    // A measured fingerprint is read no further than its NUL or one byte past the longest
    // digest, whichever comes first.
    size_t expected_length = fingerprint == nullptr     ? 0
                             : fingerprint_length == -1 ? strnlen(fingerprint, sizeof digest + 1)
                                                        : static_cast<size_t>(fingerprint_length);
    bool matches = certificate != nullptr && fingerprint != nullptr &&
                   ssl->Digest(certificate, method, digest, &length) != 0 &&
                   length <= sizeof digest && length == expected_length &&
                   memcmp(digest, fingerprint, length) == 0;
    if (!matches) SetError("Certificate does not match expected fingerprint");
    return matches;
}
