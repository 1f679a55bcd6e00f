// What a host includes to implement the engine's host functions: each function as the host
// exports it, under its own name with C linkage. Defining a function with other parameters than
// these fails to compile, so a host cannot drift from what the libraries' forwarders pass.
// A builtin library includes HostInterface.h instead; the two cannot meet in one source file.
#pragma once

#include "hostbinding/HostFunctionList.h"
#include "hostbinding/HostTypes.h"

#define ZK_DECLARE_HOST_FUNCTION(result, name, parameters, arguments) \
    extern "C" result name parameters;
#define ZK_DECLARE_WIDENED_HOST_FUNCTION(result, name, host_parameters, parameters, arguments) \
    extern "C" result name host_parameters;
ZK_HOST_FUNCTIONS(ZK_DECLARE_HOST_FUNCTION, ZK_DECLARE_HOST_FUNCTION,
                  ZK_DECLARE_WIDENED_HOST_FUNCTION)
#undef ZK_DECLARE_HOST_FUNCTION
#undef ZK_DECLARE_WIDENED_HOST_FUNCTION

// The entry points a host looks up in a loaded library.
using BuiltinRegisterEntryPoint = void (*)(void* host_module);
