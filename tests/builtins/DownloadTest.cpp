// wget and wdownload over the test host's stand-in HTTP replies: the status as the result, the
// body in the file whatever the status, and the progress callback that may stop the transfer;
// then over the test host's network client from real local servers (Python's HTTP server,
// `openssl s_server`, a SOCKS proxy).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "net/NetworkSettings.h"
#include "tests/builtins/BuiltinFixture.h"
#include "tests/builtins/support/FileSizeLimit.h"
#include "tests/hostbinding/LocalPeers.h"

namespace {

constexpr char kUrl[] = "http://example.org/file";

// A URL no server answers: a loopback port without a listener.
std::string Unanswered() {
    // wget and wdownload are both expected to return -1 for this URL, and wget makes no file.
    return "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/nothing";
}

// Each test gets the archive builtins and a fresh progress function whose reports land in
// reports_.
class Download : public BuiltinFixture {
   protected:
    Download() : BuiltinFixture(ZKB_ARCHIVE_LIBRARY) {}

    void SetUp() override {
        BuiltinFixture::SetUp();
        // progress(size, total, data): records its arguments; stops once size reaches data.
        program_->DefineFunction(
            "progress", [this](TestProgram&, const std::vector<Variable*>& a, Variable* result) {
                // Records "size/total" as text, so a saturated total shows as 2147483647.
                reports_.push_back(Text(a[0]) + "/" + Text(a[1]));
                // With data 1 the first report of 8192 gives 0 and stops the transfer; with data
                // 1000000 every report gives 1 and the body comes whole.
                result->SetValueInteger(a[0]->ValueInteger() < a[2]->ValueInteger() ? 1 : 0);
                // The call itself succeeds even when it answers 0; stopping comes from the result,
                // not from a failing call.
                return true;
            });
    }

    // Not cleared between calls, so a test that makes several transfers clears it itself.
    std::vector<std::string> reports_;
};

TEST_F(Download, TheStatusIsTheResultAndTheBodyIsKept) {
    std::string body(20000, 'b');
    // The third field is the total the progress callback is given, which need not match the body's
    // length.
    program_->SetHttpReply(kUrl, {200, body, -1});
    program_->SetHttpReply("http://example.org/gone", {404, "missing", -1});
    // Kept in a named string because the case table holds its c_str() pointer, which must outlive
    // the loop.
    const std::string unanswered = Unanswered();
    const struct {
        const char* url;
        const char* path;
        int status;
        std::string content;  // "-" when no file is made
    } cases[] = {
        {kUrl, "got.bin", 200, body},
        {"http://example.org/gone", "gone.html", 404, "missing"},
        {unanswered.c_str(), "none.bin", -1, "-"},
        {kUrl, "no/such/dir/file", -1, "-"},
    };
    for (const auto& c : cases) {
        // The third argument chooses the directory the path is relative to: "data" writes under
        // data_, "script" under scripts_.
        EXPECT_EQ(CallInteger("wget", {Value(c.url), Value(c.path), Value("data")}), c.status)
            << c.url;
        if (c.content == "-") {
            // Both an unanswered URL and a missing directory leave no file at all, unlike a 404,
            // whose body is kept.
            EXPECT_FALSE(TempDir::Exists(data_ / c.path)) << c.path;
        } else {
            EXPECT_EQ(TempDir::Read(data_ / c.path), c.content) << c.path;
        }
    }
    ASSERT_FALSE(program_->HttpRequests().empty());
    // Only the first recorded request is checked: a GET over HTTP 1.1, with wget never resetting
    // the timeout and no file left open.
    EXPECT_EQ(program_->HttpRequests()[0].method, "GET");
    EXPECT_EQ(program_->HttpRequests()[0].version, 1.1);
    EXPECT_EQ(program_->timeout_resets, 0);
    EXPECT_EQ(program_->OpenFiles(), 0);
}

// A body that cannot be written whole (a file-size limit stands for a full disk) fails the
// download with -1 whatever the status; like wget, the file keeps what was written.
TEST_F(Download, AFileThatCannotTakeTheBodyFailsTheDownload) {
    program_->SetHttpReply(kUrl, {200, std::string(20000, 'b'), -1});
    // Half of the 20000-byte body, so the write fails midway and exactly 10000 bytes remain in the
    // file.
    const rlim_t limit = 10000;
    for (const char* row : {"wget", "wdownload"}) {
        int answer = CallWithFileSizeLimit(limit, [&] {
            bool progress = std::string(row) == "wdownload";
            int status = progress
                             ? CallInteger(row, {Value(kUrl), Value("cut.bin"), Value("data"),
                                                 Value(""), Value(0)})
                             : CallInteger(row, {Value(kUrl), Value("cut.bin"), Value("data")});
            // Maps the status to 1 or 0, so that answer 1 means the builtin returned -1.
            return status == -1 ? 1 : 0;
        });
        EXPECT_EQ(answer, 1) << row;
        EXPECT_EQ(TempDir::Read(data_ / "cut.bin"), std::string(limit, 'b')) << row;
    }
}

TEST_F(Download, ProgressIsReportedAfterEveryPiece) {
    // The body of 20000 is longer than the stated total of 12345; reports keep the stated total
    // while the size runs past it.
    program_->SetHttpReply(kUrl, {200, std::string(20000, 'x'), 12345});
    EXPECT_EQ(CallInteger("wdownload", {Value(kUrl), Value("all.bin"), Value("script"),
                                        Value("progress"), Value(1000000)}),
              200);
    // Pieces of 8192 bytes: 8192, 16384, then the last 3616 bytes bring the size to 20000.
    EXPECT_EQ(reports_, (std::vector<std::string>{"8192/12345", "16384/12345", "20000/12345"}));
    EXPECT_EQ(TempDir::Read(scripts_ / "all.bin").size(), 20000u);
    EXPECT_EQ(program_->timeout_resets, 4);  // before each report and once at the end
}

// A total of 2 GiB or more reaches the callback as the largest 32-bit integer, never negative.
TEST_F(Download, ProgressSizesBeyondTheIntegerRangeSaturate) {
    // 2^31, 3·2^30 and 5·2^30 all lie outside the 32-bit range; the 3-byte body gives one report
    // each.
    for (int64_t total : {int64_t{2147483648}, int64_t{3221225472}, int64_t{5368709120}}) {
        reports_.clear();
        program_->SetHttpReply(kUrl, {200, "abc", total});
        EXPECT_EQ(CallInteger("wdownload", {Value(kUrl), Value("big.bin"), Value("data"),
                                            Value("progress"), Value(1000000)}),
                  200);
        EXPECT_EQ(reports_, (std::vector<std::string>{"3/2147483647"})) << total;
    }
}

TEST_F(Download, TheCallbackCanStopTheTransfer) {
    program_->SetHttpReply(kUrl, {200, std::string(20000, 'x'), -1});
    const struct {
        const char* callback;
        size_t written;
        int resets;
    } cases[] = {
        {"progress", 8192, 2},   // answers 0 once 8192 >= 1
        {"undefined", 8192, 2},  // a failing call stops too
        {"", 20000, 1},          // no callback: like wget, with the final reset
    };
    for (const auto& c : cases) {
        program_->timeout_resets = 0;
        EXPECT_EQ(CallInteger("wdownload", {Value(kUrl), Value("part.bin"), Value("data"),
                                            Value(c.callback), Value(1)}),
                  200)
            << c.callback;
        EXPECT_EQ(TempDir::Read(data_ / "part.bin").size(), c.written) << c.callback;
        EXPECT_EQ(program_->timeout_resets, c.resets) << c.callback;
    }
    program_->timeout_resets = 0;
    // An unanswered URL yields no piece and no report, yet the final reset still happens once.
    EXPECT_EQ(CallInteger("wdownload", {Value(Unanswered()), Value("x"), Value("data"),
                                        Value("progress"), Value(1)}),
              -1);
    EXPECT_EQ(program_->timeout_resets, 1);
}

// Same builtins, but the transfers go through the test host's network client to real processes on
// loopback.
class DownloadFromLocalServers : public Download {
   protected:
    void SetUp() override {
        Download::SetUp();
        std::string page;
        // At least 300000 bytes, so a transfer spans many pieces.
        for (int i = 0; page.size() < 300000; i++) page += "row " + std::to_string(i) + "\n";
        served_.Write("page.txt", page);
    }

    // Starts |argv_for_port|'s server in the served directory; its port.
    int Start(LocalProcess& server,
              const std::function<std::vector<std::string>(int port)>& argv_for_port) {
        int port = 0;
        std::string error;
        // EXPECT rather than ASSERT, since the helper returns a value; on failure the port stays 0
        // and later calls fail.
        EXPECT_TRUE(server.StartServer(argv_for_port, served_.Path(), &port, &error)) << error;
        return port;
    }

    // Python's HTTP server over the served directory, on every address of localhost.
    int StartHTTPServer(LocalhostServers& server) {
        int port = 0;
        std::string error;
        EXPECT_TRUE(server.Start(
            [this](const std::string& address, int candidate) {
                // argv for one address and candidate port; the caller starts one such server per
                // address of localhost.
                return std::vector<std::string>{
                    "python3", "-m",          "http.server",  "--bind",
                    address,   "--directory", served_.Path(), std::to_string(candidate)};
            },
            served_.Path(), &port, &error))
            << error;
        return port;
    }

    std::string Page() const { return TempDir::Read(served_ / "page.txt"); }

    TempDir served_;
};

TEST_F(DownloadFromLocalServers, PlainDirectAndThroughASOCKSProxy) {
    LocalhostServers http;
    int port = StartHTTPServer(http);
    // Uses "localhost", so the download reaches a server whichever address the name resolves to.
    std::string url = "http://localhost:" + std::to_string(port) + "/page.txt";
    EXPECT_EQ(CallInteger("wget", {Value(url), Value("direct.txt"), Value("data")}), 200);
    EXPECT_EQ(TempDir::Read(data_ / "direct.txt"), Page());
    EXPECT_EQ(CallInteger("wget", {Value(url + ".missing"), Value("gone.html"), Value("data")}),
              404);

    LocalProcess proxy;
    int proxy_port = Start(proxy, [](int candidate) {
        return std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p",
                                        std::to_string(candidate)};
    });
    // From here the program's connections go through the SOCKS5 proxy; the earlier requests were
    // direct.
    program_->SetSetting(CONFIG_PROXY_HOST, std::string("127.0.0.1"));
    program_->SetSetting(CONFIG_PROXY_PORT, proxy_port);
    program_->SetSetting(CONFIG_PROXY_SOCKS_VERSION, 5);
    EXPECT_EQ(CallInteger("wdownload", {Value(url), Value("proxied.txt"), Value("data"),
                                        Value("progress"), Value(1000000)}),
              200);
    EXPECT_EQ(TempDir::Read(data_ / "proxied.txt"), Page());
    ASSERT_FALSE(reports_.empty());
    // The last report's size and total are equal, both the page's full length.
    EXPECT_EQ(reports_.back(), std::to_string(Page().size()) + "/" + std::to_string(Page().size()));
}

TEST_F(DownloadFromLocalServers, AFileOf3GiBIsFetched) {
    // A sparse file: its length alone once made a download fail at the head.
    std::filesystem::resize_file(served_.Write("big.bin", ""), (int64_t{3} << 30) + 5);
    LocalhostServers http;
    int port = StartHTTPServer(http);
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big.bin";
    // The callback stops the transfer after the first piece; the total it sees saturates.
    EXPECT_EQ(CallInteger("wdownload", {Value(url), Value("big.bin"), Value("data"),
                                        Value("progress"), Value(1)}),
              200)
        << program_->network_error;
    ASSERT_EQ(reports_.size(), 1u);
    // The first piece's size from a real server is not fixed, so the report is compared with what
    // reached the file.
    const std::string received = std::to_string(TempDir::Read(data_ / "big.bin").size());
    EXPECT_EQ(reports_[0], received + "/2147483647");
}

TEST_F(DownloadFromLocalServers, OverTLSWithTheServersChainVerified) {
    std::string error;
    // Writes the files used below by name: ca.pem, leaf.pem with leaf.key, and self.pem with
    // self.key.
    ASSERT_TRUE(MakeTestCertificates(served_.Path(), &error)) << error;
    LocalProcess trusted;
    int port = Start(trusted, [](int candidate) {
        return std::vector<std::string>{
            "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(candidate),
            "-cert",   "leaf.pem", "-key",    "leaf.key",
            "-WWW",    "-quiet"};
    });
    LocalProcess untrusted;
    int self_port = Start(untrusted, [](int candidate) {
        return std::vector<std::string>{
            "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(candidate),
            "-cert",   "self.pem", "-key",    "self.key",
            "-WWW",    "-quiet"};
    });
    // Only ca.pem is trusted: the leaf server's chain verifies, the self-signed one does not.
    program_->SetTrustedCertificates(served_ / "ca.pem");
    const struct {
        std::string url;
        int status;
    } cases[] = {
        {"https://localhost:" + std::to_string(port) + "/page.txt", 200},
        {"https://127.0.0.1:" + std::to_string(port) + "/page.txt", 200},
        {"https://localhost:" + std::to_string(self_port) + "/page.txt", -1},
    };
    for (const auto& c : cases) {
        // Removes any earlier result so that the failing case's check that no file exists is not
        // satisfied or spoiled by a previous case.
        std::remove((data_ / "secure.txt").c_str());
        EXPECT_EQ(CallInteger("wget", {Value(c.url), Value("secure.txt"), Value("data")}), c.status)
            << c.url << " " << program_->network_error;
        if (c.status == 200) {
            EXPECT_EQ(TempDir::Read(data_ / "secure.txt"), Page()) << c.url;
        } else {
            EXPECT_FALSE(TempDir::Exists(data_ / "secure.txt")) << c.url;
            // The verification failure's text is kept in network_error, not in the result, which
            // is just -1.
            EXPECT_NE(program_->network_error.find("certificate verify failed"), std::string::npos)
                << program_->network_error;
        }
    }
}

}  // namespace
