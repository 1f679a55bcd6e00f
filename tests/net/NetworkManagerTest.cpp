// The abstract layer: the base address check, error texts, the logging wrapper and formatted
// writes, over a connection whose results a test scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "net/LoggingNetworkConnection.h"
#include "net/NetworkPrintf.h"
#include "net/WinSockNetworkManager.h"

namespace {

// Reads hand out the queued results; writes accept at most |write_limit| bytes.
class ScriptedConnection : public NetworkConnection {
   public:
    // When |deleted| is given, the destructor sets it, so a test can see when the wrapper deletes
    // this connection.
    explicit ScriptedConnection(bool* deleted = nullptr)
        : NetworkConnection(nullptr), deleted_(deleted) {
        peer_address_.Assign("192.0.2.1");
    }
    ~ScriptedConnection() override {
        if (deleted_ != nullptr) *deleted_ = true;
    }

    bool StartSSL(const char*, SSLCertificate*, SSLPrivateKey*, int, int) override { return false; }
    SSLCertificate* PeerCertificate() override { return nullptr; }
    // Pops one queued entry per call, so a test queues one entry for each read: "<fail>" sets the
    // error and returns -1, "" returns 0, and other text is copied up to |size| bytes.
    int Read(void* buffer, int size, int) override {
        std::string next = reads.front();
        reads.pop_front();
        if (next == "<fail>") {
            error_.Assign("Read Error");
            return -1;
        }
        int count = static_cast<int>(next.size()) < size ? static_cast<int>(next.size()) : size;
        memcpy(buffer, next.data(), count);
        return count;
    }
    // Takes one queued entry as the whole line, with no search for a line end, and returns Read's
    // count, including 0 and -1.
    int ReadLine(String& line, int timeout, int) override {
        line.Reset();
        char buffer[256];
        int count = Read(buffer, sizeof buffer, timeout);
        if (count > 0) line.Append(buffer, count);
        return count;
    }
    // Keeps min(length, write_limit) bytes and sets an error when the write is short: with a limit
    // of 60 and a length of 100 it keeps and returns 60.
    int Write(const char* data, int length, int) override {
        int count = length < write_limit ? length : write_limit;
        written.append(data, count);
        if (count < length) error_.Assign("Write Error");
        return count;
    }

    std::deque<std::string> reads;
    std::string written;
    int write_limit = 1 << 30;

   private:
    bool* deleted_;
};

// Turns each logging hook's call into a text entry, so a test can compare the order and content of
// what the wrapper reported.
class RecordingConnection : public LoggingNetworkConnection {
   public:
    explicit RecordingConnection(NetworkConnection* wrapped)
        : LoggingNetworkConnection(nullptr, "label", -1, 7, wrapped) {}
    void LogRead(const char* data, int count) override {
        log.push_back("read:" + std::string(data, count));
    }
    void LogReadError() override { log.push_back("read error"); }
    void LogWrite(const char* data, int count) override {
        log.push_back("write:" + std::string(data, count));
    }
    void LogWriteError() override { log.push_back("write error"); }

    std::vector<std::string> log;
};

TEST(NetworkManager, BaseAddressCheckAcceptsOnlyDigitsAndDots) {
    NetTestApplication application;
    WinSockNetworkManager manager(&application);
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {{"", true}, {"1.2.3.4", true}, {"localhost", false}, {"::1", false}};
    for (const Case& c : cases) {
        // The qualified call runs NetworkManager's own check rather than the manager's override;
        // the empty text passes, and the IPv6 text, with its colons, fails.
        EXPECT_EQ(c.expected, manager.NetworkManager::IsIPAddress(c.text)) << c.text;
    }
}

// An empty text, on a manager or on a connection, leaves the earlier error in place; a non-empty
// one replaces it.
TEST(NetworkManager, AnEmptyErrorKeepsThePreviousText) {
    NetTestApplication application;
    WinSockNetworkManager manager(&application);
    manager.SetError("first");
    manager.SetError("");
    EXPECT_EQ("first", Text(manager.Error()));
    manager.SetError("second");
    EXPECT_EQ("second", Text(manager.Error()));

    ScriptedConnection connection;
    connection.SetError("broken");
    connection.SetError(String());
    EXPECT_EQ("broken", Text(connection.Error()));
}

TEST(LoggingNetworkConnection, ReportsTrafficAndForwardsAllButThePeerAddress) {
    bool deleted = false;
    ScriptedConnection* wrapped = new ScriptedConnection(&deleted);
    // The wrapper owns |wrapped|: deleted stays false inside the block and turns true once logging
    // is destroyed.
    wrapped->reads = {"abc", "", "<fail>", "line\n"};
    {
        RecordingConnection logging(wrapped);
        char buffer[16];
        EXPECT_EQ(3, logging.Read(buffer, sizeof buffer, 1));
        // An empty read returns 0 and, as the expected log shows, is not reported.
        EXPECT_EQ(0, logging.Read(buffer, sizeof buffer, 1));
        EXPECT_EQ(-1, logging.Read(buffer, sizeof buffer, 1));
        EXPECT_EQ("Read Error", Text(logging.Error()));
        String line;
        EXPECT_EQ(5, logging.ReadLine(line, 1, 512));
        EXPECT_EQ(4, logging.Write("data", 4, 1));
        wrapped->write_limit = 0;
        // SetError on the wrapper reaches the wrapped connection.
        logging.SetError("forwarded");
        EXPECT_EQ("forwarded", Text(wrapped->Error()));

        // The wrapper keeps a peer address of its own, empty here, while the wrapped connection
        // keeps 192.0.2.1.
        EXPECT_EQ(0, logging.PeerAddress().Length());
        EXPECT_EQ("192.0.2.1", Text(wrapped->PeerAddress()));
        EXPECT_EQ((std::vector<std::string>{"read:abc", "read error", "read:line\n", "write:data"}),
                  logging.log);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

// Each case lists the writes made through the wrapper and what the write hook must see for each,
// while the wrapped connection must get the bytes as written. The cases cover names in either
// case, names matched only whole, a Cookie line after the blank line, folded lines, and names or
// values split across writes.
TEST(LoggingNetworkConnection, CredentialValuesNeverReachTheWriteHook) {
    struct Case {
        std::vector<std::string> writes;
        std::vector<std::string> logged;
    } cases[] = {
        {{"GET / HTTP/1.1\r\nAuthorization: Basic dTpw\r\nCookie: id=42\r\n"
          "proxy-authorization: Basic eDp5\r\nX-Cookie: kept\r\n\r\nCookie: body\n"},
         {"write:GET / HTTP/1.1\r\nAuthorization: [redacted]\r\nCookie: [redacted]\r\n"
          "proxy-authorization: [redacted]\r\nX-Cookie: kept\r\n\r\nCookie: [redacted]\n"}},
        // A line split over writes, at the name and inside the value.
        {{"Host: h\r\nAuthori", "zation: Bearer se", "cret\r\nAccept: */*\r\n"},
         {"write:Host: h\r\nAuthori", "write:zation: [redacted]", "write:\r\nAccept: */*\r\n"}},
        {{"Cookie:a\n", "Cookies: kept\r\n", "Set-Cookie: kept\r\n"},
         {"write:Cookie: [redacted]\n", "write:Cookies: kept\r\n", "write:Set-Cookie: kept\r\n"}},
        {{"xAuthorization: kept\r\n"}, {"write:xAuthorization: kept\r\n"}},
        // Folded lines continue the value before them.
        {{"Authorization: Basic\r\n dXNlcjpw\r\n\tYXNz\r\nX-Plain: 1\r\n 2\r\n"},
         {"write:Authorization: [redacted]\r\n [redacted]\r\n [redacted]\r\nX-Plain: 1\r\n 2\r\n"}},
        {{"Cookie: a\r\n", " b\r\n", "X: c\r\n"},
         {"write:Cookie: [redacted]\r\n", "write: [redacted]\r\n", "write:X: c\r\n"}},
    };
    // Redaction state carries from one write to the next, so each case starts with a new pair of
    // connections; the wrapper deletes the wrapped one.
    for (const Case& c : cases) {
        ScriptedConnection* wrapped = new ScriptedConnection;
        RecordingConnection logging(wrapped);
        std::string sent;
        for (const std::string& write : c.writes) {
            // Write returns the full length even when redaction shortens the logged text, as when
            // "zation: Bearer se" is logged as "zation: [redacted]".
            EXPECT_EQ(static_cast<int>(write.size()),
                      logging.Write(write.data(), static_cast<int>(write.size()), 1));
            sent += write;
        }
        EXPECT_EQ(c.logged, logging.log) << c.writes[0];
        EXPECT_EQ(sent, wrapped->written) << c.writes[0];
    }
}

// A 100-byte text against a limit of 60 writes 60 bytes and gives false.
TEST(NetworkPrintf, IsTrueOnlyWhenEveryFormattedByteWasWritten) {
    ScriptedConnection connection;
    EXPECT_TRUE(NetworkPrintf(&connection, 1, "%s %d", "count", 42));
    EXPECT_EQ("count 42", connection.written);

    connection.written.clear();
    connection.write_limit = 60;
    EXPECT_FALSE(NetworkPrintf(&connection, 1, "%s", std::string(100, 'x').c_str()));
    EXPECT_EQ(60u, connection.written.size());
}

// The limit lies between 8191 characters, which are written, and 8192, which are refused before
// any byte goes out.
TEST(NetworkPrintf, RefusesATextThatDoesNotFitItsBuffer) {
    ScriptedConnection connection;
    std::string fits(8191, 'a');
    EXPECT_TRUE(NetworkPrintf(&connection, 1, "%s", fits.c_str()));
    connection.written.clear();
    EXPECT_FALSE(NetworkPrintf(&connection, 1, "%s", std::string(8192, 'b').c_str()));
    EXPECT_EQ("", connection.written);
    EXPECT_EQ("Formatted text too long", Text(connection.Error()));
}

TEST(NetworkConnection, WriteStringWritesTheWholeText) {
    ScriptedConnection connection;
    // The text holds a zero byte at index 4; WriteString must send all 8 bytes by length.
    String text("with\0nul", 8);
    EXPECT_EQ(8, connection.WriteString(text, 1));
    EXPECT_EQ(std::string("with\0nul", 8), connection.written);
}

}  // namespace
