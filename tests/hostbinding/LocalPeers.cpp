#include "tests/hostbinding/LocalPeers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "net/WinSockNetworkManager.h"
#include "platform/Process.h"
#include "platform/Sockets.h"
#include "tests/support/ProcessWait.h"
#include "tests/support/Resolver.h"

namespace {

constexpr int kStartAttempts = 5;
// A peer that has used no processor time for kStartIdle, or still does not listen after
// kStartCeiling, did not start; one slowed by a busy machine is waited for.
constexpr auto kStartIdle = std::chrono::seconds(10);
constexpr auto kStartCeiling = std::chrono::minutes(5);
constexpr int kStopGraceMs = 2000;
constexpr std::size_t kLogShown = 2000;

std::vector<const char*> ArgumentVector(const std::vector<std::string>& argv) {
    std::vector<const char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(argument.c_str());
    pointers.push_back(nullptr);
    return pointers;
}

std::string LogPath(const std::string& directory, const std::string& program) {
    std::string name = program.substr(program.rfind('/') + 1);
    return (directory.empty() ? std::string(".") : directory) + "/" + name + ".log";
}

// The end of a program's log, for a message about it.
std::string LogTail(const std::string& log) {
    std::ifstream in(log, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > kLogShown) text = "..." + text.substr(text.size() - kLogShown);
    return text.empty() ? std::string() : "; its log " + log + ":\n" + text;
}

// Closes every descriptor from 3 on but |keep|.
void CloseAllBut(int keep) {
    if (keep > 3) close_range(3, static_cast<unsigned>(keep) - 1, 0);
    close_range(static_cast<unsigned>(keep) + 1, ~0U, 0);
}

// The keeper of a program: it runs in the copy of the test process that fork made, with only
// async-signal-safe calls (the test process may run threads). It leads a process group that the
// program and everything the program starts belong to, and waits until either the program ends
// (then it ends with the program's exit code, or 128 + its signal, after asking what the
// program left in the group to stop) or |watch| reaches its end: every copy of its other end,
// which only the test process holds, is closed, by Stop or by the test process's death,
// whatever ended it. Then it asks the group to stop (SIGTERM), waits a little, and ends the
// group, itself included (SIGKILL). A keeper ends what a daemon's parent-death signal cannot,
// as the signal does not outlive a change of user (danted's).
[[noreturn]] void Keep(const char* program, char* const* argv, const char* directory, int input,
                       int output, int watch) {
    setpgid(0, 0);
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &action, nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // What a test holds back or ignores is not the program's to.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        action.sa_handler = SIG_DFL;
        for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
            sigaction(signal_number, &action, nullptr);
        if ((directory != nullptr && chdir(directory) != 0) || dup2(input, 0) < 0 ||
            dup2(output, 1) < 0 || dup2(output, 2) < 0) {
            _exit(127);
        }
        execv(program, argv);
        _exit(127);
    }
    if (child < 0) _exit(127);
    // Nothing of the test process's stays open here, so that no other copy of another
    // keeper's watched descriptor lives on in this one.
    CloseAllBut(watch);
    const pid_t group = getpgrp();
    for (;;) {
        struct pollfd ended = {watch, POLLIN, 0};
        int ready = poll(&ended, 1, 50);
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG) == 0 &&
            info.si_pid == child) {
            kill(-group, SIGTERM);
            _exit(info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status);
        }
        if (ready != 0 && !(ready < 0 && errno == EINTR)) break;
    }
    kill(-group, SIGTERM);
    for (int waited = 0; waited < kStopGraceMs; waited += 20) {
        siginfo_t info = {};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG) == 0 &&
            info.si_pid == child) {
            break;
        }
        poll(nullptr, 0, 20);
    }
    kill(-group, SIGKILL);
    _exit(137);
}

// Starts |program| with |argv| in |directory| under a keeper (see Keep) whose process id it
// gives, its output appended to |log| and its standard input empty; |watch| gets the descriptor
// whose closing ends it. -1 with |error| set when it cannot start.
pid_t Spawn(const std::string& program, const std::vector<std::string>& argv,
            const std::string& directory, const std::string& log, int* watch, std::string* error) {
    std::vector<const char*> pointers = ArgumentVector(argv);
    char* const* arguments = const_cast<char* const*>(pointers.data());
    const char* folder = directory.empty() ? nullptr : directory.c_str();
    int output = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int input[2] = {-1, -1};
    int watched[2] = {-1, -1};
    pid_t keeper = -1;
    int fork_error = 0;
    if (output >= 0 && pipe2(input, O_CLOEXEC) == 0 && pipe2(watched, O_CLOEXEC) == 0) {
        keeper = fork();
        fork_error = errno;
        if (keeper == 0) Keep(program.c_str(), arguments, folder, input[0], output, watched[0]);
    }
    for (int descriptor : {output, input[0], input[1], watched[0]}) {
        if (descriptor >= 0) close(descriptor);
    }
    if (keeper < 0) {
        if (watched[1] >= 0) close(watched[1]);
        *error = "cannot start " + program + " (log " + log +
                 "): " + std::strerror(fork_error != 0 ? fork_error : errno);
        return -1;
    }
    // Also here, so that a Stop right after the start finds the group.
    setpgid(keeper, keeper);
    *watch = watched[1];
    return keeper;
}

// The inodes of the TCP sockets listening at `address` (numeric) on `port`, as the kernel lists
// them in /proc/net/tcp or tcp6 (addresses there are the raw bytes, shown as 32-bit words in the
// machine's order).
std::set<unsigned long> ListeningSockets(const std::string& address, int port) {
    std::set<unsigned long> inodes;
    unsigned char wanted[16];
    const bool v6 = address.find(':') != std::string::npos;
    if (inet_pton(v6 ? AF_INET6 : AF_INET, address.c_str(), wanted) != 1) return inodes;
    const size_t length = v6 ? 16 : 4;
    std::ifstream table(v6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode)) {
            continue;
        }
        const size_t colon = local.find(':');
        if (state != "0A" || colon != length * 2 ||
            std::strtol(local.c_str() + colon + 1, nullptr, 16) != port) {
            continue;
        }
        unsigned char bytes[16];
        for (size_t word = 0; word < length / 4; ++word) {
            const auto value =
                static_cast<std::uint32_t>(std::stoul(local.substr(word * 8, 8), nullptr, 16));
            std::memcpy(bytes + word * 4, &value, 4);
        }
        if (std::memcmp(bytes, wanted, length) == 0) inodes.insert(inode);
    }
    return inodes;
}

enum class Holder { kGroup, kOther, kUnknown };

// Whether a process of the process group `group` holds one of `sockets`: kUnknown where the
// descriptors of one of them cannot be read.
Holder SocketHolder(pid_t group, const std::set<unsigned long>& sockets) {
    Holder holder = Holder::kOther;
    ForEachProcess([&](const ProcessStatus& process) {
        if (process.group != group || holder == Holder::kGroup) return;
        const std::string directory = "/proc/" + std::to_string(process.id) + "/fd";
        DIR* descriptors = opendir(directory.c_str());
        if (descriptors == nullptr) {
            if (errno != ENOENT) holder = Holder::kUnknown;
            return;
        }
        while (const dirent* entry = readdir(descriptors)) {
            char target[64];
            const std::string link = directory + "/" + entry->d_name;
            const ssize_t size = readlink(link.c_str(), target, sizeof target - 1);
            if (size <= 0) continue;
            target[size] = '\0';
            unsigned long inode = 0;
            if (std::sscanf(target, "socket:[%lu]", &inode) == 1 && sockets.count(inode) != 0) {
                holder = Holder::kGroup;
                break;
            }
        }
        closedir(descriptors);
    });
    return holder;
}

// True once |process| (a child not yet waited for) has ended; it stays to be waited for, so
// that its id, which names its process group, is not reused meanwhile.
bool HasEnded(pid_t process) {
    siginfo_t info = {};
    while (waitid(P_PID, static_cast<id_t>(process), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) return true;
    }
    return info.si_pid == process;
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
    program_ = argv[0];
    log_ = LogPath(directory, program);
    process_id_ = Spawn(program, argv, directory, log_, &watch_, error);
    return process_id_ >= 0;
}

bool LocalProcess::WaitUntilListening(const std::string& address, int port, std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    auto worked = start;  // when the peer last used the processor
    long long ticks = -1;
    for (int round = 0; Running(); ++round) {
        if (LoopbackPortAccepts(port, address)) {
            // The listener may be another's, which took the port after it was chosen (a peer of
            // a test running beside this one): then the program cannot have it.
            if (SocketHolder(process_id_, ListeningSockets(address, port)) != Holder::kOther) {
                return true;
            }
            *error = "another program listens at " + address + " port " + std::to_string(port);
            Stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto now = std::chrono::steady_clock::now();
        if (round % 25 == 0) {
            // The peer's group but its keeper, which only waits.
            const long long used = ProcessGroupTicks(process_id_, process_id_);
            if (used != ticks) worked = now;
            ticks = used;
        }
        if (now - worked > kStartIdle || now - start > kStartCeiling) break;
    }
    *error = program_ + " did not start listening at " + address + " port " + std::to_string(port);
    Stop();
    *error += LogTail(log_);
    return false;
}

bool LocalProcess::StartServer(
    const std::function<std::vector<std::string>(int port)>& argv_for_port,
    const std::string& directory, int* port, std::string* error) {
    for (int attempt = 0; attempt < kStartAttempts; attempt++) {
        int candidate = FreeLoopbackPort();
        if (!Start(argv_for_port(candidate), directory, error)) return false;
        if (WaitUntilListening("127.0.0.1", candidate, error)) {
            *port = candidate;
            return true;
        }
    }
    return false;
}

void LocalProcess::Stop() {
    if (process_id_ < 0) return;
    // The keeper stops the program and its group, and then itself.
    close(watch_);
    watch_ = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kStopGraceMs);
    while (!HasEnded(process_id_) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-process_id_, SIGKILL);
    while (waitpid(process_id_, nullptr, 0) < 0 && errno == EINTR) {
    }
    process_id_ = -1;
}

bool LocalProcess::Running() { return process_id_ >= 0 && !HasEnded(process_id_); }

bool LocalhostServers::Start(const ArgvFor& argv_for, const std::string& directory, int* port,
                             std::string* error) {
    const std::vector<std::string> addresses = LocalhostAddresses();
    for (int attempt = 0; attempt < kStartAttempts; attempt++) {
        Stop();
        int candidate = FreeLoopbackPort();
        bool started = true;
        for (const std::string& address : addresses) {
            servers_.push_back(std::make_unique<LocalProcess>());
            if (!servers_.back()->Start(argv_for(address, candidate), directory, error)) {
                Stop();
                return false;
            }
            if (!servers_.back()->WaitUntilListening(address, candidate, error)) {
                started = false;
                break;
            }
        }
        if (started) {
            *port = candidate;
            return true;
        }
    }
    Stop();
    return false;
}

std::vector<pid_t> LocalhostServers::Ids() const {
    std::vector<pid_t> ids;
    for (const auto& server : servers_) ids.push_back(server->Id());
    return ids;
}

std::vector<std::string> LocalhostAddresses() {
    std::vector<std::string> addresses = ResolvedAddresses("localhost");
    if (addresses.empty()) addresses.push_back("127.0.0.1");
    return addresses;
}

int FreeLoopbackPort() {
    int port = 0;
    int listener = platform::ListenLoopback(platform::kFamilyIPv4, &port);
    platform::CloseSocket(listener);
    return port;
}

bool LoopbackPortAccepts(int port, const std::string& address) {
    WinSockNetworkManager manager(nullptr);
    std::unique_ptr<NetworkConnection> connection(manager.ConnectDirect(address.c_str(), port, 1));
    return connection != nullptr;
}

bool RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                std::string* error) {
    LocalProcess process;
    if (!process.Start(argv, directory, error)) return false;
    // The keeper ends with the program's exit code.
    siginfo_t info = {};
    while (waitid(P_PID, static_cast<id_t>(process.Id()), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    int exit_code = info.si_code == CLD_EXITED ? info.si_status : -1;
    process.Stop();
    if (exit_code != 0) {
        *error = argv[0] + " failed (" + std::to_string(exit_code) + ")" +
                 LogTail(LogPath(directory, ProgramPath(argv[0])));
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
