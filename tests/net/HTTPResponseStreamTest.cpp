// Reading responses: the head, sized, chunked and close-delimited bodies, and malformed or cut
// responses, served by a scripted peer on a loopback port.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "NetTestSupport.h"
#include "net/HTTPResponseStream.h"
#include "net/WinSockNetworkManager.h"

namespace {

// What reading one response gave.
struct Outcome {
    bool headers = false;
    int status = -1;
    int content_length = -1;
    bool chunked = false;
    std::string body;
    int last = 0;  // the last result of Read
    std::string error;
    std::vector<std::string> header_lines;
};

class HTTPResponseStreamTest : public testing::Test {
   protected:
    // Serves |parts| (with a short pause between them) and reads the response in 3-byte reads.
    Outcome Fetch(const std::vector<std::string>& parts, const char* method = "GET") {
        LoopbackPeer peer([&parts](PeerSocket& socket, std::string&) {
            for (size_t i = 0; i < parts.size(); i++) {
                if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
                socket.Send(parts[i]);
            }
        });
        Outcome outcome;
        NetworkConnection* connection = manager_.ConnectDirect("127.0.0.1", peer.Port(), 5);
        EXPECT_NE(nullptr, connection);
        if (connection == nullptr) return outcome;
        HTTPResponseStream response(connection, 5);
        response.SetRequestMethod(method);
        outcome.headers = response.ReadHeaders();
        outcome.status = response.StatusCode();
        outcome.content_length = response.ContentLength();
        outcome.chunked = response.IsChunked();
        for (auto* header = response.Headers().First(); header != nullptr;
             header = response.Headers().Next()) {
            outcome.header_lines.push_back(Text(header->Name()) + "|" + Text(header->Value()));
        }
        if (outcome.headers) {
            char buffer[3];
            while ((outcome.last = response.Read(buffer, sizeof buffer)) > 0) {
                outcome.body.append(buffer, outcome.last);
            }
        }
        outcome.error = Text(response.Error());
        response.Close();
        EXPECT_EQ(nullptr, response.Connection());
        return outcome;
    }

    NetTestApplication application_;
    WinSockNetworkManager manager_{&application_};
};

TEST_F(HTTPResponseStreamTest, SizedBodyAndTheHeadAsAList) {
    Outcome outcome =
        Fetch({"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n"
               "X-Test:  two words \t\r\nNoColon\r\n\r\nabcIGNORED"});
    ASSERT_TRUE(outcome.headers);
    EXPECT_EQ(404, outcome.status);
    EXPECT_EQ(3, outcome.content_length);
    EXPECT_EQ("abc", outcome.body);
    EXPECT_EQ(0, outcome.last);
    EXPECT_EQ((std::vector<std::string>{"HTTP/1.1 404 Not Found|", "Content-Length| 3",
                                        "X-Test|  two words", "NoColon|"}),
              outcome.header_lines);
}

TEST_F(HTTPResponseStreamTest, Bodies) {
    struct Case {
        std::vector<std::string> parts;
        int content_length;
        bool chunked;
        std::string body;
    } cases[] = {
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
         -1,
         true,
         "hello"},
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3;name=value\r\nabc\r\n"
          "A\r\n0123456789\r\n0\r\n\r\n"},
         -1,
         true,
         "abc0123456789"},
        // The terminators arrive byte by byte.
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r", "\n0\r\n\r", "\n"},
         -1,
         true,
         "ab"},
        {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\n"
          "1\r\nx\r\n0\r\n\r\n"},
         -1,
         true,
         "x"},
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 10\r\n\r\n"
          "1\r\ny\r\n0\r\n\r\n"},
         -1,
         true,
         "y"},
        {{"HTTP/1.0 200 OK\r\n\r\nuntil the peer closes"}, -1, false, "until the peer closes"},
        {{"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"}, 0, false, ""},
        {{"HTTP/1.1 200 OK\n", "Content-Length: 2\n\nok"}, 2, false, "ok"},
    };
    for (const Case& c : cases) {
        Outcome outcome = Fetch(c.parts);
        ASSERT_TRUE(outcome.headers) << c.parts[0] << outcome.error;
        EXPECT_EQ(c.content_length, outcome.content_length) << c.parts[0];
        EXPECT_EQ(c.chunked, outcome.chunked) << c.parts[0];
        EXPECT_EQ(c.body, outcome.body) << c.parts[0];
        EXPECT_EQ(0, outcome.last) << c.parts[0] << outcome.error;
    }
}

TEST_F(HTTPResponseStreamTest, BodilessResponsesAndInterimAnswers) {
    // Each peer closes after what it sends: a body looked for would be found cut short.
    struct Case {
        const char* method;
        std::vector<std::string> parts;
        int status;
        int content_length;
        std::string body;
        std::vector<std::string> header_lines;
    } cases[] = {
        {"HEAD",
         {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"},
         200,
         5,
         "",
         {"HTTP/1.1 200 OK|", "Content-Length| 5"}},
        {"HEAD",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"},
         200,
         -1,
         "",
         {"HTTP/1.1 200 OK|", "Transfer-Encoding| chunked"}},
        {"GET",
         {"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n"},
         204,
         5,
         "",
         {"HTTP/1.1 204 No Content|", "Content-Length| 5"}},
        {"GET",
         {"HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n"},
         304,
         -1,
         "",
         {"HTTP/1.1 304 Not Modified|", "Transfer-Encoding| chunked"}},
        {"GET",
         {"HTTP/1.1 101 Switching Protocols\r\nContent-Length: 3\r\n\r\nabc"},
         101,
         3,
         "",
         {"HTTP/1.1 101 Switching Protocols|", "Content-Length| 3"}},
        {"GET",
         {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
         200,
         2,
         "ok",
         {"HTTP/1.1 200 OK|", "Content-Length| 2"}},
        {"POST",
         {"HTTP/1.1 100 Continue\r\nX-A: 1\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
          "HTTP/1.0 201 Created\r\n\r\nmade"},
         201,
         -1,
         "made",
         {"HTTP/1.0 201 Created|"}},
        {"HEAD",
         {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\n"},
         404,
         9,
         "",
         {"HTTP/1.1 404 Not Found|", "Content-Length| 9"}},
    };
    for (const Case& c : cases) {
        Outcome outcome = Fetch(c.parts, c.method);
        ASSERT_TRUE(outcome.headers) << c.parts[0] << outcome.error;
        EXPECT_EQ(c.status, outcome.status) << c.parts[0];
        EXPECT_EQ(c.content_length, outcome.content_length) << c.parts[0];
        EXPECT_EQ(c.body, outcome.body) << c.parts[0];
        EXPECT_EQ(0, outcome.last) << c.parts[0] << outcome.error;
        EXPECT_EQ(c.header_lines, outcome.header_lines) << c.parts[0];
    }
}

TEST_F(HTTPResponseStreamTest, EndlessInterimAnswersEndAtTheHeadLimit) {
    std::string interim;
    while (interim.size() < HTTPResponseStream::kLongestHead + 100) {
        interim += "HTTP/1.1 100 Continue\r\n\r\n";
    }
    Outcome outcome = Fetch({interim});
    EXPECT_FALSE(outcome.headers);
    EXPECT_EQ("Response header too large", outcome.error);
}

TEST_F(HTTPResponseStreamTest, BrokenBodies) {
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The read that completes a chunk fails when what follows the chunk is broken, so the
    // bytes it read are not counted.
    struct Case {
        std::string response;
        std::string body;
        std::string error;
    } cases[] = {
        {chunked + "5\r\nhelloXX", "hel", "Invalid chunk terminator"},
        {chunked + "5\r\nhello\r\n0\r\nX-Trailer: 1\r\n\r\n", "hel", "Invalid chunk terminator"},
        {chunked + "5\r\nhel", "hel", "Connection closed before end of body"},
        {chunked + "5\r\nhello\r\n", "hel", "Read Error: Connection closed by remote host"},
        {chunked + "5\r\nhello\r\nzz\r\n", "hel", "Invalid chunk size"},
        {chunked + "5\r\nhello\r\n80000000\r\n", "hel", "Invalid chunk size"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "abc",
         "Connection closed before end of body"},
    };
    for (const Case& c : cases) {
        Outcome outcome = Fetch({c.response});
        ASSERT_TRUE(outcome.headers) << c.response;
        EXPECT_EQ(c.body, outcome.body) << c.response;
        EXPECT_EQ(-1, outcome.last) << c.response;
        EXPECT_EQ(c.error, outcome.error) << c.response;
    }
}

TEST_F(HTTPResponseStreamTest, BrokenHeads) {
    struct Case {
        std::string response;
        std::string error;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 3", "Read Error: Connection closed by remote host"},
        {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", "Invalid content length"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", "Invalid content length"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", "Invalid chunk size"},
        {"HTTP/1.1 200 OK\r\n" + std::string(300, 'X') + ": 1\r\n", ""},
    };
    for (Case& c : cases) {
        if (c.error.empty()) {
            // A head larger than the stream accepts.
            std::string line = c.response.substr(17);
            while (c.response.size() < 300000) c.response += line;
            c.error = "Response header too large";
        }
        Outcome outcome = Fetch({c.response});
        EXPECT_FALSE(outcome.headers) << c.response.substr(0, 60);
        EXPECT_EQ(c.error, outcome.error) << c.response.substr(0, 60);
    }
}

TEST_F(HTTPResponseStreamTest, StatusCodes) {
    struct Case {
        std::string line;
        int status;
    } cases[] = {
        {"HTTP/1.1 200 OK", 200}, {"HTTP/1.1    301 Moved", 301},  {"HTTP/1.1 OK", 0},
        {"HTTP/1.1", 0},          {"HTTP/1.1 99999999999 Big", 0},
    };
    for (const Case& c : cases) {
        Outcome outcome = Fetch({c.line + "\r\nContent-Length: 0\r\n\r\n"});
        EXPECT_TRUE(outcome.headers);
        EXPECT_EQ(c.status, outcome.status) << c.line;
    }
}

}  // namespace
