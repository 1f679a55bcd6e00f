// Connecting through SOCKS4 and SOCKS5 proxies: the exact request bytes, the replies a proxy
// may give, and the texts of every failure, against a scripted proxy on a loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "NetTestSupport.h"
#include "net/HTTPResponseStream.h"
#include "net/NetworkSettings.h"
#include "net/WinSockNetworkManager.h"

namespace {

// The SOCKS4 reply the proxy sends to grant a request: a zero version byte, then 0x5A. The failure
// cases below show that any other status byte, such as 0x5B (91), is refused.
const std::string kGranted4 = Bytes({0, 0x5A, 0, 0, 0, 0, 0, 0});
// The SOCKS5 method-selection reply that picks method 0, so no login step follows.
const std::string kNoAuthentication = Bytes({5, 0});
// A complete 10-byte SOCKS5 success reply. It carries an IPv4 bound address (type 1) and port 8080
// (0x1F90), so the tunnel starts right after these bytes.
const std::string kConnected5 = Bytes({5, 0, 0, 1, 10, 0, 0, 1, 0x1F, 0x90});

class SOCKSTest : public testing::Test {
   protected:
    // Each call writes all five proxy settings. A test that loops over cases therefore replaces
    // the previous case's user and password rather than leaving them behind.
    void UseProxy(const LoopbackPeer& proxy, int version, const std::string& user = "",
                  const std::string& password = "") {
        application_.configuration.texts[CONFIG_PROXY_HOST] = "127.0.0.1";
        application_.configuration.integers[CONFIG_PROXY_PORT] = proxy.Port();
        application_.configuration.integers[CONFIG_PROXY_SOCKS_VERSION] = version;
        application_.configuration.texts[CONFIG_PROXY_USERNAME] = user;
        application_.configuration.texts[CONFIG_PROXY_PASSWORD] = password;
    }

    // Connects to host:port through the proxy; the tunnel, or null with the manager's error.
    std::unique_ptr<NetworkConnection> Tunnel(const char* host, int port) {
        // The unique_ptr takes ownership of whatever Connect returns. A failed connect gives null,
        // and the reason can then be read from manager_.Error().
        return std::unique_ptr<NetworkConnection>(manager_.Connect(host, port, 5));
    }

    NetTestApplication application_;
    // Declared after application_ because members are built in declaration order, and the manager
    // is handed a pointer to the application.
    WinSockNetworkManager manager_{&application_};
};

TEST_F(SOCKSTest, WithoutAProxyHostTheTargetIsReachedDirectly) {
    // What the script stores in received is what Join returns, as the assertions below compare the
    // two.
    LoopbackPeer target(
        [](PeerSocket& socket, std::string& received) { received = socket.Receive(5); });
    // Version 6 is refused as soon as a proxy is used (see RefusalsBeforeAnySOCKSByteIsSent). A
    // successful connect here therefore shows that the proxy path was skipped.
    application_.configuration.integers[CONFIG_PROXY_SOCKS_VERSION] = 6;
    std::unique_ptr<NetworkConnection> connection = Tunnel("127.0.0.1", target.Port());
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(5, connection->Write("plain", 5, 5));
    EXPECT_EQ("plain", target.Join());
}

TEST_F(SOCKSTest, SOCKS4RequestAndTunnel) {
    LoopbackPeer proxy([](PeerSocket& socket, std::string& received) {
        // 12 bytes: the 8-byte fixed request, the user id "bob", and its terminating zero. The 4
        // bytes read after the grant are the tunnelled "ping".
        received = socket.Receive(12);
        socket.Send(kGranted4);
        received += socket.Receive(4);
    });
    UseProxy(proxy, 4, "bob");
    std::unique_ptr<NetworkConnection> connection = Tunnel("127.0.0.1", 8080);
    ASSERT_NE(nullptr, connection) << Text(manager_.Error());
    EXPECT_EQ(4, connection->Write("ping", 4, 5));
    // Version 4 and command 1 come first, then port 8080 as 0x1F, 0x90 (high byte first), then the
    // IPv4 address, the user id and a zero.
    EXPECT_EQ(Bytes({4, 1, 0x1F, 0x90, 127, 0, 0, 1}) + "bob" + Bytes({0}) + "ping", proxy.Join());
}

TEST_F(SOCKSTest, SOCKS4WithAnEmptyUserIdEndsWithOneZero) {
    LoopbackPeer proxy([](PeerSocket& socket, std::string& received) {
        // 9 bytes: the fixed 8-byte request plus the lone zero that ends an empty user id.
        received = socket.Receive(9);
        socket.Send(kGranted4);
    });
    UseProxy(proxy, 4);
    EXPECT_NE(nullptr, Tunnel("localhost", 80));
    EXPECT_EQ(Bytes({4, 1, 0, 80, 127, 0, 0, 1, 0}), proxy.Join());
}

// Cases, in order: a refusal status shown with its decimal code (0x5B is 91); a reply whose
// version byte is not zero; a reply cut off after 3 bytes; and a name that cannot be resolved.
TEST_F(SOCKSTest, SOCKS4Failures) {
    struct Case {
        std::string reply;
        const char* host;
        std::string error;
    } cases[] = {
        {Bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}), "127.0.0.1", "SOCKS4: Failed to connect to host (91)"},
        {Bytes({4, 0x5A, 0, 0, 0, 0, 0, 0}), "127.0.0.1", "SOCKS4: Unexpected version"},
        {Bytes({0, 0x5A, 0}), "127.0.0.1",
         "SOCKS4: Connect read error: Read Error: Connection closed by remote host"},
        {"", "no-such-host.invalid", "SOCKS4: Error looking up 'no-such-host.invalid'"},
    };
    for (const Case& c : cases) {
        LoopbackPeer proxy([&c](PeerSocket& socket, std::string&) {
            // In the lookup case the client fails before it sends anything, so the script just
            // returns and the connection closes.
            if (c.reply.empty()) return;
            socket.Receive(9);
            socket.Send(c.reply);
        });
        UseProxy(proxy, 4);
        EXPECT_EQ(nullptr, Tunnel(c.host, 80));
        EXPECT_EQ(c.error, Text(manager_.Error()));
    }
}

TEST_F(SOCKSTest, SOCKS5WithoutAuthenticationSendsTheHostName) {
    LoopbackPeer proxy([](PeerSocket& socket, std::string& received) {
        // 3 bytes: version 5, one method, method 0. No user is configured, so only
        // no-authentication is offered. The next 16 bytes are 5 header bytes, the 9-byte name and
        // 2 port bytes.
        received = socket.Receive(3);
        socket.Send(kNoAuthentication);
        received += socket.Receive(16);
        socket.Send(kConnected5);
    });
    UseProxy(proxy, 5);
    EXPECT_NE(nullptr, Tunnel("localhost", 80)) << Text(manager_.Error());
    // Address type 3 sends the host name with a one-byte length (9 for "localhost") instead of
    // resolving it.
    EXPECT_EQ(Bytes({5, 1, 0}) + Bytes({5, 1, 0, 3, 9}) + "localhost" + Bytes({0, 80}),
              proxy.Join());
}

TEST_F(SOCKSTest, SOCKS5WithUserNameAndPassword) {
    LoopbackPeer proxy([](PeerSocket& socket, std::string& received) {
        // With a user and password the greeting offers two methods, 0 and 2. The login is 5 bytes:
        // 1, 1, 'u', 1, 'p'. The connect request is 10 bytes for an IPv4 address.
        received = socket.Receive(4);
        socket.Send(Bytes({5, 2}));
        received += socket.Receive(5);
        socket.Send(Bytes({1, 0}));
        received += socket.Receive(10);
        // An IPv6 bound address, and the reply in two pieces.
        socket.Send(Bytes({5, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}));
        // An address of type 4 needs 16 address bytes and 2 port bytes. Sending 11 bytes, pausing,
        // then sending 11 more makes the client assemble the 22-byte reply from separate reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        socket.Send(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 80}));
        received += socket.Receive(3);
    });
    UseProxy(proxy, 5, "u", "p");
    std::unique_ptr<NetworkConnection> connection = Tunnel("127.0.0.1", 8080);
    ASSERT_NE(nullptr, connection) << Text(manager_.Error());
    EXPECT_EQ(3, connection->Write("end", 3, 5));
    EXPECT_EQ(Bytes({5, 2, 0, 2}) + Bytes({1, 1, 'u', 1, 'p'}) +
                  Bytes({5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}) + "end",
              proxy.Join());
}

TEST_F(SOCKSTest, SOCKS5ReplyWithABoundHostName) {
    // RFC 1928 lets the proxy name its bound address; the name is read past, whatever its
    // length, and the tunnel starts right after the port.
    for (const std::string& name :
         {std::string("proxy.example"), std::string(), std::string(255, 'n')}) {
        LoopbackPeer proxy([&name](PeerSocket& socket, std::string& received) {
            socket.Receive(3);
            socket.Send(kNoAuthentication);
            socket.Receive(10);
            // "tunnel" arrives in the same send as the reply. Reading it back intact proves the
            // client consumed exactly the name and the port, and nothing more.
            socket.Send(Bytes({5, 0, 0, 3, static_cast<int>(name.size())}) + name +
                        Bytes({0x1F, 0x90}) + "tunnel");
            received = socket.Receive(4);
        });
        UseProxy(proxy, 5);
        std::unique_ptr<NetworkConnection> connection = Tunnel("127.0.0.1", 80);
        ASSERT_NE(nullptr, connection) << Text(manager_.Error());
        char buffer[6];
        ASSERT_EQ(6, connection->Read(buffer, sizeof buffer, 5));
        EXPECT_EQ("tunnel", std::string(buffer, 6));
        EXPECT_EQ(4, connection->Write("back", 4, 5));
        EXPECT_EQ("back", proxy.Join());
    }
}

TEST_F(SOCKSTest, ABoundHostNameServesCurlAndTheClientAlike) {
    // A proxy that names its bound address, then answers the tunnelled request itself.
    auto proxy_script = [](PeerSocket& socket, std::string&) {
        std::string greeting = socket.Receive(2);
        if (greeting.size() < 2) return;
        // greeting[1] is the number of methods the client offers. curl and this client may offer
        // different ones, so the script reads whatever count is announced.
        socket.Receive(static_cast<unsigned char>(greeting[1]));
        socket.Send(kNoAuthentication);
        std::string head = socket.Receive(4);
        if (head.size() < 4) return;
        // The request's address type decides how many address bytes follow: 1 gives 4, 4 gives 16,
        // and 3 gives a length byte that is read first. The 2 port bytes come after in every case.
        int address = head[3] == 1 ? 4 : head[3] == 4 ? 16 : 0;
        if (head[3] == 3) address = static_cast<unsigned char>(socket.Receive(1)[0]);
        socket.Receive(address + 2);
        socket.Send(Bytes({5, 0, 0, 3, 13}) + "proxy.example" + Bytes({0x1F, 0x90}));
        // The proxy answers the HTTP request itself, so nothing at port 80 is ever contacted.
        socket.ReceiveUntil("\r\n\r\n");
        socket.Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    };
    LoopbackPeer for_curl(proxy_script);
    int status = 0;
    // Stderr is folded into the output with 2>&1. A curl failure therefore shows up in the status
    // message, and on success the output is just the body.
    std::string curl_body =
        CommandOutput("curl -sS --socks5 127.0.0.1:" + std::to_string(for_curl.Port()) +
                          " http://127.0.0.1:80/ 2>&1",
                      &status);
    EXPECT_EQ(0, status) << curl_body;

    LoopbackPeer proxy(proxy_script);
    UseProxy(proxy, 5);
    std::unique_ptr<NetworkConnection> connection(
        manager_.HTTPRequest("GET", "http://127.0.0.1:80/", nullptr, nullptr, 0, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, -1, nullptr, 0, 1.0, 5, 0));
    ASSERT_NE(nullptr, connection) << Text(manager_.Error());
    // release hands ownership of the connection to the response stream, which is closed at the end
    // of the test.
    HTTPResponseStream response(connection.release(), 5);
    ASSERT_TRUE(response.ReadHeaders()) << Text(response.Error());
    char buffer[16];
    int count = response.Read(buffer, sizeof buffer);
    // A negative count from a failed read is clamped to zero, so that building the string cannot
    // be given a negative length.
    EXPECT_EQ(curl_body, std::string(buffer, count > 0 ? count : 0));
    response.Close();
}

TEST_F(SOCKSTest, SOCKS5ToAnIPv6Address) {
    LoopbackPeer proxy([](PeerSocket& socket, std::string& received) {
        socket.Receive(3);
        socket.Send(kNoAuthentication);
        // 22 bytes: a 4-byte header with address type 4, 15 zero bytes and a 1 for ::1, then port
        // 443 as 0x01, 0xBB.
        received = socket.Receive(22);
        socket.Send(kConnected5);
    });
    UseProxy(proxy, 5);
    EXPECT_NE(nullptr, Tunnel("::1", 443)) << Text(manager_.Error());
    EXPECT_EQ(Bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0xBB}),
              proxy.Join());
}

TEST_F(SOCKSTest, SOCKS5WithAUserNameButNoPasswordOffersNoAuthenticationOnly) {
    LoopbackPeer proxy([](PeerSocket& socket, std::string& received) {
        received = socket.Receive(3);
        // The greeting offered only method 0, yet the client still answers the login request with
        // the user "bob" and a zero-length password, 6 bytes in all.
        socket.Send(Bytes({5, 2}));  // the proxy insists on a password anyway
        received += socket.Receive(6);
        socket.Send(Bytes({1, 0}));
        socket.Receive(10);
        socket.Send(kConnected5);
    });
    UseProxy(proxy, 5, "bob");
    EXPECT_NE(nullptr, Tunnel("127.0.0.1", 80)) << Text(manager_.Error());
    EXPECT_EQ(Bytes({5, 1, 0}) + Bytes({1, 3, 'b', 'o', 'b', 0}), proxy.Join());
}

TEST_F(SOCKSTest, SOCKS5Failures) {
    // A greeting reply that selects method 2, so the login exchange follows.
    const std::string login = Bytes({5, 2});
    // Checked in order: the greeting reply's version, method 0xFF, and a truncated greeting; a
    // login status or version other than 1; then the connect reply. For that reply the cases cover
    // its version, the named texts for codes 2 and 4, the number shown for code 5, a nonzero
    // reserved byte, address type 2, and a bound address cut short.
    struct Case {
        std::string greeting_reply;
        std::string login_reply;  // empty: the proxy chose no authentication
        std::string connect_reply;
        std::string error;
    } cases[] = {
        {Bytes({4, 0}), "", "", "SOCKS5: Unexpected version"},
        {Bytes({5, 0xFF}), "", "", "SOCKS5: No acceptable authentication methods"},
        {Bytes({5}), "", "",
         "SOCKS5: Greeting read error: Read Error: Connection closed by remote host"},
        {login, Bytes({1, 1}), "", "SOCKS5: Authentication failed"},
        {login, Bytes({2, 0}), "", "SOCKS5: Unexpected version"},
        {kNoAuthentication, "", Bytes({4, 0, 0, 1}), "SOCKS5: Unexpected version"},
        {kNoAuthentication, "", Bytes({5, 2, 0, 1}), "SOCKS5: Connection not allowed by ruleset"},
        {kNoAuthentication, "", Bytes({5, 4, 0, 1}), "SOCKS5: Host unreachable"},
        {kNoAuthentication, "", Bytes({5, 5, 0, 1}), "SOCKS5: Failed to connect to host (5)"},
        {kNoAuthentication, "", Bytes({5, 0, 1, 1}), "SOCKS5: Unexpected response packet"},
        {kNoAuthentication, "", Bytes({5, 0, 0, 2, 9}), "SOCKS5: Unexpected address type"},
        {kNoAuthentication, "", Bytes({5, 0, 0, 3}), "SOCKS5: Client connection response error"},
        {kNoAuthentication, "", Bytes({5, 0, 0, 3, 9}) + "local",
         "SOCKS5: Client connection response error"},
        {kNoAuthentication, "", Bytes({5, 0, 0, 1, 127, 0}),
         "SOCKS5: Client connection response error"},
    };
    for (const Case& c : cases) {
        LoopbackPeer proxy([&c](PeerSocket& socket, std::string&) {
            // Always 4 bytes here, because every case sets both a user and a password, so two
            // methods are offered. The login is 5 bytes and the connect request 10.
            socket.Receive(4);
            socket.Send(c.greeting_reply);
            if (!c.login_reply.empty()) {
                socket.Receive(5);
                socket.Send(c.login_reply);
            }
            if (!c.connect_reply.empty()) {
                socket.Receive(10);
                socket.Send(c.connect_reply);
            }
        });
        UseProxy(proxy, 5, "u", "p");
        EXPECT_EQ(nullptr, Tunnel("127.0.0.1", 80));
        EXPECT_EQ(c.error, Text(manager_.Error())) << c.error;
    }
}

// Each case must fail before the client writes anything, so the proxy sees only the close. 256 is
// one more than a one-byte length can hold.
TEST_F(SOCKSTest, RefusalsBeforeAnySOCKSByteIsSent) {
    struct Case {
        int version;
        std::string user;
        std::string host;
        std::string error;
    } cases[] = {
        {5, std::string(256, 'u'), "127.0.0.1",
         "SOCKS5: Username / password must be 255 characters or less"},
        {5, "", std::string(256, 'h'), "SOCKS5: Host name must be 255 characters or less"},
        {6, "", "127.0.0.1", "Unsupported SOCKS version"},
    };
    for (const Case& c : cases) {
        LoopbackPeer proxy([](PeerSocket& socket, std::string& received) {
            // The script reads until the client closes. A result of just "<closed>" therefore
            // means no byte was sent.
            received = socket.ReceiveAll();
            received += "<closed>";
        });
        UseProxy(proxy, c.version, c.user, "p");
        EXPECT_EQ(nullptr, Tunnel(c.host.c_str(), 80));
        EXPECT_EQ(c.error, Text(manager_.Error()));
        EXPECT_EQ("<closed>", proxy.Join());
    }
}

TEST_F(SOCKSTest, AUserNameOf255BytesIsAccepted) {
    LoopbackPeer proxy([](PeerSocket& socket, std::string& received) {
        socket.Receive(4);
        socket.Send(Bytes({5, 2}));
        // 2 + 255 + 2 is: the version byte, the length 255, the user name, then length 1 and 'p'.
        // This is the boundary just below the 256 refused above.
        received = socket.Receive(2 + 255 + 2);
        socket.Send(Bytes({1, 0}));
        socket.Receive(10);
        socket.Send(kConnected5);
    });
    UseProxy(proxy, 5, std::string(255, 'u'), "p");
    EXPECT_NE(nullptr, Tunnel("127.0.0.1", 80)) << Text(manager_.Error());
    EXPECT_EQ(Bytes({1, 255}) + std::string(255, 'u') + Bytes({1, 'p'}), proxy.Join());
}

}  // namespace
