#include "tests/hostbinding/LocalPeers.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "net/WinSockNetworkManager.h"
#include "platform/Process.h"
#include "platform/Sockets.h"

namespace {

constexpr int kStartAttempts = 5;
constexpr auto kStartWait = std::chrono::seconds(10);
constexpr int kStopGraceMs = 2000;

std::vector<const char*> ArgumentVector(const std::vector<std::string>& argv) {
    std::vector<const char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::string ProgramPath(const std::string& name) {
    char path[4096];
    if (FindProgramOnPath(name.c_str(), path, sizeof path)) return path;
    // Daemons live in sbin, which a user's PATH may leave out.
    for (const char* directory : {"/usr/sbin/", "/usr/bin/"}) {
        std::string candidate = directory + name;
        if (FindProgramOnPath(candidate.c_str(), path, sizeof path)) return path;
    }
    return std::string();
}

bool LocalProcess::Start(const std::vector<std::string>& argv, const std::string& directory,
                         std::string* error) {
    Stop();
    std::string program = ProgramPath(argv.at(0));
    if (program.empty()) {
        *error = argv[0] + " is not installed";
        return false;
    }
    std::vector<const char*> pointers = ArgumentVector(argv);
    process_id_ = StartProcessIn(program.c_str(), pointers.data(),
                                 directory.empty() ? nullptr : directory.c_str(), true);
    if (process_id_ < 0) *error = "cannot start " + program;
    return process_id_ >= 0;
}

bool LocalProcess::StartServer(
    const std::function<std::vector<std::string>(int port)>& argv_for_port,
    const std::string& directory, int* port, std::string* error) {
    for (int attempt = 0; attempt < kStartAttempts; attempt++) {
        int candidate = FreeLoopbackPort();
        std::vector<std::string> argv = argv_for_port(candidate);
        if (!Start(argv, directory, error)) return false;
        auto deadline = std::chrono::steady_clock::now() + kStartWait;
        while (Running() && std::chrono::steady_clock::now() < deadline) {
            if (LoopbackPortAccepts(candidate)) {
                *port = candidate;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        *error = argv[0] + " did not start listening on port " + std::to_string(candidate);
        Stop();
    }
    return false;
}

void LocalProcess::Stop() {
    if (process_id_ < 0) return;
    StopProcess(process_id_, kStopGraceMs);
    process_id_ = -1;
}

bool LocalProcess::Running() {
    int exit_code = 0;
    if (process_id_ < 0) return false;
    if (!ProcessHasEnded(process_id_, &exit_code)) return true;
    process_id_ = -1;
    return false;
}

int FreeLoopbackPort() {
    int port = 0;
    int listener = platform::ListenLoopback(platform::kFamilyIPv4, &port);
    platform::CloseSocket(listener);
    return port;
}

bool LoopbackPortAccepts(int port) {
    WinSockNetworkManager manager(nullptr);
    std::unique_ptr<NetworkConnection> connection(manager.ConnectDirect("127.0.0.1", port, 1));
    return connection != nullptr;
}

bool RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                std::string* error) {
    std::string program = ProgramPath(argv.at(0));
    if (program.empty()) {
        *error = argv[0] + " is not installed";
        return false;
    }
    std::vector<const char*> pointers = ArgumentVector(argv);
    int process_id = StartProcessIn(program.c_str(), pointers.data(),
                                    directory.empty() ? nullptr : directory.c_str(), true);
    int exit_code = -1;
    if (process_id < 0 || !WaitForProcess(process_id, &exit_code) || exit_code != 0) {
        *error = argv[0] + " failed (" + std::to_string(exit_code) + ")";
        return false;
    }
    return true;
}

namespace {

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A P-256 key and a request for |subject| (the key file is |name|.key, the request |name|.csr).
bool MakeRequest(const std::string& directory, const std::string& name, const std::string& subject,
                 std::string* error) {
    return RunProgram(
        {"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-subj", subject, "-keyout", name + ".key", "-out", name + ".csr"},
        directory, error);
}

bool SignRequest(const std::string& directory, const std::string& request, const std::string& names,
                 int serial, const std::string& out, std::string* error) {
    WriteFile(directory + "/" + out + ".ext", "subjectAltName=" + names + "\n");
    return RunProgram({"openssl", "x509", "-req", "-in", request + ".csr", "-CA", "ca.pem",
                       "-CAkey", "ca.key", "-set_serial", std::to_string(serial), "-days", "2",
                       "-extfile", out + ".ext", "-out", out},
                      directory, error);
}

}  // namespace

bool MakeTestCertificates(const std::string& directory, std::string* error) {
    const std::string ec[] = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes"};
    std::vector<std::string> ca = {"openssl", "req", "-x509"};
    ca.insert(ca.end(), std::begin(ec), std::end(ec));
    ca.insert(ca.end(),
              {"-subj", "/CN=TestCA", "-days", "2", "-keyout", "ca.key", "-out", "ca.pem"});
    std::vector<std::string> self = {"openssl", "req", "-x509"};
    self.insert(self.end(), std::begin(ec), std::end(ec));
    self.insert(self.end(),
                {"-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                 "-days", "2", "-keyout", "self.key", "-out", "self.pem"});
    WriteFile(directory + "/ca.cnf",
              "[ca]\ndefault_ca=test\n[test]\ndatabase=index.txt\nnew_certs_dir=.\n"
              "serial=serial\ndefault_md=sha256\npolicy=any\n[any]\ncommonName=supplied\n");
    WriteFile(directory + "/index.txt", "");
    WriteFile(directory + "/serial", "1000\n");
    return RunProgram(ca, directory, error) && RunProgram(self, directory, error) &&
           MakeRequest(directory, "leaf", "/CN=localhost", error) &&
           SignRequest(directory, "leaf", "DNS:localhost,IP:127.0.0.1", 1, "leaf.pem", error) &&
           MakeRequest(directory, "other", "/CN=other.example", error) &&
           SignRequest(directory, "other", "DNS:other.example", 2, "other.pem", error) &&
           MakeRequest(directory, "iponly", "/CN=address", error) &&
           SignRequest(directory, "iponly", "IP:127.0.0.1", 3, "iponly.pem", error) &&
           MakeRequest(directory, "client", "/CN=client", error) &&
           SignRequest(directory, "client", "DNS:client.example", 4, "client.pem", error) &&
           RunProgram({"openssl",         "ca",       "-batch",          "-config",  "ca.cnf",
                       "-cert",           "ca.pem",   "-keyfile",        "ca.key",   "-startdate",
                       "20200101000000Z", "-enddate", "20200102000000Z", "-extfile", "leaf.pem.ext",
                       "-notext",         "-in",      "leaf.csr",        "-out",     "expired.pem"},
                      directory, error) &&
           RunProgram(
               {"openssl", "x509", "-in", "client.pem", "-outform", "DER", "-out", "client.der"},
               directory, error) &&
           RunProgram({"openssl", "pkey", "-in", "client.key", "-outform", "DER", "-out",
                       "client.key.der"},
                      directory, error);
}

bool SignLeafAgain(const std::string& directory, int serial, const std::string& name,
                   std::string* error) {
    return SignRequest(directory, "leaf", "DNS:localhost,IP:127.0.0.1", serial, name, error);
}
