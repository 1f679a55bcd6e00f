// Real peers for tests: programs from the system's packages (an HTTP server, SOCKS proxies,
// `openssl s_server`) started on loopback ports chosen at run time, and stopped (also when a
// test fails) when their LocalProcess ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

class LocalProcess {
   public:
    LocalProcess() = default;
    ~LocalProcess() { Stop(); }
    LocalProcess(const LocalProcess&) = delete;
    LocalProcess& operator=(const LocalProcess&) = delete;

    // Starts |argv| (argv[0] is looked up on PATH) in |directory|, its output discarded.
    bool Start(const std::vector<std::string>& argv, const std::string& directory,
               std::string* error);
    // Starts the server that |argv_for_port| gives for a free loopback port, and waits until it
    // accepts connections on it; a port taken meanwhile makes it try another.
    bool StartServer(const std::function<std::vector<std::string>(int port)>& argv_for_port,
                     const std::string& directory, int* port, std::string* error);
    // Ends the program and waits for it; nothing when none runs.
    void Stop();
    bool Running();

   private:
    int process_id_ = -1;
};

// A loopback TCP port with no listener behind it when it is chosen.
int FreeLoopbackPort();
// True when 127.0.0.1 accepts a TCP connection on |port|.
bool LoopbackPortAccepts(int port);
// Runs |argv| in |directory| to its end; true when it exits with 0.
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
