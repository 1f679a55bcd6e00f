// Real peers for tests: programs from the system's packages (an HTTP server, SOCKS proxies,
// `openssl s_server`) started on loopback ports chosen at run time, and stopped (also when a
// test fails) when their LocalProcess ends.
//
// Each program runs under a keeper process that leads a process group of their own: the keeper
// ends the group whole (a daemon's helper processes too) on Stop, and also when the test process
// dies (an abort, a kill), which closes the one descriptor the keeper watches. So no server
// outlives its test. What a program writes goes to <name>.log in the directory it runs in; its
// standard input is empty.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class LocalProcess {
   public:
    LocalProcess() = default;
    ~LocalProcess() { Stop(); }
    LocalProcess(const LocalProcess&) = delete;
    LocalProcess& operator=(const LocalProcess&) = delete;

    // Starts |argv| (argv[0] is looked up on PATH) in |directory|.
    bool Start(const std::vector<std::string>& argv, const std::string& directory,
               std::string* error);
    // Starts the server that |argv_for_port| gives for a free loopback port, and waits until it
    // accepts connections on it at 127.0.0.1; a port taken meanwhile makes it try another.
    bool StartServer(const std::function<std::vector<std::string>(int port)>& argv_for_port,
                     const std::string& directory, int* port, std::string* error);
    // Waits until the program started accepts connections at |address| (numeric) on |port|.
    // False, the program stopped and its log in |error|, when it ends or does not listen in
    // time, or when what accepts there is another program's listener.
    bool WaitUntilListening(const std::string& address, int port, std::string* error);
    // Ends the program and everything in its process group, and waits for it; nothing when
    // none runs.
    void Stop();
    bool Running();
    // The process id of the program's keeper (also its process group's), or -1.
    pid_t Id() const { return process_id_; }

   private:
    pid_t process_id_ = -1;
    int watch_ = -1;
    std::string program_;
    std::string log_;
};

// One server for each address that "localhost" resolves to, all on one port, so that whoever
// connects to the name finds it, also a SOCKS proxy that tries only the resolver's first
// address (::1 first on a stock Debian 12, whose hosts file names both).
class LocalhostServers {
   public:
    using ArgvFor = std::function<std::vector<std::string>(const std::string& address, int port)>;

    // Starts |argv_for|'s server on every address of localhost on one free port.
    bool Start(const ArgvFor& argv_for, const std::string& directory, int* port,
               std::string* error);
    void Stop() { servers_.clear(); }
    // The process ids of the servers.
    std::vector<pid_t> Ids() const;

   private:
    std::vector<std::unique_ptr<LocalProcess>> servers_;
};

// The numeric addresses "localhost" resolves to, in the resolver's order; 127.0.0.1 when it
// resolves to none.
std::vector<std::string> LocalhostAddresses();

// A loopback TCP port with no listener behind it when it is chosen.
int FreeLoopbackPort();
// True when 127.0.0.1 (or |address|, numeric) accepts a TCP connection on |port|.
bool LoopbackPortAccepts(int port, const std::string& address = "127.0.0.1");
// Runs |argv| in |directory| to its end (its output to <name>.log there); true when it exits
// with 0.
bool RunProgram(const std::vector<std::string>& argv, const std::string& directory,
                std::string* error);
// The full path of a program on PATH, or empty.
std::string ProgramPath(const std::string& name);

// Makes, with the openssl program, the certificates TLS tests use in |directory| (P-256 keys,
// valid for two days unless said otherwise):
//   ca.pem, ca.key          the CA the tests trust ("TestCA")
//   leaf.pem, leaf.key      signed by the CA for DNS:localhost and IP:127.0.0.1
//   other.pem, other.key    signed by the CA for DNS:other.example
//   iponly.pem, iponly.key  signed by the CA for IP:127.0.0.1 only
//   self.pem, self.key      self-signed for DNS:localhost and IP:127.0.0.1
//   expired.pem             leaf.key's certificate from the CA, valid in January 2020 only
//   client.pem, client.key  a client certificate from the CA, and the same as client.der and
//                           client.key.der (DER)
bool MakeTestCertificates(const std::string& directory, std::string* error);
// Signs leaf.key's request again with serial |serial| into |name| (a certificate with the same
// names as leaf.pem and another digest).
bool SignLeafAgain(const std::string& directory, int serial, const std::string& name,
                   std::string* error);
