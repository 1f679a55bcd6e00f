// The function descriptor table a builtin library publishes through its exported
// "zirk_function_table" entry point, shared byte for byte by the library and the program that
// loads it. Integers are little-endian, pointers 64-bit. The entries form an array ending with an
// all-zero entry; readers stop at the first entry whose name is null. Several entries may share
// one entry function or one parameter array.
#pragma once

#include <cstddef>
#include <cstdint>

// One parameter of a builtin function (16 bytes).
struct BuiltinParameterEntry {
    const char* name;           // NUL-terminated
    std::uint32_t name_length;  // length of name in bytes
    std::uint32_t flags;        // kByReference or 0 (by value); no other bit is used

    static constexpr std::uint32_t kByReference = 1;
};

// One builtin function (32 bytes).
struct BuiltinFunctionEntry {
    // The name scripts call the function by, without the "bi_" prefix of its export;
    // NUL-terminated. Lookups compare name_length first, so it must equal the name's length.
    const char* name;
    std::uint32_t name_length;
    std::uint32_t parameter_count;
    const BuiltinParameterEntry* parameters;  // parameter_count records; null when 0
    // The builtin's function. It is called with the program handle, the parameter table, the
    // result variable and a per-program cache slot, in the convention of the host binding.
    void* entry;
};

struct BuiltinFunctionTable {
    static constexpr std::uint32_t kVersion = 1;

    std::uint32_t version;   // kVersion in every library of this system
    std::uint32_t reserved;  // zero
    const BuiltinFunctionEntry* functions;
};

// The library's "zirk_function_table" entry point.
using BuiltinFunctionTableEntryPoint = const BuiltinFunctionTable* (*)();
// The library's "zirk_register_library" (or "ZirkRegisterLibrary") entry point, called once
// after loading with the host program's module handle. It returns nothing, as the libraries
// define it (HostInterface.h): a call through a pointer of another type is undefined.
using LibraryRegisterEntryPoint = void (*)(void* host_module);

static_assert(sizeof(void*) == 8, "the descriptor table layout assumes 64-bit pointers");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the descriptor table is little-endian");
static_assert(sizeof(BuiltinParameterEntry) == 16);
static_assert(offsetof(BuiltinParameterEntry, name) == 0);
static_assert(offsetof(BuiltinParameterEntry, name_length) == 8);
static_assert(offsetof(BuiltinParameterEntry, flags) == 12);
static_assert(sizeof(BuiltinFunctionEntry) == 32);
static_assert(offsetof(BuiltinFunctionEntry, name) == 0);
static_assert(offsetof(BuiltinFunctionEntry, name_length) == 8);
static_assert(offsetof(BuiltinFunctionEntry, parameter_count) == 12);
static_assert(offsetof(BuiltinFunctionEntry, parameters) == 16);
static_assert(offsetof(BuiltinFunctionEntry, entry) == 24);
static_assert(sizeof(BuiltinFunctionTable) == 16);
static_assert(offsetof(BuiltinFunctionTable, version) == 0);
static_assert(offsetof(BuiltinFunctionTable, reserved) == 4);
static_assert(offsetof(BuiltinFunctionTable, functions) == 8);
