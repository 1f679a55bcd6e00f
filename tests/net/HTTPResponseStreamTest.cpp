// Reading responses: the head, sized, chunked and close-delimited bodies, and malformed or cut
// responses, served by a scripted peer on a loopback port.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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
    int64_t content_length = -1;
    bool chunked = false;
    std::string body;
    int last = 0;   // the last result of Read
    int again = 0;  // what one more Read after it gave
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
            outcome.again = response.Read(buffer, sizeof buffer);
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
        int64_t content_length;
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
        // Trailer fields after the last chunk are read and dropped.
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n"
          "X-Checksum: 1\r\nX-Other: two\r\n\r\n"},
         -1,
         true,
         "hello"},
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nX-Empty: body\r\n\r\n"},
         -1,
         true,
         ""},
        // Blanks and extensions after the size.
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2 \t\r\nab\r\n1 ;x=\"y z\"\r\nc\r\n"
          "0\n\n"},
         -1,
         true,
         "abc"},
        // Codings over several lines form one list; the final one decides.
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nTransfer-Encoding: , chunked\r\n"
          "\r\n1\r\nz\r\n0\r\n\r\n"},
         -1,
         true,
         "z"},
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 2\r\n\r\n"
          "until the close"},
         -1,
         false,
         "until the close"},
        {{"HTTP/1.1 200 OK\r\nContent-Length: 3221225472\r\n\r\n"}, 3221225472, false, ""},
    };
    for (const Case& c : cases) {
        Outcome outcome = Fetch(c.parts);
        ASSERT_TRUE(outcome.headers) << c.parts[0] << outcome.error;
        EXPECT_EQ(c.content_length, outcome.content_length) << c.parts[0];
        EXPECT_EQ(c.chunked, outcome.chunked) << c.parts[0];
        EXPECT_EQ(c.body, outcome.body) << c.parts[0];
        if (c.content_length <= static_cast<int64_t>(c.body.size())) {
            EXPECT_EQ(0, outcome.last) << c.parts[0] << outcome.error;
            EXPECT_EQ(0, outcome.again) << c.parts[0];
        }
    }
}

// A response made up as it is read: |head|, then |pieces| of the body, each either literal
// bytes or a run of zero bytes. A loopback peer moves some hundred MB a second on a loaded
// machine, too slow for bodies of several GiB; this one lets the stream's counts pass 2^31 and
// 2^32 in a moment.
class GeneratedResponse : public NetworkConnection {
   public:
    struct Piece {
        std::string bytes;
        int64_t zeros = 0;  // when |bytes| is empty
    };
    GeneratedResponse(std::string head, std::vector<Piece> pieces)
        : NetworkConnection(nullptr), head_(std::move(head)), pieces_(std::move(pieces)) {}

    bool StartSSL(const char*, SSLCertificate*, SSLPrivateKey*, int, int) override { return false; }
    SSLCertificate* PeerCertificate() override { return nullptr; }
    int ReadLine(String& line, int timeout, int) override {
        line.Assign("", 0);
        char c = 0;
        while (c != '\n') {
            if (Read(&c, 1, timeout) != 1) return -1;
            line.Append(c);
        }
        return line.Length();
    }
    int Read(void* buffer, int size, int) override {
        if (head_at_ < head_.size()) {
            int count = static_cast<int>(std::min<size_t>(size, head_.size() - head_at_));
            memcpy(buffer, head_.data() + head_at_, count);
            head_at_ += count;
            return count;
        }
        while (piece_ < pieces_.size()) {
            const Piece& piece = pieces_[piece_];
            int64_t length = piece.bytes.empty() ? piece.zeros : piece.bytes.size();
            if (at_ == length) {
                piece_++;
                at_ = 0;
                continue;
            }
            int count = static_cast<int>(std::min<int64_t>(size, length - at_));
            if (piece.bytes.empty()) {
                memset(buffer, 0, count);
            } else {
                memcpy(buffer, piece.bytes.data() + at_, count);
            }
            at_ += count;
            return count;
        }
        return 0;
    }
    int Write(const char*, int, int) override { return -1; }

   private:
    std::string head_;
    size_t head_at_ = 0;
    std::vector<Piece> pieces_;
    size_t piece_ = 0;
    int64_t at_ = 0;
};

TEST(HTTPResponseStreamCounts, BodiesPast4GiBAreCountedWhole) {
    // Zero bytes with a mark where 31- and 32-bit counts would wrap, and one at the end.
    const int64_t size = (int64_t{1} << 32) + 12;
    const int64_t marks[] = {(int64_t{1} << 31) - 2, (int64_t{1} << 32) - 2, size - 4};
    std::vector<GeneratedResponse::Piece> body;
    int64_t at = 0;
    for (int64_t mark : marks) {
        body.push_back({"", mark - at});
        body.push_back({"MARK"});
        at = mark + 4;
    }
    // The same body in two chunks, the first of 2 GiB and more, the second with an extension.
    const int64_t first_chunk = (int64_t{1} << 31) + 5;
    std::vector<GeneratedResponse::Piece> chunked;
    at = 0;
    for (const GeneratedResponse::Piece& piece : body) {
        int64_t length = piece.bytes.empty() ? piece.zeros : 4;
        if (at < first_chunk && at + length > first_chunk) {
            // Only a run of zeros straddles the chunk boundary here.
            chunked.push_back({"", first_chunk - at});
            chunked.push_back({"\r\n80000007;x=y\r\n"});
            chunked.push_back({"", at + length - first_chunk});
        } else {
            chunked.push_back(piece);
        }
        at += length;
    }
    chunked.insert(chunked.begin(), {"80000005\r\n"});
    chunked.push_back({"\r\n0\r\n\r\n"});
    ASSERT_EQ(size, first_chunk + 0x80000007);
    struct Case {
        std::string head;
        std::vector<GeneratedResponse::Piece> pieces;
        int64_t content_length;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 4294967308\r\n\r\n", body, size},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunked, -1},
    };
    for (const Case& c : cases) {
        HTTPResponseStream response(new GeneratedResponse(c.head, c.pieces), 5);
        ASSERT_TRUE(response.ReadHeaders()) << Text(response.Error());
        EXPECT_EQ(c.content_length, response.ContentLength());
        std::vector<char> buffer(1 << 16);
        int64_t received = 0;
        std::string seen;  // the bytes found at the marks
        int count;
        while ((count = response.Read(buffer.data(), static_cast<int>(buffer.size()))) > 0) {
            for (int64_t mark : marks) {
                for (int64_t byte = mark; byte < mark + 4; byte++) {
                    if (byte >= received && byte < received + count) {
                        seen += buffer[byte - received];
                    }
                }
            }
            received += count;
        }
        EXPECT_EQ(0, count) << Text(response.Error());
        EXPECT_EQ(size, received);
        EXPECT_EQ("MARKMARKMARK", seen);
        response.Close();
    }
}

TEST_F(HTTPResponseStreamTest, BodilessResponsesAndInterimAnswers) {
    // Each peer closes after what it sends: a body looked for would be found cut short.
    struct Case {
        const char* method;
        std::vector<std::string> parts;
        int status;
        int64_t content_length;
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
    // bytes it read are not counted. A failure stays: the next read fails again with the same
    // text (after a trailer cut short, the stream once looked ended and gave 0).
    struct Case {
        std::string response;
        std::string body;
        std::string error;
    } cases[] = {
        {chunked + "5\r\nhelloXX", "hel", "Invalid chunk terminator"},
        {chunked + "5\r\nhel", "hel", "Connection closed before end of body"},
        {chunked + "5\r\nhello\r\n", "hel", "Read Error: Connection closed by remote host"},
        {chunked + "5\r\nhello\r\nzz\r\n", "hel", "Invalid chunk size"},
        {chunked + "5\r\nhello\r\n8000000000000000\r\n", "hel", "Invalid chunk size"},
        // A size of 2 GiB and more is taken; this peer closes long before its end.
        {chunked + "5\r\nhello\r\n80000000\r\nabc", "helloabc",
         "Connection closed before end of body"},
        // A trailer that never ends, or that the peer cuts.
        {chunked + "5\r\nhello\r\n0\r\nX-Trailer: 1\r\n", "hel",
         "Read Error: Connection closed by remote host"},
        {chunked + "5\r\nhello\r\n0\r\nX-Bad: a" + std::string(1, '\0') + "b\r\n\r\n", "hel",
         "NUL byte in response header"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "abc",
         "Connection closed before end of body"},
    };
    for (const Case& c : cases) {
        Outcome outcome = Fetch({c.response});
        ASSERT_TRUE(outcome.headers) << c.response;
        EXPECT_EQ(c.body, outcome.body) << c.response;
        EXPECT_EQ(-1, outcome.last) << c.response;
        EXPECT_EQ(-1, outcome.again) << c.response;
        EXPECT_EQ(c.error, outcome.error) << c.response;
    }
}

TEST_F(HTTPResponseStreamTest, ChunkSizeLinesHoldOnlyHexDigitsBlanksAndExtensions) {
    // Each would otherwise end the body early, or take a wrong length, and report success.
    for (const char* size : {"0x5", "5zz", " 5", "+5", "-5", "5 5", "5\r5", "", "5\v"}) {
        Outcome outcome =
            Fetch({std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n") + size +
                   "\r\nhello\r\n0\r\n\r\n"});
        EXPECT_FALSE(outcome.headers) << size;
        EXPECT_EQ("Invalid chunk size", outcome.error) << size;
    }
}

TEST_F(HTTPResponseStreamTest, AgreesWithCurlOnTheSameResponses) {
    // Responses on which curl and the RFC agree: the body, or a failure.
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string responses[] = {
        chunked + "5\r\nhello\r\n0\r\nX-Checksum: 1\r\n\r\n",
        chunked + "5;a=b\r\nhello\r\n0\r\n\r\n",
        chunked + "5 \r\nhello\r\n0\r\n\r\n",
        chunked + "0x5\r\nhello\r\n0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n"
        "5\r\nhello\r\n0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nContent-Length: 5" + std::string(1, '\0') + "999\r\n\r\nhello",
        "HTTP/1.1 200 OK\r\nContent-Length: 3221225472\r\n\r\nhello",
    };
    for (const std::string& response : responses) {
        LoopbackPeer peer([&response](PeerSocket& socket, std::string&) {
            socket.ReceiveUntil("\r\n\r\n");
            socket.Send(response);
        });
        int status = 0;
        std::string curl_body = CommandOutput(
            "curl -sS -o - http://127.0.0.1:" + std::to_string(peer.Port()) + "/", &status);
        bool curl_succeeded = status == 0;
        Outcome outcome = Fetch({response});
        bool succeeded = outcome.headers && outcome.last == 0;
        std::string label = testing::PrintToString(response.substr(17));
        EXPECT_EQ(curl_succeeded, succeeded) << label << outcome.error;
        // After a failure too: what arrived before it, and never coded bytes.
        EXPECT_EQ(curl_body, outcome.body) << label;
    }
}

TEST_F(HTTPResponseStreamTest, CodingsTheClientCannotUndoGiveNoContent) {
    const std::string chunked_body = "5\r\nhello\r\n0\r\n\r\n";
    struct Case {
        std::string codings;  // the Transfer-Encoding lines
        std::string error;
    } cases[] = {
        {"Transfer-Encoding: gzip, chunked\r\n", "Unsupported transfer coding 'gzip'"},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n",
         "Unsupported transfer coding 'gzip'"},
        {"Transfer-Encoding: chunked, chunked\r\n", "Unsupported transfer coding 'chunked'"},
        {"Transfer-Encoding: chunked\r\nContent-Length: 5\r\nTransfer-Encoding: x-custom\r\n",
         "Unsupported transfer coding 'x-custom'"},
        {"Transfer-Encoding: deflate\r\n", "Unsupported transfer coding 'deflate'"},
    };
    for (const Case& c : cases) {
        Outcome outcome = Fetch({"HTTP/1.1 200 OK\r\n" + c.codings + "\r\n" + chunked_body});
        ASSERT_TRUE(outcome.headers) << c.codings << outcome.error;
        EXPECT_EQ(200, outcome.status) << c.codings;
        EXPECT_EQ(-1, outcome.content_length) << c.codings;
        EXPECT_EQ("", outcome.body) << c.codings;
        EXPECT_EQ(-1, outcome.last) << c.codings;
        EXPECT_EQ(c.error, outcome.error) << c.codings;
    }
    // Without a body there is nothing to undo.
    Outcome outcome =
        Fetch({"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"}, "HEAD");
    EXPECT_TRUE(outcome.headers);
    EXPECT_EQ(0, outcome.last) << outcome.error;
}

TEST_F(HTTPResponseStreamTest, BrokenHeads) {
    const std::string nul(1, '\0');
    struct Case {
        std::string response;
        std::string error;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 3", "Read Error: Connection closed by remote host"},
        {"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\n", "Invalid content length"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\n",
         "Invalid content length"},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "Invalid content length"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nhello",
         "Invalid content length"},
        // A NUL byte would cut the value: 5 would be read where 5\0999 was sent.
        {"HTTP/1.1 200 OK\r\nContent-Length: 5" + nul + "999\r\n\r\nhello",
         "NUL byte in response header"},
        {"HTTP/1.1 200 OK" + nul + "junk\r\n\r\n", "NUL byte in response header"},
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
