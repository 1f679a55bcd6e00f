// What a builtin library's code includes: the handle types and the host functions as the library
// calls them, plus the two entry points every library exports. The host functions declared here
// are the library's own forwarders (defined in HostBinding.cpp, hidden inside the library); each
// passes its arguments on to the function of that name that the host module exports, as bound by
// zirk_register_library. A host implementing the functions includes HostProvider.h instead.
#pragma once

#include "hostbinding/HostFunctionList.h"
#include "hostbinding/HostTypes.h"

#define ZK_DECLARE_FORWARDER(result, name, parameters, arguments) \
    extern "C" __attribute__((visibility("hidden"))) result name parameters;
#define ZK_DECLARE_WIDENED_FORWARDER(result, name, host_parameters, parameters, arguments) \
    extern "C" __attribute__((visibility("hidden"))) result name parameters;
ZK_HOST_FUNCTIONS(ZK_DECLARE_FORWARDER, ZK_DECLARE_FORWARDER, ZK_DECLARE_WIDENED_FORWARDER)
#undef ZK_DECLARE_FORWARDER
#undef ZK_DECLARE_WIDENED_FORWARDER

// Binds the host functions: looks up all 194 names, in binding order, in the host's module and
// keeps each address (null for a name the module does not export). A null module binds nothing.
// A second call binds again. Defined by the binding unit.
ZIRK_EXPORT void zirk_register_library(void* host_module);

// The library's function descriptor table; the same constant table on every call. Defined by
// each library.
ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table();

// How many host functions the last binding found (0 before any binding). For diagnostics: a
// library never needs it, since the host must export every function the library calls.
__attribute__((visibility("hidden"))) int HostFunctionsBound();
