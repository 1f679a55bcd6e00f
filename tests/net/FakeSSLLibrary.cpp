#include "FakeSSLLibrary.h"

#include <cstring>

#include "platform/Sockets.h"

namespace {

struct FakeHandle {
    int socket = -1;
    bool verify = false;
    std::string server_name = "-";
    bool hello_sent = false;
    std::string reply;
    std::string certificate = "-";
    bool key = false;
    int last_error = 0;
};

struct FakeKey {
    std::string name;
};

struct FakeStream {
    std::string bytes;
    size_t position = 0;
};

int g_sha256 = 0;

FakeHandle* Handle(SSLHandle* ssl) { return reinterpret_cast<FakeHandle*>(ssl); }
FakeCertificate* Certificate(SSLCertificate* certificate) {
    return reinterpret_cast<FakeCertificate*>(certificate);
}
FakeStream* Stream(SSLStream* stream) { return reinterpret_cast<FakeStream*>(stream); }

// The line after |marker| from the stream's position on; advances past it.
bool NextLine(FakeStream* stream, const std::string& marker, std::string* line) {
    size_t found = stream->bytes.find(marker, stream->position);
    if (found == std::string::npos) return false;
    size_t start = found + marker.size();
    size_t end = stream->bytes.find('\n', start);
    if (end == std::string::npos) return false;
    *line = stream->bytes.substr(start, end - start);
    stream->position = end + 1;
    return true;
}

// A DER record "<tag><name>;" right where the stream stands; advances past it.
bool NextDER(FakeStream* stream, const std::string& tag, std::string* name) {
    if (stream->bytes.compare(stream->position, tag.size(), tag) != 0) return false;
    size_t start = stream->position + tag.size();
    size_t end = stream->bytes.find(';', start);
    if (end == std::string::npos) return false;
    *name = stream->bytes.substr(start, end - start);
    stream->position = end + 1;
    return true;
}

}  // namespace

bool FakeSSLLibrary::CheckHost(SSLCertificate* certificate, const char* host) {
    return Certificate(certificate)->name == host;
}

bool FakeSSLLibrary::CheckIPAddress(NetworkManager*, SSLCertificate* certificate,
                                    const char* address) {
    return Certificate(certificate)->address == address;
}

SSLCertificate* FakeSSLLibrary::GetPeerCertificate(SSLHandle*) {
    live++;
    return reinterpret_cast<SSLCertificate*>(new FakeCertificate(server));
}

SSLHandle* FakeSSLLibrary::NewSSL(SSLContext* context) {
    if (fail_new_ssl || context == nullptr) return nullptr;
    live++;
    return reinterpret_cast<SSLHandle*>(new FakeHandle);
}

void FakeSSLLibrary::SetSocket(SSLHandle* ssl, int socket) { Handle(ssl)->socket = socket; }

void FakeSSLLibrary::SetVerifyPeer(SSLHandle* ssl, int mode, void*) {
    Handle(ssl)->verify = mode == 1;
}

int FakeSSLLibrary::Connect(SSLHandle* ssl) {
    FakeHandle* handle = Handle(ssl);
    if (!handle->hello_sent) {
        std::string hello = "HELLO " + handle->server_name + "\n";
        if (platform::Send(handle->socket, hello.data(), static_cast<int>(hello.size())) !=
            static_cast<int>(hello.size())) {
            handle->last_error = kSSLErrorSyscall;
            return -1;
        }
        handle->hello_sent = true;
        server_names.push_back(handle->server_name);
        verified.push_back(handle->verify);
        client_certificates.push_back(handle->key ? handle->certificate : "-");
    }
    while (handle->reply.size() < 3) {
        char byte;
        int count = platform::Receive(handle->socket, &byte, 1, false);
        if (count < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
            handle->last_error = kSSLErrorWantRead;
            return -1;
        }
        if (count <= 0) {
            error_text = "handshake cut";
            handle->last_error = kSSLErrorSyscall;
            return -1;
        }
        handle->reply += byte;
    }
    if (handle->reply != "OK\n" || (handle->verify && !chain_trusted)) {
        error_text = handle->reply != "OK\n" ? "handshake refused" : "certificate verify failed";
        handle->last_error = kSSLErrorSSL;
        return -1;
    }
    return 1;
}

int FakeSSLLibrary::Read(SSLHandle* ssl, void* buffer, int size) {
    FakeHandle* handle = Handle(ssl);
    int count = platform::Receive(handle->socket, buffer, size, false);
    if (count > 0) return count;
    if (count < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
        handle->last_error = kSSLErrorWantRead;
    } else if (count == 0) {
        handle->last_error = clean_close ? kSSLErrorZeroReturn : kSSLErrorSyscall;
    } else {
        handle->last_error = kSSLErrorSyscall;
    }
    return count < 0 ? -1 : 0;
}

int FakeSSLLibrary::Write(SSLHandle* ssl, const void* data, int size) {
    FakeHandle* handle = Handle(ssl);
    int count = platform::Send(handle->socket, data, size);
    if (count > 0) return count;
    handle->last_error =
        count < 0 && WSAGetLastError() == WSAEWOULDBLOCK ? kSSLErrorWantWrite : kSSLErrorSyscall;
    return -1;
}

int FakeSSLLibrary::GetError(SSLHandle* ssl, int) { return Handle(ssl)->last_error; }

long FakeSSLLibrary::Control(SSLHandle* ssl, int command, long value, void* argument) {
    if (command != kSSLControlServerName || value != kSSLServerNameType) return 0;
    Handle(ssl)->server_name = static_cast<const char*>(argument);
    return 1;
}

void FakeSSLLibrary::FreeSSL(SSLHandle* ssl) {
    live--;
    delete Handle(ssl);
}

int FakeSSLLibrary::UseCertificate(SSLHandle* ssl, SSLCertificate* certificate) {
    if (fail_use_certificate) return 0;
    Handle(ssl)->certificate = Certificate(certificate)->name;
    return 1;
}

int FakeSSLLibrary::UsePrivateKey(SSLHandle* ssl, SSLPrivateKey*) {
    Handle(ssl)->key = true;
    return 1;
}

SSLStream* FakeSSLLibrary::NewMemoryBIO(const void* buffer, int length) {
    live++;
    FakeStream* stream = new FakeStream;
    stream->bytes.assign(static_cast<const char*>(buffer), length);
    return reinterpret_cast<SSLStream*>(stream);
}

long FakeSSLLibrary::BIOControl(SSLStream* stream, int command, long, void*) {
    if (command == kSSLStreamReset) Stream(stream)->position = 0;
    return 1;
}

void FakeSSLLibrary::FreeBIO(SSLStream* stream) {
    live--;
    delete Stream(stream);
}

SSLCertificate* FakeSSLLibrary::ReadPEMCertificate(SSLStream* stream, SSLCertificate**,
                                                   SSLPasswordCallback, void*) {
    std::string name;
    if (!NextLine(Stream(stream), "-----BEGIN CERTIFICATE-----\n", &name)) {
        error_text = "no certificate";
        return nullptr;
    }
    live++;
    return reinterpret_cast<SSLCertificate*>(new FakeCertificate{name, "", ""});
}

SSLPrivateKey* FakeSSLLibrary::ReadPEMPrivateKey(SSLStream* stream, SSLPrivateKey**,
                                                 SSLPasswordCallback callback, void* password) {
    FakeStream* fake = Stream(stream);
    std::string name;
    size_t plain = fake->bytes.find("-----BEGIN PRIVATE KEY-----\n", fake->position);
    size_t encrypted = fake->bytes.find("-----BEGIN ENCRYPTED PRIVATE KEY-----\n", fake->position);
    if (encrypted < plain) {
        std::string wanted;
        NextLine(fake, "-----BEGIN ENCRYPTED PRIVATE KEY-----\n", &wanted);
        char given[64];
        int length = callback(given, sizeof given, 0, password);
        if (std::string(given, length) != wanted || !NextLine(fake, "", &name)) {
            error_text = "bad decrypt";
            return nullptr;
        }
    } else if (!NextLine(fake, "-----BEGIN PRIVATE KEY-----\n", &name)) {
        error_text = "no key";
        return nullptr;
    }
    live++;
    return reinterpret_cast<SSLPrivateKey*>(new FakeKey{name});
}

SSLCertificate* FakeSSLLibrary::ReadDERCertificate(SSLStream* stream, SSLCertificate**) {
    std::string name;
    if (!NextDER(Stream(stream), "DER:", &name)) {
        error_text = "no certificate";
        return nullptr;
    }
    live++;
    return reinterpret_cast<SSLCertificate*>(new FakeCertificate{name, "", ""});
}

SSLPrivateKey* FakeSSLLibrary::ReadDERPrivateKey(SSLStream* stream, SSLPrivateKey**) {
    std::string name;
    if (!NextDER(Stream(stream), "KEY:", &name)) {
        error_text = "no key";
        return nullptr;
    }
    live++;
    return reinterpret_cast<SSLPrivateKey*>(new FakeKey{name});
}

int FakeSSLLibrary::Digest(SSLCertificate* certificate, const SSLDigestMethod*,
                           unsigned char* buffer, unsigned* length) {
    const std::string& digest = Certificate(certificate)->digest;
    memcpy(buffer, digest.data(), digest.size());
    *length = static_cast<unsigned>(digest.size());
    return 1;
}

void FakeSSLLibrary::FreeCertificate(SSLCertificate* certificate) {
    live--;
    delete Certificate(certificate);
}

void FakeSSLLibrary::FreePrivateKey(SSLPrivateKey* key) {
    live--;
    delete reinterpret_cast<FakeKey*>(key);
}

const SSLDigestMethod* FakeSSLLibrary::DigestByName(const char* name) {
    return strcmp(name, "sha256") == 0 ? reinterpret_cast<const SSLDigestMethod*>(&g_sha256)
                                       : nullptr;
}
