/*
 * Serves function lookups from the inherited FunctionManager table first and asks the host only on
 * a miss. A host descriptor is turned into a declared external function with its parameters, and
 * later Finds for it are answered from the table.
 */
#include "builtins/ZKBTemplate/ExternalFunctionLookup.h"

#include <cstring>

#include "hostbinding/HostInterface.h"

ExternalFunctionLookup::ExternalFunctionLookup(zkProgram program, Dictionary* dictionary)
    : FunctionManager(dictionary, 8), program_(program) {}

Function* ExternalFunctionLookup::Find(const char* name, int32_t length) const {
    // A negative length means name ends with a NUL: "print" with -1 becomes length 5.
    if (length < 0) length = static_cast<int32_t>(std::strlen(name));
    Function* known = FunctionManager::Find(name, length);
    if (known != nullptr) return known;
    // Finding may learn a function: the table grows, though lookups do not change it otherwise.
    return const_cast<ExternalFunctionLookup*>(this)->Fetch(name, length);
}

Function* ExternalFunctionLookup::Fetch(const char* name, int32_t length) {
    const BuiltinFunctionEntry* entry = zkProgram_Lookup_ExternalFunction(program_, name, length);
    if (entry == nullptr) return nullptr;
    Function* function =
        DeclareExternal(entry->name, static_cast<int32_t>(entry->name_length), kFunctionExternal);
    for (uint32_t i = 0; i < entry->parameter_count; i++) {
        const BuiltinParameterEntry& parameter = entry->parameters[i];
        function->AddParameter(static_cast<int32_t>(parameter.flags), parameter.name,
                               static_cast<int32_t>(parameter.name_length));
    }
    return function;
}
