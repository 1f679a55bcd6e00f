// The host functions no builtin library of the system calls. The test host binds them like the
// others, but a call means a library uses a function it was not expected to: it stops the test
// program with the function's name.
#include <cstdio>
#include <cstdlib>

#include "hostbinding/HostProvider.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

[[noreturn]] void Unsupported(const char* name) {
    std::fprintf(stderr, "host function %s is not supported by the test host\n", name);
    std::abort();
}

}  // namespace

#define ZK_CALLED(...)
#define ZK_UNSUPPORTED(result, name, parameters, arguments) \
    result name parameters { Unsupported(#name); }
#define ZK_WIDENED(...)
ZK_HOST_FUNCTIONS(ZK_CALLED, ZK_UNSUPPORTED, ZK_WIDENED)
