// The network client against real local peers: Python's HTTP server, the SOCKS proxies danted
// and microsocks, and `openssl s_server` with certificates made for the run, over the test
// host's TLS interface on OpenSSL. Every peer listens on a loopback port chosen at run time and
// is stopped when its test ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "net/HTTPResponseStream.h"
#include "net/LoggingNetworkConnection.h"
#include "net/NetworkSettings.h"
#include "net/WinSockNetworkManager.h"
#include "platform/Process.h"
#include "platform/Sockets.h"
#include "tests/hostbinding/LocalPeers.h"
#include "tests/hostbinding/OpenSSLLibrary.h"
#include "tests/support/ProcessWait.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

namespace {

// What one request gave.
struct Outcome {
    // Set when HTTPRequest returned a connection; when false, |error| holds the manager's text and
    // the other fields keep their defaults.
    bool connected = false;
    // ReadHeaders' result; the body is read only when it is true.
    bool headers = false;
    int status = -1;
    int content_length = -1;
    std::string body;
    int last = 0;  // the last result of Read
    // The manager's error when no connection was made, otherwise the response stream's error after
    // reading.
    std::string error;
};

// Options for Fetch; the defaults make a plain GET with no extra headers, no client certificate
// and no pin.
struct Request {
    const char* method = "GET";
    std::string extra_headers;
    int flags = 0;
    const char* certificate_file = nullptr;
    const char* certificate_buffer = nullptr;
    const char* certificate_type = nullptr;
    const char* pin_algorithm = nullptr;
    const char* fingerprint = nullptr;
    int fingerprint_length = -1;
};

// The suite shares one scratch folder holding the certificates, a large page and a small file.
// Each test gets a fresh OpenSSL library, application and manager, so settings written into the
// configuration last for one test only.
class RealPeerTest : public testing::Test {
   protected:
    // A failure to make certificates is stored rather than asserted here; each test's SetUp then
    // fails on it, so every test shows the cause.
    static void SetUpTestSuite() {
        files_ = new TempDir;
        if (!MakeTestCertificates(files_->Path(), &setup_error_)) return;
        std::string page;
        // Numbered lines are added until the page passes 200000 bytes, so its body needs many
        // 8192-byte reads in Read.
        for (int i = 0; page.size() < 200000; i++) page += "line " + std::to_string(i) + "\n";
        files_->Write("page.txt", page);
        files_->Write("small.txt", "small file\n");
    }
    static void TearDownTestSuite() {
        delete files_;
        files_ = nullptr;
    }

    void SetUp() override {
        // Stops the test before any peer starts when the suite's setup failed.
        ASSERT_EQ("", setup_error_);
        // The TLS context made later verifies servers against the suite's ca.pem.
        application_.SetOpenSSL(&openssl_, *files_ / "ca.pem");
        ASSERT_TRUE(application_.SetDataDirectory(files_->Path()));
    }

    static std::string File(const std::string& name) { return TempDir::Read(*files_ / name); }

    // Python's HTTP server over the test files, on every address of localhost.
    int StartHTTPServer(LocalhostServers& server, const char* protocol = "HTTP/1.0") {
        int port = 0;
        std::string error;
        const std::string directory = files_->Path();
        // The lambda builds the command line for one address and one candidate port; the port in
        // use comes back through |port|.
        bool started = server.Start(
            [&](const std::string& address, int candidate) {
                return std::vector<std::string>{
                    "python3",     "-m",      "http.server", "--bind", address,
                    "--directory", directory, "--protocol",  protocol, std::to_string(candidate)};
            },
            directory, &port, &error);
        // A failed start is recorded but does not end the test; the port is returned either way,
        // so callers check HasFailure or fail on the connection.
        EXPECT_TRUE(started) << error;
        return port;
    }

    // `openssl s_server` serving the test files with |certificate| and its key.
    int StartTLSServer(LocalProcess& server, const std::string& certificate, const std::string& key,
                       std::vector<std::string> more = {}) {
        int port = 0;
        std::string error;
        bool started = server.StartServer(
            [&](int candidate) {
                std::vector<std::string> argv = {
                    "openssl", "s_server",  "-accept", "127.0.0.1:" + std::to_string(candidate),
                    "-cert",   certificate, "-key",    key,
                    "-WWW",    "-quiet"};
                // |more| goes after the fixed options, so callers can add s_server options such as
                // -Verify or -servername.
                argv.insert(argv.end(), more.begin(), more.end());
                return argv;
            },
            files_->Path(), &port, &error);
        EXPECT_TRUE(started) << error;
        return port;
    }

    // danted with settings, pid file and log of its own in |work|, on 127.0.0.1; it connects
    // out from every address of localhost, so that a name reaches either family. It runs as the
    // user who runs the tests: started by root, it serves as nobody (a daemon that changes its
    // user); started by anyone else, it keeps that user, as it may take no other.
    static int StartDante(LocalProcess& dante, const TempDir& work) {
        std::string external;
        for (const std::string& address : LocalhostAddresses()) {
            external += "external: " + address + "\n";
        }
        const std::string users =
            geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n" : "";
        int port = 0;
        std::string error;
        bool started = dante.StartServer(
            [&](int candidate) {
                // The config names the candidate port, so it is written again for each port tried;
                // its log and pid file stay in |work|.
                work.Write("danted.conf",
                           "logoutput: " + (work / "danted.log") +
                               "\ninternal: 127.0.0.1 port = " + std::to_string(candidate) + "\n" +
                               external + "clientmethod: none\nsocksmethod: none\n" + users +
                               "client pass { from: 127.0.0.0/8 to: 0/0 }\n"
                               "socks pass { from: 127.0.0.0/8 to: 0/0 }\n");
                return std::vector<std::string>{"danted", "-f", work / "danted.conf", "-p",
                                                work / "danted.pid"};
            },
            work.Path(), &port, &error);
        EXPECT_TRUE(started) << error;
        return port;
    }

    // microsocks on 127.0.0.1, for the user zkuser with the password zkpass.
    static int StartMicrosocks(LocalProcess& microsocks, const TempDir& work) {
        int port = 0;
        std::string error;
        bool started = microsocks.StartServer(
            [](int candidate) {
                return std::vector<std::string>{
                    "microsocks", "-i",     "127.0.0.1", "-p",    std::to_string(candidate),
                    "-u",         "zkuser", "-P",        "zkpass"};
            },
            work.Path(), &port, &error);
        EXPECT_TRUE(started) << error;
        return port;
    }

    // The arguments not taken from |request| are the same for every fetch. A null connection means
    // the request failed before any response, and only the manager's error is kept.
    Outcome Fetch(const std::string& url, const Request& request = Request()) {
        Outcome outcome;
        NetworkConnection* connection = manager_.HTTPRequest(
            request.method, url.c_str(), nullptr, nullptr, 0, request.certificate_file,
            request.certificate_buffer, request.certificate_type, nullptr, request.pin_algorithm,
            request.fingerprint, request.fingerprint_length, request.extra_headers.c_str(), -1, 1.1,
            5, request.flags);
        if (connection == nullptr) {
            outcome.error = Text(manager_.Error());
            return outcome;
        }
        outcome.connected = true;
        Read(connection, request.method, &outcome);
        return outcome;
    }

    static void Read(NetworkConnection* connection, const char* method, Outcome* outcome) {
        HTTPResponseStream response(connection, 5);
        // The method tells the stream whether a body follows: HEAD announces a length yet sends
        // nothing.
        response.SetRequestMethod(method);
        outcome->headers = response.ReadHeaders();
        outcome->status = response.StatusCode();
        outcome->content_length = response.ContentLength();
        if (outcome->headers) {
            char buffer[8192];
            // Reads until Read returns 0 or less; |last| keeps that result, which the tests expect
            // to be 0 after a complete body.
            while ((outcome->last = response.Read(buffer, sizeof buffer)) > 0) {
                outcome->body.append(buffer, outcome->last);
            }
        }
        outcome->error = Text(response.Error());
        response.Close();
    }

    static std::string Local(int port, const std::string& path, const char* scheme = "http",
                             const char* host = "127.0.0.1") {
        return std::string(scheme) + "://" + host + ":" + std::to_string(port) + path;
    }

    static TempDir* files_;
    static std::string setup_error_;
    // Declared before application_, so it is built first and destroyed after it: the application's
    // destructor frees its TLS context through this library.
    OpenSSLLibrary openssl_;
    NetTestApplication application_;
    // Built on application_, which is declared just above, so the application exists first.
    WinSockNetworkManager manager_{&application_};
};

TempDir* RealPeerTest::files_ = nullptr;
std::string RealPeerTest::setup_error_;

TEST_F(RealPeerTest, DirectGetFromPythonsServer) {
    LocalhostServers server;
    int port = StartHTTPServer(server);
    Outcome outcome = Fetch(Local(port, "/page.txt"));
    ASSERT_TRUE(outcome.headers) << outcome.error;
    EXPECT_EQ(200, outcome.status);
    EXPECT_EQ(File("page.txt"), outcome.body);
    EXPECT_EQ(0, outcome.last) << outcome.error;

    // A 404 still has its body read to an end of 0, here with the host given as a name.
    outcome = Fetch(Local(port, "/missing.txt", "http", "localhost"));
    EXPECT_EQ(404, outcome.status);
    EXPECT_EQ(0, outcome.last) << outcome.error;
}

// What curl makes of a HEAD request for |url|: "<status> <Content-Length>", or its wait
// status when it fails.
std::string CurlHead(const std::string& url) {
    // curl writes the headers to a scratch file, and -w prints only the status and Content-Length,
    // so its standard output is one line to compare.
    int status = 0;
    TempDir scratch;
    std::string summary =
        CommandOutput("curl -sS --head -o " + ShellQuote(scratch / "head") +
                          " -w '%{http_code} %header{content-length}' " + ShellQuote(url),
                      &status);
    // A failing curl yields its wait status in the text, which cannot equal the client's "<status>
    // <length>".
    return status == 0 ? summary : "exit status " + std::to_string(status);
}

TEST_F(RealPeerTest, AFileOf3GiBFromPythonsServer) {
    // A sparse file: its length alone once made the response fail at the head. (The body
    // itself is counted past 4 GiB against a scripted peer, which sends faster.)
    const int64_t size = (int64_t{3} << 30) + 7;
    const std::string path = files_->Write("big.bin", "");
    // (3 << 30) + 7 is 3221225479 bytes, above 2147483647, so the length does not fit a 32-bit
    // signed int; resize_file reaches that length without writing the bytes.
    std::filesystem::resize_file(path, size);
    LocalhostServers server;
    int port = StartHTTPServer(server);
    std::string url = Local(port, "/big.bin");
    // Each method gets its own connection and must give the status and length that curl reports
    // for the same URL.
    for (const char* method : {"HEAD", "GET"}) {
        NetworkConnection* connection =
            manager_.HTTPRequest(method, url.c_str(), nullptr, nullptr, 0, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, -1, nullptr, 0, 1.1, 5, 0);
        ASSERT_NE(nullptr, connection) << Text(manager_.Error());
        HTTPResponseStream response(connection, 5);
        response.SetRequestMethod(method);
        ASSERT_TRUE(response.ReadHeaders()) << method << Text(response.Error());
        EXPECT_EQ(CurlHead(url), std::to_string(response.StatusCode()) + " " +
                                     std::to_string(response.ContentLength()))
            << method;
        char buffer[8192];
        // Only the first body read is checked: HEAD must give nothing and GET some bytes; the
        // connection is then closed with most of the body unread.
        EXPECT_EQ(std::string(method) == "HEAD" ? 0 : 1,
                  response.Read(buffer, sizeof buffer) > 0 ? 1 : 0)
            << method << Text(response.Error());
        response.Close();
    }
    std::filesystem::remove(path);
}

TEST_F(RealPeerTest, BodilessAnswersFromPythonsServer) {
    LocalhostServers server;
    // HTTP/1.1 is the protocol under which Python's server answers an Expect header with 100
    // Continue.
    int port = StartHTTPServer(server, "HTTP/1.1");
    struct Case {
        const char* method;
        std::string extra_headers;
        int status;
        std::string body;
    } cases[] = {
        // HEAD announces the file's length and sends nothing.
        {"HEAD", "", 200, ""},
        {"GET", "If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\n", 304, ""},
        // The server answers "100 Continue" before the real response.
        {"GET", "Expect: 100-continue\r\n", 200, File("small.txt")},
    };
    for (const Case& c : cases) {
        Request request;
        request.method = c.method;
        request.extra_headers = c.extra_headers;
        Outcome outcome = Fetch(Local(port, "/small.txt"), request);
        ASSERT_TRUE(outcome.headers) << c.method << c.extra_headers << outcome.error;
        EXPECT_EQ(c.status, outcome.status) << c.method << c.extra_headers;
        EXPECT_EQ(c.body, outcome.body) << c.method << c.extra_headers;
        EXPECT_EQ(0, outcome.last) << c.method << c.extra_headers << outcome.error;
        // A 304 carries no file, so the length is checked only for HEAD and for the GET after 100
        // Continue.
        if (c.status != 304) {
            EXPECT_EQ(static_cast<int>(File("small.txt").size()), outcome.content_length);
        }
    }
}

// Keeps only what reaches the write hook, so the test sees the request text after redaction.
class RecordingConnection : public LoggingNetworkConnection {
   public:
    RecordingConnection(ZirkApplication* application, NetworkConnection* wrapped)
        : LoggingNetworkConnection(application, "peer", -1, 1, wrapped) {}
    void LogRead(const char*, int) override {}
    void LogReadError() override {}
    void LogWrite(const char* data, int count) override { written.append(data, count); }
    void LogWriteError() override {}

    std::string written;
};

TEST_F(RealPeerTest, CredentialsStayOutOfTheWriteLog) {
    LocalhostServers server;
    int port = StartHTTPServer(server);
    // A bare connection, so that SendRequest writes the request through the logging wrapper
    // instead of HTTPRequest writing it.
    NetworkConnection* direct = manager_.Connect("127.0.0.1", port, 5);
    ASSERT_NE(nullptr, direct) << Text(manager_.Error());
    // Read() below closes it.
    RecordingConnection* logging = new RecordingConnection(&application_, direct);
    const char headers[] =
        "Authorization: Basic dXNlcjpzZWNyZXQ=\r\nCookie: session=s3cr3t\r\nX-Plain: shown\r\n";
    std::string host = "127.0.0.1:" + std::to_string(port);
    // The path "small.txt" is passed with its length, 9, and is sent as /small.txt; the host goes
    // with its own length.
    bool sent = manager_.SendRequest(logging, "GET", "small.txt", 9, host.c_str(),
                                     static_cast<int>(host.size()), nullptr, 0, port, nullptr,
                                     nullptr, 0, headers, -1, 1.1, 5);
    EXPECT_TRUE(sent) << Text(manager_.Error());
    // Copied before Read, so the text outlives the wrapper.
    std::string written = logging->written;
    Outcome outcome;
    Read(logging, "GET", &outcome);
    EXPECT_EQ(200, outcome.status);
    EXPECT_EQ(File("small.txt"), outcome.body);
    // Only the values of Authorization and Cookie are replaced; X-Plain and the Host and
    // Connection lines that the client adds are logged as sent.
    EXPECT_EQ("GET /small.txt HTTP/1.1\r\nHost: " + host +
                  "\r\nAuthorization: [redacted]\r\nCookie: [redacted]\r\nX-Plain: shown\r\n"
                  "Connection: close\r\n\r\n",
              written);
}

TEST_F(RealPeerTest, GetsThroughSOCKSProxies) {
    LocalhostServers http;
    int http_port = StartHTTPServer(http);
    TempDir work;
    LocalProcess dante;
    int dante_port = StartDante(dante, work);
    LocalProcess microsocks;
    int microsocks_port = StartMicrosocks(microsocks, work);
    // The starters only record a failure, so the test stops here instead of running every case
    // against a missing peer.
    ASSERT_FALSE(HasFailure()) << "a peer did not start";
    // Dante serves versions 4 and 5 without credentials, to an address or to localhost; microsocks
    // needs zkuser and zkpass, and a wrong password or none must fail with the proxy's SOCKS5
    // error text.
    struct Case {
        int proxy_port;
        int version;
        const char* user;
        const char* password;
        const char* host;
        std::string error;  // empty: the page arrives
    } cases[] = {
        {dante_port, 4, "", "", "127.0.0.1", ""},
        {dante_port, 4, "", "", "localhost", ""},
        {dante_port, 5, "", "", "127.0.0.1", ""},
        {dante_port, 5, "", "", "localhost", ""},
        {microsocks_port, 5, "zkuser", "zkpass", "localhost", ""},
        {microsocks_port, 5, "zkuser", "wrong", "localhost", "SOCKS5: Authentication failed"},
        {microsocks_port, 5, "", "", "localhost", "SOCKS5: No acceptable authentication methods"},
    };
    for (const Case& c : cases) {
        // All five settings are written for each case, so no value carries from one case to the
        // next.
        application_.configuration.texts[CONFIG_PROXY_HOST] = "127.0.0.1";
        application_.configuration.integers[CONFIG_PROXY_PORT] = c.proxy_port;
        application_.configuration.integers[CONFIG_PROXY_SOCKS_VERSION] = c.version;
        application_.configuration.texts[CONFIG_PROXY_USERNAME] = c.user;
        application_.configuration.texts[CONFIG_PROXY_PASSWORD] = c.password;
        Outcome outcome = Fetch(Local(http_port, "/page.txt", "http", c.host));
        std::string label = std::to_string(c.version) + " " + c.user + " " + c.host;
        if (c.error.empty()) {
            EXPECT_EQ(200, outcome.status) << label << outcome.error;
            EXPECT_EQ(File("page.txt"), outcome.body) << label;
        } else {
            // A proxy failure must show before a connection is returned, so the error is the
            // manager's.
            EXPECT_FALSE(outcome.connected) << label;
            EXPECT_EQ(c.error, outcome.error) << label;
        }
    }
    // A target port with no listener behind the proxy.
    application_.configuration.integers[CONFIG_PROXY_PORT] = dante_port;
    application_.configuration.integers[CONFIG_PROXY_SOCKS_VERSION] = 5;
    application_.configuration.texts[CONFIG_PROXY_USERNAME] = "";
    application_.configuration.texts[CONFIG_PROXY_PASSWORD] = "";
    // Uses the same proxy as version 5 without credentials; the target is a fresh free loopback
    // port with nothing listening, so the proxy reports the refusal.
    Outcome refused = Fetch(Local(FreeLoopbackPort(), "/"));
    EXPECT_FALSE(refused.connected);
    // rfind with position 0 matches only at the start, so 0 means the error begins with "SOCKS5:
    // ".
    EXPECT_EQ(0u, refused.error.rfind("SOCKS5: ", 0)) << refused.error;
}

// A listener of another program on the port chosen for a peer (a peer of a test running beside
// this one that took the port after it was chosen) is not taken for the peer's: the wait for the
// peer to listen there fails at once, so that StartServer goes on to another port.
TEST(LocalPeers, AListenerOfAnotherProgramIsNotThePeers) {
    TempDir work;
    // The other program: a process that listens until the test lets it go (the end of `go`).
    int told[2];
    // |told| carries the child's port back to the parent.
    int go[2];
    // O_CLOEXEC keeps these ends out of programs started later, such as sleep; a copy of go[1]
    // there would keep the child's read from reaching end of file.
    ASSERT_EQ(0, pipe2(told, O_CLOEXEC));
    ASSERT_EQ(0, pipe2(go, O_CLOEXEC));
    const int other = ForkProcess([&] {
        close(told[0]);
        // Each side closes the ends it does not use, so end of file on go arrives once the parent
        // closes go[1].
        close(go[1]);
        int port = 0;
        const int listener = platform::ListenLoopback(platform::kFamilyIPv4, &port);
        // On failure the child returns 1 before writing, so its end of told closes and the
        // parent's read of the port gets 0 bytes and fails its assertion.
        if (listener < 0 || write(told[1], &port, sizeof port) != sizeof port) return 1;
        char end;
        // Blocks until the parent closes go[1]; the socket stays listening meanwhile.
        while (read(go[0], &end, 1) > 0) {
        }
        return 0;
    });
    ASSERT_GT(other, 0);
    close(told[1]);
    close(go[0]);
    int port = 0;
    ASSERT_EQ(static_cast<ssize_t>(sizeof port), read(told[0], &port, sizeof port));
    close(told[0]);
    LocalProcess peer;
    std::string error;
    // sleep listens nowhere, so a listener at |port| can only be the other program's.
    ASSERT_TRUE(peer.Start({"sleep", "60"}, work.Path(), &error)) << error;
    EXPECT_FALSE(peer.WaitUntilListening("127.0.0.1", port, &error));
    EXPECT_NE(std::string::npos, error.find("another program listens at 127.0.0.1 port")) << error;
    // The failed wait also stopped the sleep process.
    EXPECT_FALSE(peer.Running());
    // Ends the child's read loop, so the child exits with 0.
    close(go[1]);
    int exit_code = -1;
    EXPECT_TRUE(WaitForProcess(other, &exit_code));
    EXPECT_EQ(0, exit_code);
}

// A test process that dies (an abort, as a sanitizer's, or a kill) takes its peers with it, a
// daemon's helper processes and a daemon that changes its user (danted, run by root) included: the
// keeper of each ends its process group once the test process's descriptors close.
TEST_F(RealPeerTest, PeersEndWithATestProcessThatDies) {
    TempDir work;
    int ids[2];
    // The child writes its peers' ids here; the parent reads to end of file, which comes once the
    // child's write end closes at its death.
    ASSERT_EQ(0, pipe(ids));
    // std::abort ends the child without running the peers' destructors, so their own stop code
    // never runs and the groups must end another way.
    int child = ForkProcess([&] {
        close(ids[0]);
        LocalhostServers http;
        StartHTTPServer(http);
        LocalProcess dante;
        StartDante(dante, work);
        LocalProcess microsocks;
        StartMicrosocks(microsocks, work);
        LocalProcess tls;
        StartTLSServer(tls, "leaf.pem", "leaf.key");
        // One id per HTTP server from LocalhostServers, then dante, microsocks and the TLS server.
        std::vector<pid_t> groups = http.Ids();
        for (LocalProcess* peer : {&dante, &microsocks, &tls}) groups.push_back(peer->Id());
        std::string text;
        for (pid_t group : groups) text += std::to_string(group) + "\n";
        if (write(ids[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 1;
        prctl(PR_SET_DUMPABLE, 0);  // no core file
        std::abort();
    });
    close(ids[1]);
    ASSERT_GT(child, 0);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(ids[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(ids[0]);
    ProcessEnd end;
    ASSERT_TRUE(WaitForProcessEnd(child, &end));
    // SIGABRT shows that the child died by the abort, not by a return.
    EXPECT_EQ(SIGABRT, end.signal);
    std::vector<pid_t> groups;
    std::istringstream lines(text);
    for (pid_t group; lines >> group;) groups.push_back(group);
    // One HTTP server per localhost address plus three other peers: with two localhost addresses,
    // that makes 5 ids.
    ASSERT_EQ(LocalhostAddresses().size() + 3, groups.size()) << text;
    for (pid_t group : groups) {
        ASSERT_GT(group, 0) << "a peer did not start: " << text;
        // Each id names a process group, which must end soon after the test process died.
        EXPECT_TRUE(ProcessGroupEndsSoon(group)) << group;
    }
}

// The scratch folders of a test process that died (its lock free) go when the next one starts;
// those of a running one (its lock held) stay.
TEST(ScratchFolders, ThoseOfADeadTestProcessGoWithTheNextOne) {
    TempDir base;
    // Two folders named with the zirk-tests- prefix and one without it, each holding a .lock file
    // and a test folder with a file.
    for (const char* folder : {"zirk-tests-1-1", "zirk-tests-2-2", "other"}) {
        std::filesystem::create_directories(base / folder + "/zirk-test-1");
        base.Write(std::string(folder) + "/.lock", "");
        base.Write(std::string(folder) + "/zirk-test-1/file", "left");
    }
    // An exclusive flock on the second folder's .lock marks that folder as a running process's;
    // the first folder's lock is free, so it counts as a dead process's.
    int held = open((base / "zirk-tests-2-2/.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(0, flock(held, LOCK_EX));
    TempDir::RemoveAbandonedFolders(base.Path());
    EXPECT_FALSE(TempDir::Exists(base / "zirk-tests-1-1"));
    EXPECT_TRUE(TempDir::Exists(base / "zirk-tests-2-2/zirk-test-1/file"));
    // A folder without the prefix stays, although its lock is free.
    EXPECT_TRUE(TempDir::Exists(base / "other/zirk-test-1/file"));
    // The lock is released only after the checks above.
    close(held);
    // This process's own folder is held.
    TempDir::RemoveAbandonedFolders(std::filesystem::path(TempDir::ProcessFolder()).parent_path());
    // base lies under this process's own folder, so it is still there only if the sweep over that
    // folder's parent left alone a folder whose lock this process holds.
    EXPECT_TRUE(TempDir::Exists(base.Path()));
}

TEST_F(RealPeerTest, TLSServerChecks) {
    // One server per certificate; the chain is verified whatever CONFIG_SSL_FLAGS says.
    struct Server {
        const char* certificate;
        const char* key;
        int port = 0;
        LocalProcess process{};
    } servers[] = {{"leaf.pem", "leaf.key"},
                   {"other.pem", "other.key"},
                   {"iponly.pem", "iponly.key"},
                   {"self.pem", "self.key"},
                   {"expired.pem", "leaf.key"}};
    for (Server& server : servers) {
        server.port = StartTLSServer(server.process, server.certificate, server.key);
    }
    const std::string verify_failed = "certificate verify failed";
    const std::string identity = "Unable to verify server identity";
    // ssl_flags goes to CONFIG_SSL_FLAGS and flags to the request; a case passes when the page
    // arrives, or when |error| appears in the manager's error text.
    struct Case {
        int server;
        const char* host;
        int ssl_flags;
        int flags;
        std::string error;  // empty: the page arrives; else a part of the error
    } cases[] = {
        {0, "localhost", 0, 0, ""},
        {0, "127.0.0.1", 0x4000, 0, ""},
        {1, "localhost", 0, 0, identity},
        {1, "localhost", 0x2000, 0, ""},
        {1, "localhost", 0x2000, 2, identity},
        {1, "127.0.0.1", 0x4000, 0, identity},
        {1, "127.0.0.1", 0x6000, 0, identity},
        {1, "127.0.0.1", 0, 0, identity},
        {1, "127.0.0.1", 0x2000, 0, ""},
        {2, "127.0.0.1", 0, 0, ""},
        {2, "127.0.0.1", 0x4000, 0, ""},
        {2, "127.0.0.1", 0x6000, 0, ""},
        {2, "localhost", 0, 0, identity},
        {3, "localhost", 0, 0, verify_failed},
        {3, "localhost", 0x2000, 0, verify_failed},
        {3, "127.0.0.1", 0x2000, 0, verify_failed},
        {4, "localhost", 0, 0, verify_failed},
        {4, "localhost", 0x2000, 0, verify_failed},
        {4, "127.0.0.1", 0x6000, 0, verify_failed},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so no flag value carries over; each Request starts from its
        // defaults.
        application_.configuration.integers[CONFIG_SSL_FLAGS] = c.ssl_flags;
        Request request;
        request.flags = c.flags;
        Outcome outcome =
            Fetch(Local(servers[c.server].port, "/small.txt", "https", c.host), request);
        // Flags print in decimal: 0x2000 with flags 2 shows as 8192/2.
        std::string label = std::string(servers[c.server].certificate) + " " + c.host + " " +
                            std::to_string(c.ssl_flags) + "/" + std::to_string(c.flags);
        if (c.error.empty()) {
            EXPECT_EQ(200, outcome.status) << label << outcome.error;
            EXPECT_EQ(File("small.txt"), outcome.body) << label;
        } else {
            // A failed check must show before a connection is returned.
            EXPECT_FALSE(outcome.connected) << label;
            EXPECT_NE(std::string::npos, outcome.error.find(c.error)) << label << outcome.error;
        }
    }
}

TEST_F(RealPeerTest, ServerNameChoosesTheCertificate) {
    // The server shows leaf.pem to a client that names localhost and other.pem to the rest.
    LocalProcess server;
    int port =
        StartTLSServer(server, "other.pem", "other.key",
                       {"-servername", "localhost", "-cert2", "leaf.pem", "-key2", "leaf.key"});
    // With CONFIG_SSL_SNI set to 1 the client names localhost and gets leaf.pem; with 0 it names
    // nothing, gets other.pem and fails the identity check for localhost.
    for (int sni : {1, 0}) {
        application_.configuration.integers[CONFIG_SSL_SNI] = sni;
        Outcome outcome = Fetch(Local(port, "/small.txt", "https", "localhost"));
        if (sni == 1) {
            EXPECT_EQ(File("small.txt"), outcome.body) << outcome.error;
        } else {
            EXPECT_EQ("Unable to verify server identity", outcome.error);
        }
    }
}

TEST_F(RealPeerTest, PinnedDigestsFromOpenSSL) {
    // A certificate whose SHA-256 digest holds a zero byte (about one in eight has one).
    std::string digest;
    std::string error;
    // Re-signs the leaf with serials from 100 upward until the SHA-256 digest of the DER
    // certificate holds a zero byte, for at most 300 serials; the assertions after the loop fail
    // if none did.
    for (int serial = 100; serial < 400 && digest.find('\0') == std::string::npos; serial++) {
        ASSERT_TRUE(SignLeafAgain(files_->Path(), serial, "pinned.pem", &error)) << error;
        ASSERT_TRUE(RunProgram(
            {"openssl", "x509", "-in", "pinned.pem", "-outform", "DER", "-out", "pinned.der"},
            files_->Path(), &error))
            << error;
        ASSERT_TRUE(RunProgram(
            {"openssl", "dgst", "-sha256", "-binary", "-out", "pinned.sha256", "pinned.der"},
            files_->Path(), &error))
            << error;
        digest = File("pinned.sha256");
    }
    // A SHA-256 digest is 32 bytes; a zero byte inside it shows that the pin is compared by
    // length, not read as text ending at the zero.
    ASSERT_EQ(32u, digest.size());
    ASSERT_NE(std::string::npos, digest.find('\0'));
    LocalProcess server;
    int port = StartTLSServer(server, "pinned.pem", "leaf.key");
    std::string wrong = digest;
    // Flipping the low bit of the last byte gives a digest one bit away, so a match must compare
    // all 32 bytes.
    wrong[31] = static_cast<char>(wrong[31] ^ 1);
    // Algorithm names match in either case; a SHA-256 digest checked as sha1 is a mismatch, while
    // an unknown name is refused as unsupported.
    struct Case {
        const char* algorithm;
        std::string fingerprint;
        std::string error;
    } cases[] = {
        {"sha256", digest, ""},
        {"SHA256", digest, ""},
        {"sha256", wrong, "Certificate does not match expected fingerprint"},
        {"sha1", digest, "Certificate does not match expected fingerprint"},
        {"md17", digest, "Unsupported certificate pinning algorithm"},
    };
    for (const Case& c : cases) {
        Request request;
        request.pin_algorithm = c.algorithm;
        // Pointer and length are passed together, so the zero byte does not end the fingerprint.
        request.fingerprint = c.fingerprint.data();
        request.fingerprint_length = static_cast<int>(c.fingerprint.size());
        Outcome outcome = Fetch(Local(port, "/small.txt", "https", "localhost"), request);
        if (c.error.empty()) {
            EXPECT_EQ(File("small.txt"), outcome.body) << c.algorithm << outcome.error;
        } else {
            EXPECT_EQ(c.error, outcome.error) << c.algorithm;
        }
    }
}

TEST_F(RealPeerTest, ClientCertificatesThatTheServerRequires) {
    LocalProcess server;
    // -Verify 1 makes s_server require a client certificate, and -CAfile ca.pem names the CA that
    // it checks that certificate against.
    int port =
        StartTLSServer(server, "leaf.pem", "leaf.key", {"-Verify", "1", "-CAfile", "ca.pem"});
    // The DER pair puts the certificate before the key; the PEM file puts the key first while the
    // buffer puts the certificate first, so both PEM orders are tried.
    files_->Write("client-pair.der", File("client.der") + File("client.key.der"));
    files_->Write("client-pair.pem", File("client.key") + File("client.pem"));
    const std::string pem = File("client.pem") + File("client.key");
    struct Case {
        const char* file;
        const char* buffer;
        const char* type;
        std::string error;  // empty: served; else a part of the error
    } cases[] = {
        {nullptr, pem.c_str(), "PEM", ""},
        {"client-pair.pem", nullptr, "", ""},
        {"client-pair.der", nullptr, "asn1", ""},
        // The connection's errno (a non-blocking connect's) has nothing to say about the key.
        {"client.der", nullptr, "asn1", "Error reading client key: Unknown error"},
        // The server refuses the handshake or the request; which comes first varies.
        {nullptr, nullptr, nullptr, "Error"},
    };
    for (const Case& c : cases) {
        Request request;
        request.certificate_file = c.file;
        request.certificate_buffer = c.buffer;
        request.certificate_type = c.type;
        Outcome outcome = Fetch(Local(port, "/small.txt", "https", "localhost"), request);
        // Names a case by its file, or by "buffer" or "none" when no file is given.
        std::string label = c.file != nullptr ? c.file : c.buffer != nullptr ? "buffer" : "none";
        if (c.error.empty()) {
            EXPECT_EQ(File("small.txt"), outcome.body) << label << outcome.error;
        } else {
            // A refused case must not deliver the page, and its error must contain the expected
            // part.
            EXPECT_NE(File("small.txt"), outcome.body) << label;
            EXPECT_NE(std::string::npos, outcome.error.find(c.error)) << label << outcome.error;
        }
    }
}

TEST_F(RealPeerTest, ATLSWriteToAClosedPeerDoesNotEndTheProgram) {
    LocalProcess server;
    int port = StartTLSServer(server, "leaf.pem", "leaf.key");
    NetworkConnection* connection = manager_.HTTPRequest(
        "GET", Local(port, "/small.txt", "https", "localhost").c_str(), nullptr, nullptr, 0,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, -1, nullptr, 0, 1.0, 5, 0);
    ASSERT_NE(nullptr, connection) << Text(manager_.Error());
    // No response stream closes this connection, so the test owns it and deletes it.
    std::unique_ptr<NetworkConnection> owner(connection);
    char buffer[4096];
    // Reads until the response ends, so the writes below meet a peer that has gone.
    while (connection->Read(buffer, sizeof buffer, 5) > 0) {
    }
    // The loop below allows for writes that still succeed after the stop.
    server.Stop();
    // In a child with SIGPIPE's default action, which ends a program on a write to a closed
    // socket unless the write is guarded.
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            std::string data(65536, 'x');
            int result = 0;
            for (int i = 0; i < 100 && result >= 0; i++) {
                // Up to 100 writes of 65536 bytes, 6553600 in all, stopping at the first negative
                // result. Exit code 0 means a write failed and returned, 3 means none failed, and
                // death by SIGPIPE gives no exit code, so only a guarded failed write passes.
                // std::_Exit ends the child without running destructors or exit handlers.
                result = connection->Write(data.data(), static_cast<int>(data.size()), 5);
            }
            std::_Exit(result < 0 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
