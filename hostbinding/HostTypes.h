// The handle types of the engine's host interface and the few function types that cross it.
// Builtin libraries and the hosts that load them share these. Every handle is an opaque pointer:
// only the host knows what it points to, and a library never looks inside.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/BuiltinFunctionTable.h"

using zkProgram = struct zkProgram_Handle*;              // the running program
using zkVariable = struct zkVariable_Handle*;            // a script value
using zkVariableHash = struct zkVariableHash_Handle*;    // a variable table; a builtin's parameters
using zkVariableList = struct zkVariableList_Handle*;    // a list of variables with a cursor
using zkLinkBuffer = struct zkLinkBuffer_Handle*;        // a growing byte buffer
using zkFile = struct zkFile_Handle*;                    // an open file of the program's storage
using zkSystemLibrary = struct zkSystemLibrary_Handle*;  // an outside library the host loaded
using zkHTTPResponse = struct zkHTTPResponse_Handle*;    // the answer to an HTTP request
using zkNetworkConnection = struct zkNetworkConnection_Handle*;
using zkDynamicExpression = struct zkDynamicExpression_Handle*;  // a compiled filter expression
using zkDatabase = struct zkDatabase_Handle*;
using zkDatabaseView = struct zkDatabaseView_Handle*;
using zkDatabaseVariable = struct zkDatabaseVariable_Handle*;

extern "C" {

// Runs when a persistent value is replaced, cleared, or when its program ends. A library may pass
// zkProgram_Free itself, whose type this is.
typedef void (*zkPersistentDestructor)(zkProgram program, void* value);

// The entry of a builtin: the running program, the call's parameters (parameter i is
// zkVariableHash_Index(parameters, i)), the variable that receives the result and the cache
// slot of this program and function (null when the program starts, owned by the host).
typedef void (*zkBuiltinFunction)(zkProgram program, zkVariableHash parameters, zkVariable result,
                                  void** cache);

}  // extern "C"

// Storage locations of the zkFile_* functions and zkDirectory_Listing.
constexpr int kHostLocationScript = 1;
constexpr int kHostLocationData = 2;

// zkVariable_Aggregate_Type answers.
constexpr int kHostAggregateScalar = 0;
constexpr int kHostAggregateArray = 1;
constexpr int kHostAggregateStructure = 2;

// zkVariable_Type answers.
constexpr int kHostTypeNone = 0;
constexpr int kHostTypeInteger = 1;
constexpr int kHostTypeDouble = 2;
constexpr int kHostTypeString = 3;
constexpr int kHostTypeStructure = 4;
constexpr int kHostTypeArray = 5;

// The only names a builtin library exports are marked with this: zirk_register_library,
// zirk_function_table and the bi_* entries. Everything else in a library is hidden.
#define ZIRK_EXPORT extern "C" __attribute__((visibility("default")))
