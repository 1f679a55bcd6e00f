// The host binding every builtin library carries: one slot per host function, the lookup that
// fills the slots from the host's module, and the forwarders through which library code calls
// the host. Everything here is hidden except zirk_register_library.
#include "hostbinding/HostInterface.h"
#include "platform/WinLibrary.h"

namespace {

enum HostSlot : int {
#define ZK_SLOT(result, name, ...) kSlot_##name,
    ZK_HOST_FUNCTIONS(ZK_SLOT, ZK_SLOT, ZK_SLOT)
#undef ZK_SLOT
};

constexpr const char* kHostFunctionNames[] = {
#define ZK_NAME(result, name, ...) #name,
    ZK_HOST_FUNCTIONS(ZK_NAME, ZK_NAME, ZK_NAME)
#undef ZK_NAME
};
static_assert(sizeof(kHostFunctionNames) / sizeof(kHostFunctionNames[0]) == kHostFunctionCount);

// An address as kept in a slot. void (*)() converts to and from every function pointer type.
using HostAddress = void (*)();

// Written only by zirk_register_library, which the host calls before any builtin runs.
HostAddress host_slots[kHostFunctionCount];

}  // namespace

void zirk_register_library(void* host_module) {
    for (int i = 0; i < kHostFunctionCount; i++) {
        // GetProcAddress with a null module would search every loaded library and could find a
        // library's own forwarder, which would then call itself; a null module binds nothing.
        host_slots[i] =
            host_module
                ? reinterpret_cast<HostAddress>(GetProcAddress(host_module, kHostFunctionNames[i]))
                : nullptr;
    }
}

int HostFunctionsBound() {
    int bound = 0;
    for (HostAddress slot : host_slots) bound += slot != nullptr;
    return bound;
}

// Each forwarder calls through its slot with the host's declared parameter types. The slot must
// be bound: the host exports every function the library calls.
#define ZK_FORWARDER(result, name, parameters, arguments)                                  \
    result name parameters {                                                               \
        return reinterpret_cast<result(*) parameters>(host_slots[kSlot_##name]) arguments; \
    }
#define ZK_WIDENED_FORWARDER(result, name, host_parameters, parameters, arguments)              \
    result name parameters {                                                                    \
        return reinterpret_cast<result(*) host_parameters>(host_slots[kSlot_##name]) arguments; \
    }
ZK_HOST_FUNCTIONS(ZK_FORWARDER, ZK_FORWARDER, ZK_WIDENED_FORWARDER)
#undef ZK_FORWARDER
#undef ZK_WIDENED_FORWARDER
