// zk_download: fetches one URL with the network client (plain or over TLS through the test
// host's OpenSSL interface) and counts the body's bytes, for bench/download.sh to time beside
// curl. Usage: zk_download URL [CA-FILE] [BUFFER-SIZE]. Prints "<status> <bytes>"; exits 1 when
// no response came or the body failed.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/ConsoleApplication.h"
#include "net/HTTPResponseStream.h"
#include "net/WinSockNetworkManager.h"
#include "tests/hostbinding/OpenSSLLibrary.h"

namespace {

// A console application whose TLS contexts come from the OpenSSL library it holds, verified
// against an optional CA file, and which treats no command-line option as known.
class DownloadApplication : public ConsoleApplication {
   public:
    DownloadApplication(int argc, char** argv, const std::string& ca_file)
        : ConsoleApplication(argc, argv), ca_file_(ca_file) {
        // Points the base class's TLS interface at the member library, which lives as long as the
        // application.
        tls_interface_ = static_cast<SSLLibrary*>(&openssl_);
    }
    // Frees the context only when CreateTLSContext made one.
    ~DownloadApplication() override {
        if (tls_context_ != nullptr) openssl_.FreeContext(static_cast<SSLContext*>(tls_context_));
    }

    int PrepareTLSContext(void* parameters) override {
        return ZirkApplication::PrepareTLSContext(parameters);
    }
    // On failure, writes the library's error text into `parameters`, taken as a String, and
    // returns 0; returns 1 when a context was made.
    int CreateTLSContext(void* parameters) override {
        std::string error;
        tls_context_ = openssl_.NewClientContext(ca_file_, &error);
        if (tls_context_ == nullptr) static_cast<String*>(parameters)->Assign(error.c_str());
        return tls_context_ != nullptr ? 1 : 0;
    }
    const char* SystemErrorText() override { return "system error"; }
    // Every option reports that it takes no argument and is not handled.
    int LongOptionTakesArgument(const char*) override { return 0; }
    int ShortOptionTakesArgument(char) override { return 0; }
    int HandleShortOption(char, const char*) override { return 0; }
    int HandleLongOption(const char*, const char*) override { return 0; }

   private:
    OpenSSLLibrary openssl_;
    std::string ca_file_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zk_download URL [CA-FILE] [BUFFER-SIZE]\n");
        return 2;
    }
    // Passes an argument count of 1, so the URL, CA file and buffer size are never parsed as
    // options; an empty CA file is used when none is given.
    DownloadApplication application(1, argv, argc > 2 ? argv[2] : "");
    int buffer_size = argc > 3 ? std::atoi(argv[3]) : 65536;
    // A non-numeric or non-positive size falls back, e.g. "abc" gives 0 from atoi and then 65536.
    if (buffer_size <= 0) buffer_size = 65536;
    WinSockNetworkManager manager(&application);
    NetworkConnection* connection =
        manager.HTTPRequest("GET", argv[1], nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, -1, nullptr, 0, 1.1, 30, 0);
    // No connection: print the manager's error and exit 1.
    if (connection == nullptr) {
        std::fprintf(stderr, "zk_download: %s\n", manager.Error().Text());
        return 1;
    }
    HTTPResponseStream response(connection, 30);
    // Headers that fail to read close the response and exit 1.
    if (!response.ReadHeaders()) {
        std::fprintf(stderr, "zk_download: %s\n", response.Error().Text());
        response.Close();
        return 1;
    }
    std::vector<char> buffer(static_cast<size_t>(buffer_size));
    long long total = 0;
    int count;
    while ((count = response.Read(buffer.data(), buffer_size)) > 0) total += count;
    // Status and byte count are printed even when the body failed; the error then goes to stderr
    // and the exit code is 1.
    std::printf("%d %lld\n", response.StatusCode(), total);
    if (count < 0) std::fprintf(stderr, "zk_download: %s\n", response.Error().Text());
    response.Close();
    return count < 0 ? 1 : 0;
}
