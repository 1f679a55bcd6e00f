// ZKBThrowingHost: a host module for tests that passes every host function on to the test host
// (the program's own exports) and can make one chosen call throw instead: std::bad_alloc, as a
// host whose memory runs out might, or the std::length_error of a link buffer grown past what a
// value holds. A library bound to this module (TestHost::Load with it as the host module) runs
// unchanged until ThrowingHostArm makes one of its next host calls throw.
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "hostbinding/HostProvider.h"
#include "platform/WinLibrary.h"

#define ZK_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

long calls = 0;
long throw_at = 0;           // 0: no call throws
const char* only = nullptr;  // counts only the calls of this function; null: of all
bool length_error = false;   // what the chosen call throws
bool thrown = false;

// The test host's own function of that name: the program's export, found before this module's.
void* HostFunction(const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name));
}

// Functions that give something back (free, release, close) are counted but never throw: a host
// does not fail them, and libraries call them from destructors.
bool GivesBack(const char* name) {
    std::string_view text(name);
    for (std::string_view end : {"_Free", "_Release", "_Close"}) {
        if (text.size() > end.size() && text.substr(text.size() - end.size()) == end) return true;
    }
    return false;
}

void CountCall(const char* name, bool may_throw) {
    if (only != nullptr && std::strcmp(name, only) != 0) return;
    if (++calls == throw_at && may_throw) {
        thrown = true;
        if (length_error) throw std::length_error("LinkBuffer: content too long");
        throw std::bad_alloc();
    }
}

}  // namespace

// Counts host calls (of the function `function` only, unless null) from 0 again; the n-th from
// now throws std::bad_alloc, or std::length_error when asked (n = 0: none throws).
ZK_TEST_EXPORT void ThrowingHostArm(long n, const char* function, bool throw_length_error) {
    calls = 0;
    throw_at = n;
    only = function;
    length_error = throw_length_error;
    thrown = false;
}
// The host calls since ThrowingHostArm, and whether the chosen one has thrown.
ZK_TEST_EXPORT long ThrowingHostCalls() { return calls; }
ZK_TEST_EXPORT bool ThrowingHostThrew() { return thrown; }

#define ZK_PASS_ON(result, name, parameters, arguments)                  \
    ZK_TEST_EXPORT result name parameters {                              \
        static const auto zk_host_function =                             \
            reinterpret_cast<result(*) parameters>(HostFunction(#name)); \
        static const bool may_throw = !GivesBack(#name);                 \
        CountCall(#name, may_throw);                                     \
        return zk_host_function arguments;                               \
    }
// The host's own parameters are passed on as they came.
#define ZK_PASS_ON_WIDENED(result, name, host_parameters, parameters, arguments) \
    ZK_TEST_EXPORT result name host_parameters {                                 \
        static const auto zk_host_function =                                     \
            reinterpret_cast<result(*) host_parameters>(HostFunction(#name));    \
        CountCall(#name, true);                                                  \
        return zk_host_function ZK_WIDENED_ARGUMENTS_##name;                     \
    }
#define ZK_WIDENED_ARGUMENTS_zkLinkBuffer_Concat_Char (buffer, character)
#define ZK_WIDENED_ARGUMENTS_zkLinkBuffer_Concat_HexChar (buffer, byte)
ZK_HOST_FUNCTIONS(ZK_PASS_ON, ZK_PASS_ON, ZK_PASS_ON_WIDENED)
