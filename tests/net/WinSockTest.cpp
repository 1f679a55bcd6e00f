// The sockets implementation: error texts, name lookup and address conversion, direct
// connections, and plain reads, line reads and writes with their time-outs.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "net/WinSockErrorText.h"
#include "net/WinSockNetworkConnection.h"
#include "net/WinSockNetworkManager.h"
#include "tests/support/Resolver.h"

namespace {

TEST(WinSockErrorText, FixedTextsThenTheSystemsOwn) {
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {WSAETIMEDOUT, "Connection timed out"},
        {WSAECONNREFUSED, "Connection refused"},
        {WSAEINTR, "Interrupted function call"},
        {WSAEISCONN, "Socket is already connected"},
        {WSAEPROCLIM, "Too many processes"},
        {WSAETOOMANYREFS, std::strerror(ETOOMANYREFS)},
        {99999, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, Text(WinSockErrorText(c.code))) << c.code;
    EXPECT_NE("", Text(WinSockErrorText(WSAHOST_NOT_FOUND)));
}

TEST(WinSockErrorText, CodeZeroIsTheThreadsLastError) {
    WSASetLastError(WSAECONNRESET);
    EXPECT_EQ("Connection reset by peer", Text(WinSockErrorText(0)));
}

class WinSockTest : public testing::Test {
   protected:
    // A connection to |peer| on the IPv4 loopback address.
    std::unique_ptr<NetworkConnection> ConnectTo(LoopbackPeer& peer,
                                                 const char* host = "127.0.0.1") {
        NetworkConnection* connection = manager_.ConnectDirect(host, peer.Port(), 5);
        EXPECT_NE(nullptr, connection) << Text(manager_.Error());
        return std::unique_ptr<NetworkConnection>(connection);
    }

    NetTestApplication application_;
    WinSockNetworkManager manager_{&application_};
};

TEST_F(WinSockTest, NumericAddressChecks) {
    struct Case {
        const char* text;
        bool any;
        bool v4;
        bool v6;
    } cases[] = {
        {"127.0.0.1", true, true, false}, {"::1", true, false, true},
        {"fe80::1:2", true, false, true}, {"localhost", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.any, manager_.IsIPAddress(c.text)) << c.text;
        EXPECT_EQ(c.v4, manager_.IsIPv4Address(c.text)) << c.text;
        EXPECT_EQ(c.v6, manager_.IsIPv6Address(c.text)) << c.text;
    }
}

TEST_F(WinSockTest, NormalizeGivesTheShortestForm) {
    struct Case {
        const char* text;
        int result;
        const char* normal;
    } cases[] = {
        {"::0001", 1, "::1"},
        {"2001:0db8:0000:0000:0000:0000:0000:0001", 1, "2001:db8::1"},
        {"10.1.2.3", 1, "10.1.2.3"},
        {"localhost", 0, ""},
    };
    for (const Case& c : cases) {
        String normal;
        EXPECT_EQ(c.result, manager_.NormalizeIPAddress(c.text, normal)) << c.text;
        EXPECT_EQ(c.normal, Text(normal)) << c.text;
    }
}

// A name gives the resolver's first address: 127.0.0.1 for localhost here, ::1 where the hosts
// file names it first (a stock Debian 12's).
TEST_F(WinSockTest, HostAddressLookup) {
    const std::vector<std::string> localhost = ResolvedAddresses("localhost");
    ASSERT_FALSE(localhost.empty()) << "the resolver does not know localhost";
    String address;
    EXPECT_EQ(1, manager_.GetHostAddress("localhost", address));
    EXPECT_EQ(localhost.front(), Text(address));
    EXPECT_EQ(1, manager_.GetHostAddress("::1", address));
    EXPECT_EQ("::1", Text(address));
    EXPECT_EQ(-1, manager_.GetHostAddress("no-such-host.invalid", address));
    EXPECT_EQ("Error looking up 'no-such-host.invalid'", Text(manager_.Error()));
    EXPECT_EQ(WSAHOST_NOT_FOUND, WSAGetLastError());
}

TEST_F(WinSockTest, AddressConversions) {
    EXPECT_TRUE(manager_.IPv6AddressesEqual("::1", "0:0::0001"));
    EXPECT_FALSE(manager_.IPv6AddressesEqual("::1", "::2"));
    EXPECT_FALSE(manager_.IPv6AddressesEqual("::1", "127.0.0.1"));

    const unsigned char v4[4] = {127, 0, 0, 1};
    unsigned char v6[16] = {};
    v6[15] = 1;
    char text[64];
    ASSERT_TRUE(manager_.IPv4ToText(v4, text, sizeof text));
    EXPECT_STREQ("127.0.0.1", text);
    ASSERT_TRUE(manager_.IPv6ToText(v6, text, sizeof text));
    EXPECT_STREQ("::1", text);
    EXPECT_FALSE(manager_.IPv4ToText(v4, text, 4));
    EXPECT_EQ("Invalid IP address", Text(manager_.Error()));
}

TEST_F(WinSockTest, SOCKSAddressFields) {
    // SOCKS4 carries an IPv4 address: the first the resolver has for the name.
    const std::vector<std::string> localhost = ResolvedAddresses("localhost", AF_INET);
    ASSERT_FALSE(localhost.empty()) << "the resolver has no IPv4 address for localhost";
    unsigned char expected[4];
    ASSERT_EQ(1, inet_pton(AF_INET, localhost.front().c_str(), expected));
    String address;
    ASSERT_EQ(1, manager_.SOCKS4Address("localhost", address));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected), 4), Text(address));
    EXPECT_EQ(0, manager_.SOCKS4Address("no-such-host.invalid", address));

    struct Case {
        std::string host;
        std::string field;
    } cases[] = {
        {"127.0.0.1", Bytes({1, 127, 0, 0, 1})},
        {"::1", Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
        {"localhost", Bytes({3, 9}) + "localhost"},
        {std::string(255, 'h'), Bytes({3, 255}) + std::string(255, 'h')},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(1, manager_.SOCKS5Address(c.host.c_str(), address)) << c.host;
        EXPECT_EQ(c.field, Text(address)) << c.host;
    }
    EXPECT_EQ(0, manager_.SOCKS5Address(std::string(256, 'h').c_str(), address));
    EXPECT_EQ("SOCKS5: Host name must be 255 characters or less", Text(manager_.Error()));
}

TEST_F(WinSockTest, ConnectsOverBothFamiliesAndKnowsThePeer) {
    for (int family : {platform::kFamilyIPv4, platform::kFamilyIPv6}) {
        LoopbackPeer peer(
            [](PeerSocket& socket, std::string& received) {
                received = socket.Receive(4);
                socket.Send("pong");
            },
            family);
        const char* host = family == platform::kFamilyIPv4 ? "127.0.0.1" : "::1";
        std::unique_ptr<NetworkConnection> connection = ConnectTo(peer, host);
        ASSERT_NE(nullptr, connection);
        EXPECT_EQ(host, Text(connection->PeerAddress()));
        EXPECT_EQ(4, connection->Write("ping", 4, 5));
        char buffer[8];
        EXPECT_EQ(4, connection->Read(buffer, sizeof buffer, 5));
        EXPECT_EQ("pong", std::string(buffer, 4));
        EXPECT_EQ("ping", peer.Join());
    }
}

TEST_F(WinSockTest, ConnectFailures) {
    int port = ClosedPort();
    EXPECT_EQ(nullptr, manager_.ConnectDirect("127.0.0.1", port, 5));
    EXPECT_EQ(
        "Error connecting to 127.0.0.1 on port " + std::to_string(port) + ": Connection failed",
        Text(manager_.Error()));
    EXPECT_EQ(nullptr, manager_.ConnectDirect("no-such-host.invalid", 80, 5));
    EXPECT_EQ("Error looking up 'no-such-host.invalid'", Text(manager_.Error()));
    EXPECT_EQ(nullptr, manager_.ConnectDirect("127.0.0.1", 65616, 5));
    EXPECT_EQ("Invalid port 65616", Text(manager_.Error()));
}

TEST_F(WinSockTest, AFailedConnectionCanConnectAgain) {
    LoopbackPeer peer([](PeerSocket&, std::string&) {});
    std::vector<platform::SocketAddress> addresses;
    ASSERT_TRUE(platform::LookupAddresses("127.0.0.1", platform::LookupKind::kStream, &addresses));
    WinSockNetworkConnection connection(&application_);
    EXPECT_FALSE(connection.Connect(addresses[0], ClosedPort(), 5));
    EXPECT_EQ("Connection failed", Text(connection.Error()));
    EXPECT_TRUE(connection.Connect(addresses[0], peer.Port(), 5));
    EXPECT_EQ("127.0.0.1", Text(connection.PeerAddress()));
}

TEST_F(WinSockTest, ReadLineLeavesTheRestForRead) {
    LoopbackPeer peer([](PeerSocket& socket, std::string&) {
        socket.Send("first line\nabcdefghijklmnop\nrest");
    });
    std::unique_ptr<NetworkConnection> connection = ConnectTo(peer);
    String line;
    EXPECT_EQ(11, connection->ReadLine(line, 5, 512));
    EXPECT_EQ("first line\n", Text(line));
    EXPECT_EQ(17, connection->ReadLine(line, 5, 4));  // longer than a look-ahead
    EXPECT_EQ("abcdefghijklmnop\n", Text(line));
    char buffer[16];
    EXPECT_EQ(4, connection->Read(buffer, sizeof buffer, 5));
    EXPECT_EQ("rest", std::string(buffer, 4));
    EXPECT_EQ(0, connection->Read(buffer, sizeof buffer, 5));  // the peer closed
}

TEST_F(WinSockTest, ReadLineFailures) {
    struct Case {
        std::string sent;
        const char* error;
    } cases[] = {
        {"no newline", "Read Error: Connection closed by remote host"},
        {std::string(70000, 'x'), "Read Error: Line too long"},
    };
    for (const Case& c : cases) {
        LoopbackPeer peer([&c](PeerSocket& socket, std::string&) { socket.Send(c.sent); });
        std::unique_ptr<NetworkConnection> connection = ConnectTo(peer);
        String line;
        EXPECT_EQ(-1, connection->ReadLine(line, 5, 512));
        EXPECT_EQ(c.error, Text(connection->Error()));
        EXPECT_EQ(0, line.Length());
    }
}

TEST_F(WinSockTest, ReadsTimeOutWithTheCallersOrTheConfiguredTimeOut) {
    application_.configuration.integers[SETTING_TIMEOUT] = 1;
    LoopbackPeer peer([](PeerSocket& socket, std::string&) { socket.ReceiveAll(); });
    std::unique_ptr<NetworkConnection> connection = ConnectTo(peer);
    char buffer[4];
    EXPECT_EQ(-1, connection->Read(buffer, sizeof buffer, 1));
    EXPECT_EQ("Read Timeout", Text(connection->Error()));
    String line;
    EXPECT_EQ(-1, connection->ReadLine(line, 0, 512));
    EXPECT_EQ("Read Timeout", Text(connection->Error()));
    connection.reset();
}

TEST_F(WinSockTest, WritesTimeOutWhenThePeerDoesNotRead) {
    std::atomic<bool> done{false};
    LoopbackPeer peer([&done](PeerSocket&, std::string&) {
        // Holds the connection open without reading until the client gives up.
        for (int i = 0; i < 1000 && !done; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::unique_ptr<NetworkConnection> connection = ConnectTo(peer);
    std::string data(64 << 20, 'x');
    EXPECT_EQ(-1, connection->Write(data.data(), static_cast<int>(data.size()), 1));
    EXPECT_EQ("Write Timeout", Text(connection->Error()));
    done = true;
}

TEST_F(WinSockTest, WritingToAClosedPeerFailsWithoutASignal) {
    LoopbackPeer peer([](PeerSocket& socket, std::string&) { socket.Close(); });
    std::unique_ptr<NetworkConnection> connection = ConnectTo(peer);
    peer.Join();
    std::string data(1 << 20, 'x');
    int result = 0;
    for (int i = 0; i < 50 && result >= 0; i++) {
        result = connection->Write(data.data(), static_cast<int>(data.size()), 5);
    }
    EXPECT_EQ(-1, result);
    EXPECT_EQ(0, Text(connection->Error()).rfind("Write Error: ", 0)) << Text(connection->Error());
}

}  // namespace
