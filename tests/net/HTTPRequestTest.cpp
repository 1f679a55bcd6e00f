// Splitting URLs, the exact request text, and the failures of HTTPRequest before and after the
// connection is opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "NetTestSupport.h"
#include "net/WinSockNetworkManager.h"

namespace {

class HTTPRequestTest : public testing::Test {
   protected:
    NetTestApplication application_;
    WinSockNetworkManager manager_{&application_};
};

TEST_F(HTTPRequestTest, SplitURL) {
    struct Case {
        const char* url;
        int result;
        const char* scheme;
        const char* host;
        const char* port;  // null: no port text
        const char* path;
    } cases[] = {
        {"http://127.0.0.1:8080/index.html?x=1", 1, "http", "127.0.0.1", "8080", "index.html?x=1"},
        {"https://[::1]:8443/a/b", 1, "https", "[::1]", "8443", "a/b"},
        {"http://[::1]/", 1, "http", "[::1]", nullptr, ""},
        {"http://h?q", 1, "http", "h", nullptr, "?q"},
        {"http://h:81?q", 1, "http", "h", "81", "?q"},
        {"http://h", 1, "http", "h", nullptr, ""},
        {"HTTP://h//x", 1, "HTTP", "h", nullptr, "/x"},
        {"http:/x", 0, "", "", nullptr, ""},
        {"http//x", 0, "", "", nullptr, ""},
        {"http://[::1]x/", 0, "", "", nullptr, ""},
        {"http://h/a b", 0, "", "", nullptr, ""},
        {"http://h/\r\nX-Injected: 1", 0, "", "", nullptr, ""},
        // The fragment stays with the client.
        {"http://h/p?q=1#frag", 1, "http", "h", nullptr, "p?q=1"},
        {"http://h#frag", 1, "http", "h", nullptr, ""},
        {"http://h:81#f/x?y", 1, "http", "h", "81", ""},
        {"http://[::1]#", 1, "http", "[::1]", nullptr, ""},
        // User information is not split into a host and a port.
        {"http://user:s3cret@h/", 0, "", "", nullptr, ""},
        {"http://user@h:81/", 0, "", "", nullptr, ""},
        {"http://h/path@not-user-information", 1, "http", "h", nullptr,
         "path@not-user-information"},
    };
    for (const Case& c : cases) {
        const char *scheme, *host, *port, *path;
        int scheme_length, host_length, port_length, path_length;
        int result = manager_.SplitURL(c.url, -1, &scheme, &scheme_length, &host, &host_length,
                                       &port, &port_length, &path, &path_length);
        ASSERT_EQ(c.result, result) << c.url;
        if (result == 0) continue;
        EXPECT_EQ(c.scheme, std::string(scheme, scheme_length)) << c.url;
        EXPECT_EQ(c.host, std::string(host, host_length)) << c.url;
        EXPECT_EQ(c.port == nullptr, port == nullptr) << c.url;
        if (c.port != nullptr && port != nullptr) {
            EXPECT_EQ(c.port, std::string(port, port_length));
        }
        EXPECT_EQ(c.path, std::string(path, path_length)) << c.url;
    }
}

TEST_F(HTTPRequestTest, RequestText) {
    struct Case {
        const char* method;
        const char* path;
        const char* host;
        const char* port_text;  // null: the URL named no port
        const char* body;
        const char* content_type;
        int body_length;
        const char* extra;
        double version;
        std::string expected;
    } cases[] = {
        {"GET", "index.html?x=1", "127.0.0.1", "8080", nullptr, nullptr, 0, nullptr, 1.1,
         "GET /index.html?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nConnection: close\r\n\r\n"},
        {"POST", "api", "localhost", nullptr, "hello", "text/plain", -1, nullptr, 1.0,
         "POST /api HTTP/1.0\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
         "Content-Length: 5\r\n\r\nhello"},
        {"PUT", "x", "h", nullptr, "abcdef", "a/b", 3, "X-One: 1\r\nX-Two: 2\r\n", 1.1,
         "PUT /x HTTP/1.1\r\nHost: h\r\nContent-Type: a/b\r\nContent-Length: 3\r\n"
         "X-One: 1\r\nX-Two: 2\r\nConnection: close\r\n\r\nabc"},
        {"GET", "", "h", nullptr, nullptr, nullptr, 0, nullptr, 0.9, "GET / HTTP/0.9\r\n\r\n"},
        {"GET", "", "h", nullptr, nullptr, nullptr, 0, nullptr, 25,
         "GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n"},
        {"GET", "", "h", nullptr, nullptr, nullptr, 0, nullptr, -2,
         "GET / HTTP/1.0\r\nHost: h\r\n\r\n"},
    };
    for (const Case& c : cases) {
        LoopbackPeer peer(
            [](PeerSocket& socket, std::string& received) { received = socket.ReceiveAll(); });
        std::unique_ptr<NetworkConnection> connection(
            manager_.ConnectDirect("127.0.0.1", peer.Port(), 5));
        ASSERT_NE(nullptr, connection);
        int port = c.port_text != nullptr ? atoi(c.port_text) : 80;
        EXPECT_TRUE(manager_.SendRequest(
            connection.get(), c.method, c.path, static_cast<int>(strlen(c.path)), c.host,
            static_cast<int>(strlen(c.host)), c.port_text,
            c.port_text != nullptr ? static_cast<int>(strlen(c.port_text)) : 0, port, c.body,
            c.content_type, c.body_length, c.extra, -1, c.version, 5))
            << Text(manager_.Error());
        connection.reset();
        EXPECT_EQ(c.expected, peer.Join());
    }
}

TEST_F(HTTPRequestTest, RequestToAnIPv6Literal) {
    LoopbackPeer peer([](PeerSocket& socket,
                         std::string& received) { received = socket.ReceiveUntil("\r\n\r\n"); },
                      platform::kFamilyIPv6);
    std::string url = "http://[::1]:" + std::to_string(peer.Port()) + "/x";
    std::unique_ptr<NetworkConnection> connection(
        manager_.HTTPRequest("GET", url.c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, -1, nullptr, 0, 1.1, 5, 0));
    ASSERT_NE(nullptr, connection) << Text(manager_.Error());
    EXPECT_EQ("::1", Text(connection->PeerAddress()));
    EXPECT_EQ("GET /x HTTP/1.1\r\nHost: [::1]:" + std::to_string(peer.Port()) +
                  "\r\nConnection: close\r\n\r\n",
              peer.Join());
}

TEST_F(HTTPRequestTest, TheFragmentIsNotSent) {
    LoopbackPeer peer([](PeerSocket& socket, std::string& received) {
        received = socket.ReceiveUntil("\r\n\r\n");
    });
    std::string url = "http://127.0.0.1:" + std::to_string(peer.Port()) + "/a?b=c#d?e/f";
    std::unique_ptr<NetworkConnection> connection(
        manager_.HTTPRequest("GET", url.c_str(), nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, -1, nullptr, 0, 1.1, 5, 0));
    ASSERT_NE(nullptr, connection) << Text(manager_.Error());
    EXPECT_EQ("GET /a?b=c HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.Port()) +
                  "\r\nConnection: close\r\n\r\n",
              peer.Join());
}

TEST_F(HTTPRequestTest, Failures) {
    int closed = ClosedPort();
    std::string refused = "http://127.0.0.1:" + std::to_string(closed) + "/";
    struct Case {
        std::string method;
        std::string url;
        const char* content_type;
        const char* extra;
        const char* pin_algorithm;
        const char* fingerprint;
        int flags;
        std::string error;
    } cases[] = {
        {"GET", "http:/x", nullptr, nullptr, nullptr, nullptr, 0, "Malformed URL"},
        {"GET", "http://[::1]x/", nullptr, nullptr, nullptr, nullptr, 0, "Malformed URL"},
        {"GET", "http://h/\r\nHost: evil", nullptr, nullptr, nullptr, nullptr, 0, "Malformed URL"},
        {"GET", "ftp://h/", nullptr, nullptr, nullptr, nullptr, 0, "Unsupported protocol 'ftp'"},
        {"GET", "http://h/", nullptr, nullptr, nullptr, nullptr, 1,
         "Request requires a secure connection"},
        {"GET", "http://h/", nullptr, nullptr, "sha256", "x", 0,
         "Certificate pinning requested for non-secure connection"},
        {"GET", "http://h/", nullptr, nullptr, nullptr, "x", 0,
         "Certificate pinning requested for non-secure connection"},
        {"GET", "http://h:65616/", nullptr, nullptr, nullptr, nullptr, 0, "Invalid port '65616'"},
        {"GET", "http://h:0x50/", nullptr, nullptr, nullptr, nullptr, 0, "Invalid port '0x50'"},
        {"GET", "http://no-such-host.invalid/", nullptr, nullptr, nullptr, nullptr, 0,
         "Error looking up 'no-such-host.invalid'"},
        // Refused before any connection is tried.
        {"GET\r\nX: 1", refused, nullptr, nullptr, nullptr, nullptr, 0, "Invalid request method"},
        {"GET", refused, nullptr, "X: 1", nullptr, nullptr, 0, "Invalid extra headers"},
        // Credentials in the URL are refused without being repeated.
        {"GET", "http://user:s3cret@127.0.0.1:" + std::to_string(closed) + "/", nullptr, nullptr,
         nullptr, nullptr, 0, "User information in URL not supported"},
        {"GET", "https://s3cret@[::1]/", nullptr, nullptr, nullptr, nullptr, 0,
         "User information in URL not supported"},
        {"GET", refused, nullptr, nullptr, nullptr, nullptr, 0,
         "Error connecting to 127.0.0.1 on port " + std::to_string(closed) + ": Connection failed"},
    };
    for (const Case& c : cases) {
        manager_.SetError("none");
        EXPECT_EQ(nullptr,
                  manager_.HTTPRequest(c.method.c_str(), c.url.c_str(), nullptr, c.content_type, 0,
                                       nullptr, nullptr, nullptr, nullptr, c.pin_algorithm,
                                       c.fingerprint, -1, c.extra, -1, 1.1, 5, c.flags))
            << c.url;
        EXPECT_EQ(c.error, Text(manager_.Error())) << c.url;
    }
}

TEST_F(HTTPRequestTest, CallerTextsCannotAddHeaderLines) {
    struct Case {
        const char* method;
        const char* body;
        const char* content_type;
        const char* extra;
        std::string error;
    } cases[] = {
        {"GET\r\nX: 1", nullptr, nullptr, nullptr, "Invalid request method"},
        {"GET /evil", nullptr, nullptr, nullptr, "Invalid request method"},
        {"POST", "b", "text/plain\r\nX: 1", nullptr, "Invalid content type"},
        {"POST", "b", nullptr, nullptr, "Request body requires a content type"},
        {"GET", nullptr, nullptr, "X-One: 1", "Invalid extra headers"},
        {"GET", nullptr, nullptr, "X-One: 1\r\n\r\nGET /smuggled HTTP/1.1\r\n",
         "Invalid extra headers"},
        {"GET", nullptr, nullptr, "X-One: 1\nX-Two: 2\r\n", "Invalid extra headers"},
        // A folded line would continue the header before it.
        {"GET", nullptr, nullptr, "Authorization: Basic\r\n dXNlcjpzZWNyZXQ=\r\n",
         "Invalid extra headers"},
        {"GET", nullptr, nullptr, "X-One: 1\r\n\tX-Two: 2\r\n", "Invalid extra headers"},
    };
    for (const Case& c : cases) {
        LoopbackPeer peer(
            [](PeerSocket& socket, std::string& received) { received = socket.ReceiveAll(); });
        std::unique_ptr<NetworkConnection> connection(
            manager_.ConnectDirect("127.0.0.1", peer.Port(), 5));
        ASSERT_NE(nullptr, connection);
        EXPECT_FALSE(manager_.SendRequest(connection.get(), c.method, "", 0, "h", 1, nullptr, 0, 80,
                                          c.body, c.content_type, -1, c.extra, -1, 1.1, 5));
        EXPECT_EQ(c.error, Text(manager_.Error()));
        connection.reset();
        EXPECT_EQ("", peer.Join()) << "nothing may be sent";
    }
}

}  // namespace

namespace {

TEST(HTTPRequestWithoutTLS, HTTPSNeedsTheHostsTLSInterface) {
    NetTestApplication application;
    WinSockNetworkManager manager(&application);
    LoopbackPeer peer([](PeerSocket& socket, std::string& received) {
        received = socket.ReceiveAll() + "<closed>";
    });
    std::string url = "https://127.0.0.1:" + std::to_string(peer.Port()) + "/";
    EXPECT_EQ(nullptr,
              manager.HTTPRequest("GET", url.c_str(), nullptr, nullptr, 0, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, -1, nullptr, 0, 1.1, 5, 0));
    EXPECT_EQ("TLS is not available", Text(manager.Error()));
    EXPECT_EQ("<closed>", peer.Join());
}

}  // namespace
