// SOCKS4 and SOCKS5 replies as the connection code reads them: NetworkManager::Connect through
// a proxy whose connection is a block of bytes in memory. The first byte chooses the protocol,
// the credentials configured and the kind of target host; the rest is what the proxy answers.
//
// Besides the sanitizers, the target checks that a tunnel is only made after a whole reply and
// that the reply's reader takes no byte past it: what follows belongs to the tunnel.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "net/NetworkSettings.h"
#include "net/WinSockNetworkManager.h"
#include "tests/fuzz/MemoryConnection.h"
#include "tests/net/NetTestSupport.h"

namespace {

// A reply holds at most a few hundred bytes; the rest would only be left to the tunnel.
constexpr size_t kLargestInput = 4096;

// Numeric hosts, and a name a SOCKS5 proxy resolves: nothing here looks a name up.
const char* const kHosts[] = {"192.0.2.7", "2001:db8::7", "www.example.com"};

void Check(bool condition) {
    if (!condition) std::abort();
}

// A manager whose direct connection (to the proxy) is the fuzzer's bytes.
class MemoryProxyManager : public WinSockNetworkManager {
   public:
    MemoryProxyManager(ZirkApplication* application, const uint8_t* data, size_t size)
        : WinSockNetworkManager(application), data_(data), size_(size) {}

    NetworkConnection* ConnectDirect(const char*, int, int) override {
        proxy_ = new MemoryConnection(data_, size_, 0);
        return proxy_;
    }
    MemoryConnection* Proxy() const { return proxy_; }

   private:
    const uint8_t* data_;
    size_t size_;
    MemoryConnection* proxy_ = nullptr;
};

// The length of the whole reply a proxy must send before the tunnel is open, as RFC 1928 and
// 1929 (SOCKS5) and the SOCKS4 protocol lay it out; 0 when the bytes cannot be such a reply.
size_t ReplyLength(int version, const uint8_t* data, size_t size) {
    if (version == 4) return 8;
    if (size < 2) return 0;
    size_t at = data[1] == 2 ? 4 : 2;  // the method choice, and the password status after it
    if (size < at + 5) return 0;
    uint8_t type = data[at + 3];
    size_t address = type == 1 ? 4 : type == 4 ? 16 : 1 + data[at + 4];
    return at + 4 + address + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kLargestInput) return 0;
    static NetTestApplication* application = new NetTestApplication;
    const uint8_t options = data[0];
    int version = (options & 1) != 0 ? 5 : 4;
    int credentials = (options >> 1) % 3;  // none, a user only, a user and a password
    const char* host = kHosts[(options >> 3) % (version == 5 ? 3 : 1)];

    NetTestConfiguration& settings = application->configuration;
    settings.texts[CONFIG_PROXY_HOST] = "proxy.invalid";
    settings.integers[CONFIG_PROXY_PORT] = 1080;
    settings.integers[CONFIG_PROXY_SOCKS_VERSION] = version;
    settings.texts[CONFIG_PROXY_USERNAME] = credentials >= 1 ? "user" : "";
    settings.texts[CONFIG_PROXY_PASSWORD] = credentials == 2 ? "secret" : "";

    MemoryProxyManager manager(application, data + 1, size - 1);
    std::unique_ptr<NetworkConnection> tunnel(manager.Connect(host, 443, 5));
    if (tunnel != nullptr) {
        Check(tunnel.get() == manager.Proxy());
        size_t expected = ReplyLength(version, data + 1, size - 1);
        Check(expected > 0 && manager.Proxy()->Consumed() == expected);
    }
    return 0;
}
