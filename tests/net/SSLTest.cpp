// TLS through the host's interface (a scripted one here): the server name, the checks of the
// server's identity and pinned digest, client certificates, the handshake's failures, and TLS
// reads and writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "FakeSSLLibrary.h"
#include "NetTestSupport.h"
#include "core/ZirkApplication.h"
#include "net/HTTPResponseStream.h"
#include "net/NetworkSettings.h"
#include "net/WinSockNetworkConnection.h"
#include "net/WinSockNetworkManager.h"
#include "tests/support/TempDir.h"

namespace {

const char kClientPEM[] =
    "-----BEGIN CERTIFICATE-----\nclient\n-----END CERTIFICATE-----\n"
    "-----BEGIN PRIVATE KEY-----\nclient-key\n-----END PRIVATE KEY-----\n";

// Answers the handshake, records its hello line, then runs |then|.
LoopbackPeer::Script Handshake(std::function<void(PeerSocket&, std::string&)> then = nullptr,
                               const std::string& answer = "OK\n") {
    return [then, answer](PeerSocket& socket, std::string& received) {
        received = socket.ReceiveUntil("\n");
        socket.Send(answer);
        if (then) {
            then(socket, received);
        } else {
            socket.ReceiveAll();
        }
    };
}

class SSLTest : public testing::Test {
   protected:
    void SetUp() override { application_.SetTLS(&tls_); }
    void TearDown() override { EXPECT_EQ(0, tls_.live) << "TLS objects left behind"; }

    std::unique_ptr<NetworkConnection> Open(LoopbackPeer& peer) {
        return std::unique_ptr<NetworkConnection>(
            manager_.ConnectDirect("127.0.0.1", peer.Port(), 5));
    }

    // ConnectSSL for |host| over a connection to a peer that completes the handshake.
    bool Secure(const char* host, int flags, const char* pin_algorithm = nullptr,
                const char* fingerprint = nullptr, const char* certificate = nullptr,
                const char* type = nullptr, int fingerprint_length = -1) {
        LoopbackPeer peer(Handshake());
        std::unique_ptr<NetworkConnection> connection = Open(peer);
        if (connection == nullptr) return false;
        return manager_.ConnectSSL(connection.get(), host, nullptr, certificate, type, nullptr,
                                   pin_algorithm, fingerprint, fingerprint_length, 5, flags);
    }

    FakeSSLLibrary tls_;
    NetTestApplication application_;
    WinSockNetworkManager manager_{&application_};
};

TEST_F(SSLTest, HTTPSRequestEndToEnd) {
    application_.configuration.integers[CONFIG_SSL_SNI] = 1;
    LoopbackPeer peer(Handshake([](PeerSocket& socket, std::string& received) {
        received += socket.ReceiveUntil("\r\n\r\n");
        socket.Send("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
        socket.ReceiveAll();
    }));
    std::string url = "https://localhost:" + std::to_string(peer.Port()) + "/page";
    NetworkConnection* connection =
        manager_.HTTPRequest("GET", url.c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                             nullptr, "sha256", "\x11\x22\x33\x44", -1, nullptr, 0, 1.1, 5, 1);
    ASSERT_NE(nullptr, connection) << Text(manager_.Error());
    HTTPResponseStream response(connection, 5);
    ASSERT_TRUE(response.ReadHeaders());
    char body[16];
    EXPECT_EQ(6, response.Read(body, sizeof body));
    EXPECT_EQ("secret", std::string(body, 6));
    EXPECT_EQ(0, response.Read(body, sizeof body));
    response.Close();
    EXPECT_EQ("HELLO localhost\nGET /page HTTP/1.1\r\nHost: localhost:" +
                  std::to_string(peer.Port()) + "\r\nConnection: close\r\n\r\n",
              peer.Join());
    EXPECT_EQ(std::vector<bool>{true}, tls_.verified);
}

TEST_F(SSLTest, ServerName) {
    struct Case {
        const char* host;
        int sni;
        unsigned version;
        std::string sent;
    } cases[] = {
        {"localhost", 1, 0x30000000, "localhost"}, {"localhost", 0, 0x30000000, "-"},
        {"localhost", 2, 0x10000000, "localhost"}, {"localhost", 2, 0x0090800f, "-"},
        {"127.0.0.1", 1, 0x30000000, "-"},
    };
    for (const Case& c : cases) {
        application_.configuration.integers[CONFIG_SSL_SNI] = c.sni;
        tls_.version = c.version;
        tls_.server_names.clear();
        EXPECT_TRUE(Secure(c.host, 0)) << Text(manager_.Error());
        EXPECT_EQ(std::vector<std::string>{c.sent}, tls_.server_names) << c.host << c.sni;
    }
}

TEST_F(SSLTest, EachSSLFlagBitChoosesOnlyItsOwnIdentityCheck) {
    // 0x2000 skips the host check, 0x4000 keeps the address check of numeric hosts under 0x2000,
    // flag 2 forces both; a numeric host is checked by default. The chain is verified in every
    // handshake whatever the bits say.
    struct Case {
        int ssl_flags;  // CONFIG_SSL_FLAGS
        int flags;
        const char* host;
        bool certificate_matches;
        bool connected;
    } cases[] = {
        {0, 0, "localhost", true, true},        {0, 0, "localhost", false, false},
        {0, 0, "127.0.0.1", false, false},      {0, 0, "127.0.0.1", true, true},
        {0x4000, 0, "127.0.0.1", false, false}, {0x4000, 0, "127.0.0.1", true, true},
        {0x4000, 0, "localhost", false, false}, {0x2000, 0, "localhost", false, true},
        {0x2000, 0, "127.0.0.1", false, true},  {0x6000, 0, "127.0.0.1", false, false},
        {0x6000, 0, "127.0.0.1", true, true},   {0x6000, 0, "localhost", false, true},
        {0x2000, 2, "localhost", false, false}, {0, 2, "127.0.0.1", false, false},
        {0x2000, 2, "127.0.0.1", true, true},
    };
    for (const Case& c : cases) {
        application_.configuration.integers[CONFIG_SSL_FLAGS] = c.ssl_flags;
        tls_.server = c.certificate_matches ? FakeCertificate{"localhost", "127.0.0.1", "d"}
                                            : FakeCertificate{"other.example", "10.0.0.1", "d"};
        tls_.verified.clear();
        manager_.SetError("none");
        EXPECT_EQ(c.connected, Secure(c.host, c.flags)) << c.ssl_flags << c.host;
        EXPECT_EQ(c.connected ? "none" : "Unable to verify server identity",
                  Text(manager_.Error()));
        EXPECT_EQ(std::vector<bool>{true}, tls_.verified) << c.ssl_flags << c.host;
    }
}

TEST_F(SSLTest, NoSSLFlagBitTrustsAnUntrustedChain) {
    tls_.chain_trusted = false;
    for (int ssl_flags : {0x2000, 0x4000, 0x6000}) {
        application_.configuration.integers[CONFIG_SSL_FLAGS] = ssl_flags;
        EXPECT_FALSE(Secure("localhost", 0)) << ssl_flags;
        EXPECT_EQ("Error establishing SSL connection: certificate verify failed",
                  Text(manager_.Error()));
    }
}

TEST_F(SSLTest, AnUntrustedChainFailsTheHandshake) {
    tls_.chain_trusted = false;
    EXPECT_FALSE(Secure("localhost", 0));
    EXPECT_EQ("Error establishing SSL connection: certificate verify failed",
              Text(manager_.Error()));
}

TEST_F(SSLTest, CertificatePinning) {
    struct Case {
        const char* algorithm;
        const char* fingerprint;
        bool connected;
        const char* error;
    } cases[] = {
        {"sha256", "\x11\x22\x33\x44", true, "none"},
        {"sha256", "\x11\x22\x33\x45", false, "Certificate does not match expected fingerprint"},
        {"sha256", "\x11\x22\x33", false, "Certificate does not match expected fingerprint"},
        {"sha256", "11223344", false, "Certificate does not match expected fingerprint"},
        {"md17", "\x11\x22\x33\x44", false, "Unsupported certificate pinning algorithm"},
        {"sha256", nullptr, false,
         "Certificate pinning requires both an algorithm and a fingerprint"},
        {nullptr, "\x11\x22\x33\x44", false,
         "Certificate pinning requires both an algorithm and a fingerprint"},
    };
    for (const Case& c : cases) {
        manager_.SetError("none");
        EXPECT_EQ(c.connected, Secure("localhost", 0, c.algorithm, c.fingerprint));
        EXPECT_EQ(c.error, Text(manager_.Error())) << (c.algorithm ? c.algorithm : "(null)");
    }
}

TEST_F(SSLTest, AFingerprintHoldingZeroBytesMatchesItsWholeDigest) {
    struct Case {
        std::string digest;
        std::string fingerprint;  // all of its bytes, passed with their count
        bool connected;
    } cases[] = {
        {std::string("\x00\x11\x22\x33", 4), std::string("\x00\x11\x22\x33", 4), true},
        {std::string("\x11\x00\x22\x33", 4), std::string("\x11\x00\x22\x33", 4), true},
        {std::string("\x11\x22\x33\x00", 4), std::string("\x11\x22\x33\x00", 4), true},
        {std::string("\x11\x00\x22\x33", 4), std::string("\x11\x00\x22\x34", 4), false},
        {std::string("\x11\x00\x22\x33", 4), std::string("\x11", 1), false},
        {std::string("\x11\x00\x22\x33", 4), std::string("\x11\x00", 2), false},
        {std::string("\x11\x22\x33", 3), std::string("\x11\x22\x33\x44", 4), false},
    };
    for (const Case& c : cases) {
        tls_.server.digest = c.digest;
        manager_.SetError("none");
        // A heap block of exactly the fingerprint's bytes: a read past them is an error the
        // sanitizer reports.
        std::unique_ptr<char[]> bytes(new char[c.fingerprint.size()]);
        memcpy(bytes.get(), c.fingerprint.data(), c.fingerprint.size());
        EXPECT_EQ(c.connected, Secure("localhost", 0, "sha256", bytes.get(), nullptr, nullptr,
                                      static_cast<int>(c.fingerprint.size())))
            << testing::PrintToString(c.fingerprint);
        EXPECT_EQ(c.connected ? "none" : "Certificate does not match expected fingerprint",
                  Text(manager_.Error()));
    }
}

TEST_F(SSLTest, AFingerprintEndingAtItsNulIsReadNoFurther) {
    struct Case {
        std::string digest;
        std::string fingerprint;  // the text before the terminator
        int length;
        const char* error;  // null: the pin holds
    } cases[] = {
        {std::string("\x11\x22\x33\x44", 4), "\x11\x22\x33\x44", -1, nullptr},
        // The text ends where the digest has its zero byte: nothing after it is looked at.
        {std::string("\x00\x11\x22\x33", 4), "", -1,
         "Certificate does not match expected fingerprint"},
        {std::string("\x11\x00\x22\x33", 4), "\x11", -1,
         "Certificate does not match expected fingerprint"},
        {std::string("\x11\x22\x33\x44", 4), "\x11\x22\x33\x44", -2,
         "Invalid certificate fingerprint"},
    };
    for (const Case& c : cases) {
        tls_.server.digest = c.digest;
        manager_.SetError("none");
        std::unique_ptr<char[]> text(new char[c.fingerprint.size() + 1]);
        memcpy(text.get(), c.fingerprint.c_str(), c.fingerprint.size() + 1);
        EXPECT_EQ(c.error == nullptr,
                  Secure("localhost", 0, "sha256", text.get(), nullptr, nullptr, c.length))
            << testing::PrintToString(c.fingerprint);
        EXPECT_EQ(c.error != nullptr ? c.error : "none", Text(manager_.Error()));
    }
}

TEST_F(SSLTest, LoadingClientCertificates) {
    const std::string key_first =
        "-----BEGIN PRIVATE KEY-----\nk\n-----BEGIN CERTIFICATE-----\nc\n";
    const std::string encrypted =
        "-----BEGIN CERTIFICATE-----\nc\n-----BEGIN ENCRYPTED PRIVATE KEY-----\npw\nk\n";
    struct Case {
        std::string bytes;
        const char* type;
        const char* password;
        std::string result;  // the certificate's name, or the error
    } cases[] = {
        {kClientPEM, "PEM", nullptr, "client"},
        {kClientPEM, "", nullptr, "client"},
        {kClientPEM, "pem", nullptr, "client"},
        {key_first, "PEM", nullptr, "c"},
        {"DER:binary;KEY:binary;", "asn1", nullptr, "binary"},
        {"DER:binary;KEY:binary;", "ASN1", nullptr, "binary"},
        // DER has no markers: the key comes after the certificate.
        {"KEY:k;DER:c;", "asn1", nullptr, "Error reading client certificate: no certificate"},
        {"DER:c;", "asn1", nullptr, "Error reading client key: no key"},
        {encrypted, "PEM", "pw", "c"},
        {encrypted, "PEM", "wrong", "Error reading client key: bad decrypt"},
        {encrypted, "PEM", nullptr, "Error reading client key: bad decrypt"},
        {kClientPEM, "der", nullptr, "Unsupported certificate type 'der'"},
        {"-----BEGIN CERTIFICATE-----\nc\n", "PEM", nullptr, "Error reading client key: no key"},
        {"nothing", "PEM", nullptr, "Error reading client certificate: no certificate"},
    };
    for (const Case& c : cases) {
        SSLCertificate* certificate = nullptr;
        SSLPrivateKey* key = nullptr;
        bool loaded =
            manager_.LoadClientCertificate(c.bytes.data(), static_cast<int>(c.bytes.size()), c.type,
                                           c.password, &certificate, &key);
        if (loaded) {
            EXPECT_EQ(c.result, reinterpret_cast<FakeCertificate*>(certificate)->name);
            tls_.FreeCertificate(certificate);
            tls_.FreePrivateKey(key);
        } else {
            EXPECT_EQ(c.result, Text(manager_.Error())) << c.bytes;
        }
        EXPECT_EQ(0, tls_.live) << c.bytes;
    }
}

TEST_F(SSLTest, ClientCertificateFromTheDataDirectory) {
    TempDir directory;
    directory.Write("client.pem", kClientPEM);
    ASSERT_TRUE(application_.SetDataDirectory(directory.Path()));
    SSLCertificate* certificate = nullptr;
    SSLPrivateKey* key = nullptr;
    ASSERT_TRUE(
        manager_.LoadClientCertificateFile("client.pem", "PEM", nullptr, &certificate, &key))
        << Text(manager_.Error());
    EXPECT_EQ("client", reinterpret_cast<FakeCertificate*>(certificate)->name);
    tls_.FreeCertificate(certificate);
    tls_.FreePrivateKey(key);

    EXPECT_FALSE(
        manager_.LoadClientCertificateFile("missing.pem", "PEM", nullptr, &certificate, &key));
    EXPECT_EQ(0, Text(manager_.Error()).rfind("Unable to load client certificate: ", 0))
        << Text(manager_.Error());

    // Given a file and a buffer, the buffer's pair is used and the file's is released.
    LoopbackPeer peer(Handshake());
    std::unique_ptr<NetworkConnection> connection = Open(peer);
    directory.Write("client.der", "DER:file;KEY:file;");
    ASSERT_TRUE(manager_.ConnectSSL(connection.get(), "localhost", "client.der",
                                    "DER:buffer;KEY:buffer;", "asn1", nullptr, nullptr, nullptr, -1,
                                    5, 0))
        << Text(manager_.Error());
    EXPECT_EQ(std::vector<std::string>{"buffer"}, tls_.client_certificates);
}

TEST_F(SSLTest, TheHandshakeUsesTheClientCertificateOnlyWithItsKey) {
    EXPECT_TRUE(Secure("localhost", 0, nullptr, nullptr, kClientPEM, "PEM"));
    EXPECT_TRUE(Secure("localhost", 0, nullptr, nullptr, kClientPEM, nullptr));

    LoopbackPeer peer(Handshake());
    std::unique_ptr<NetworkConnection> connection = Open(peer);
    SSLCertificate* certificate = tls_.GetPeerCertificate(nullptr);
    EXPECT_TRUE(connection->StartSSL(nullptr, certificate, nullptr, 5, 0));
    EXPECT_EQ((std::vector<std::string>{"client", "-", "-"}), tls_.client_certificates);
}

TEST_F(SSLTest, HandshakeFailures) {
    struct Case {
        std::string answer;  // empty: the peer closes at once
        bool fail_new_ssl;
        bool fail_use_certificate;
        std::string error;
    } cases[] = {
        {"NO\n", false, false, "Error establishing SSL connection: handshake refused"},
        {"", false, false, "Error establishing SSL connection: handshake cut"},
        {"OK\n", true, false, "Error allocating SSL handle: fake TLS error"},
        {"OK\n", false, true, "Error assigning client certificate: fake TLS error"},
    };
    for (const Case& c : cases) {
        tls_.fail_new_ssl = c.fail_new_ssl;
        tls_.fail_use_certificate = c.fail_use_certificate;
        tls_.error_text = "fake TLS error";
        LoopbackPeer peer([&c](PeerSocket& socket, std::string&) {
            if (c.answer.empty()) return;
            socket.ReceiveUntil("\n");
            socket.Send(c.answer);
            socket.ReceiveAll();
        });
        std::unique_ptr<NetworkConnection> connection = Open(peer);
        EXPECT_FALSE(manager_.ConnectSSL(connection.get(), "localhost", nullptr, kClientPEM, "PEM",
                                         nullptr, nullptr, nullptr, -1, 5, 0));
        EXPECT_EQ(c.error, Text(manager_.Error()));
    }
}

TEST_F(SSLTest, HandshakeTimeOut) {
    LoopbackPeer peer([](PeerSocket& socket, std::string&) { socket.ReceiveAll(); });
    std::unique_ptr<NetworkConnection> connection = Open(peer);
    EXPECT_FALSE(manager_.ConnectSSL(connection.get(), "localhost", nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, -1, 1, 0));
    EXPECT_EQ("Error establishing SSL connection: Connection timed out", Text(manager_.Error()));
}

TEST_F(SSLTest, WithoutATLSContext) {
    struct Case {
        std::string host_text;
        std::string error;
    } cases[] = {{"no context for you", "no context for you"},
                 {"", "Unable to create SSL context"}};
    application_.context_fails = true;
    for (const Case& c : cases) {
        application_.context_error = c.host_text;
        EXPECT_FALSE(Secure("localhost", 0));
        EXPECT_EQ(c.error, Text(manager_.Error()));
    }
}

TEST_F(SSLTest, StartSSLNeedsASocketAndReleasesWhatItWasGiven) {
    WinSockNetworkConnection* unconnected = new WinSockNetworkConnection(&application_);
    std::unique_ptr<NetworkConnection> connection(unconnected);
    SSLCertificate* certificate = tls_.GetPeerCertificate(nullptr);
    EXPECT_FALSE(connection->StartSSL(nullptr, certificate, nullptr, 5, 0));
    EXPECT_EQ("TCP connection not established", Text(connection->Error()));
    EXPECT_EQ(nullptr, connection->PeerCertificate());
}

TEST_F(SSLTest, BytesReadAheadOfTheHandshakeStopIt) {
    // A line read takes what follows it into the connection's buffer; those bytes belong to
    // the handshake, which the TLS layer would start without them.
    LoopbackPeer peer([](PeerSocket& socket, std::string&) { socket.Send("line\nhandshake"); });
    std::unique_ptr<NetworkConnection> connection = Open(peer);
    ASSERT_NE(nullptr, connection);
    String line;
    ASSERT_EQ(5, connection->ReadLine(line, 5, 512));
    SSLCertificate* certificate = tls_.GetPeerCertificate(nullptr);
    EXPECT_FALSE(connection->StartSSL(nullptr, certificate, nullptr, 5, 0));
    EXPECT_EQ("Error establishing SSL connection: Data received before the handshake",
              Text(connection->Error()));
    EXPECT_EQ(nullptr, connection->PeerCertificate());
}

TEST_F(SSLTest, ReadsAndWritesGoThroughTLS) {
    LoopbackPeer peer(Handshake([](PeerSocket& socket, std::string& received) {
        received = socket.Receive(5);
        socket.Send("line one\nab");
    }));
    std::unique_ptr<NetworkConnection> connection = Open(peer);
    ASSERT_TRUE(manager_.ConnectSSL(connection.get(), "localhost", nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, -1, 5, 0));
    EXPECT_EQ(5, connection->Write("hello", 5, 5));
    String line;
    EXPECT_EQ(9, connection->ReadLine(line, 5, 512));
    EXPECT_EQ("line one\n", Text(line));
    // The peer closes after two more bytes and no newline.
    EXPECT_EQ(-1, connection->ReadLine(line, 5, 512));
    EXPECT_EQ("ab", Text(line));
    EXPECT_EQ("SSL Read Error: The remote server closed the connection", Text(connection->Error()));
    EXPECT_EQ("hello", peer.Join());
    EXPECT_EQ("localhost", reinterpret_cast<FakeCertificate*>(connection->PeerCertificate())->name);
}

TEST_F(SSLTest, OnlyACleanTLSCloseEndsTheData) {
    struct Case {
        bool clean;
        int result;
        const char* error;
    } cases[] = {
        {true, 0, "SSL Read Error: The remote server closed the connection"},
        {false, -1, "SSL Read Error: fake TLS error"},
    };
    for (const Case& c : cases) {
        tls_.clean_close = c.clean;
        LoopbackPeer peer(Handshake([](PeerSocket& socket, std::string&) { socket.Send("abc"); }));
        std::unique_ptr<NetworkConnection> connection = Open(peer);
        ASSERT_TRUE(manager_.ConnectSSL(connection.get(), "localhost", nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, -1, 5, 0));
        char buffer[8];
        EXPECT_EQ(3, connection->Read(buffer, sizeof buffer, 5));
        tls_.error_text = "fake TLS error";
        EXPECT_EQ(c.result, connection->Read(buffer, sizeof buffer, 5));
        EXPECT_EQ(c.error, Text(connection->Error()));
    }
}

TEST_F(SSLTest, AFailedWriteIsNegative) {
    LoopbackPeer peer(Handshake([](PeerSocket& socket, std::string&) { socket.Close(); }));
    std::unique_ptr<NetworkConnection> connection = Open(peer);
    ASSERT_TRUE(manager_.ConnectSSL(connection.get(), "localhost", nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, -1, 5, 0));
    peer.Join();
    tls_.error_text = "fake TLS error";
    std::string data(1 << 20, 'x');
    int result = 0;
    for (int i = 0; i < 50 && result >= 0; i++) {
        result = connection->Write(data.data(), static_cast<int>(data.size()), 5);
    }
    EXPECT_EQ(-1, result);
    EXPECT_EQ("SSL Write Error: fake TLS error", Text(connection->Error()));
}

TEST_F(SSLTest, ReadTimeOut) {
    LoopbackPeer peer(Handshake());
    std::unique_ptr<NetworkConnection> connection = Open(peer);
    ASSERT_TRUE(manager_.ConnectSSL(connection.get(), "localhost", nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, -1, 5, 0));
    char buffer[8];
    EXPECT_EQ(-1, connection->Read(buffer, sizeof buffer, 1));
    EXPECT_EQ("SSL Read Timeout", Text(connection->Error()));
}

}  // namespace
