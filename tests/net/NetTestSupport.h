// What the network client's tests share: an application with a settings map, a data directory
// and a TLS slot, and a scripted peer on a loopback port that runs in its own thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "core/Configuration.h"
#include "core/ConsoleApplication.h"
#include "core/String.h"
#include "core/win32/Win32FileManager.h"
#include "platform/Sockets.h"

class OpenSSLLibrary;
class SSLLibrary;

class NetTestConfiguration : public Configuration {
   public:
    int32_t GetInteger(uint32_t id) override {
        auto found = integers.find(id);
        return found != integers.end() ? found->second : 0;
    }
    const char* GetValue(uint32_t id, int* length) override {
        auto found = texts.find(id);
        if (found == texts.end()) {
            *length = 0;
            return "";
        }
        *length = static_cast<int>(found->second.size());
        return found->second.data();
    }

    std::map<uint32_t, int32_t> integers;
    std::map<uint32_t, std::string> texts;
};

class NetTestApplication : public ConsoleApplication {
   public:
    NetTestApplication();
    ~NetTestApplication() override;

    Configuration* GetConfiguration() override { return &configuration; }
    FileManager* GetFileManager() override { return files_.get(); }
    const char* SystemErrorText() override { return "system error"; }
    // Makes the TLS context, or fails with |context_error| (written to the String* the network
    // client passes) when |context_fails| is set.
    int CreateTLSContext(void* parameters) override;
    // The console's version refuses TLS; this one behaves as a host's.
    int PrepareTLSContext(void* parameters) override {
        return ZirkApplication::PrepareTLSContext(parameters);
    }

    int LongOptionTakesArgument(const char*) override { return 0; }
    int ShortOptionTakesArgument(char) override { return 0; }
    int HandleShortOption(char, const char*) override { return 0; }
    int HandleLongOption(const char*, const char*) override { return 0; }

    // Installs the TLS interface; the context is made on first use.
    void SetTLS(SSLLibrary* library) { tls_interface_ = library; }
    // Installs OpenSSL as the TLS interface; the context made on first use trusts |ca_file|.
    void SetOpenSSL(OpenSSLLibrary* library, const std::string& ca_file);
    bool SetDataDirectory(const std::string& path);

    NetTestConfiguration configuration;
    bool context_fails = false;
    std::string context_error;

   private:
    static const char* const kArguments[];

    std::unique_ptr<Win32FileManager> files_;
    int context_token_ = 0;
    OpenSSLLibrary* openssl_ = nullptr;
    std::string ca_file_;
};

// The accepted end of a loopback connection, as a scripted peer sees it. Every wait ends after
// a few seconds so that a failing test cannot hang.
class PeerSocket {
   public:
    explicit PeerSocket(int socket) : socket_(socket) {}
    ~PeerSocket() { Close(); }

    // Exactly |count| bytes, or fewer when the client closes first.
    std::string Receive(size_t count);
    // Up to and including |end|, or what came before the client closed.
    std::string ReceiveUntil(const std::string& end);
    // Everything until the client closes.
    std::string ReceiveAll();
    void Send(const std::string& data);
    void Close();
    int Socket() const { return socket_; }

   private:
    // Up to |size| bytes; 0 when the client closed or nothing came in time.
    int ReceiveSome(char* buffer, int size);

    int socket_;
};

// Listens on the loopback address of one family and runs |script| on the first connection in a
// thread. What the script stores in |received| is read after Join.
class LoopbackPeer {
   public:
    using Script = std::function<void(PeerSocket&, std::string& received)>;

    explicit LoopbackPeer(Script script, int family = platform::kFamilyIPv4);
    ~LoopbackPeer() { Join(); }

    int Port() const { return port_; }
    // Waits for the script to end; returns what it recorded.
    const std::string& Join();

   private:
    int listener_ = -1;
    int port_ = 0;
    std::string received_;
    std::thread thread_;
};

// A loopback port with no listener behind it.
int ClosedPort();

// What a shell command writes to its standard output; |status| gets pclose's wait status (0:
// it exited with 0).
std::string CommandOutput(const std::string& command, int* status);

// Bytes written as text, for byte-exact comparisons.
std::string Bytes(std::initializer_list<int> values);

inline std::string Text(const String& text) { return std::string(text.Text(), text.Length()); }
