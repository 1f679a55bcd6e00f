// What the host handles point to in the test host, and the conversions between the host's codes
// and the value model's.
#pragma once

#include "hostbinding/HostTypes.h"
#include "tests/hostbinding/HostRules.h"
#include "tests/hostbinding/TestParameters.h"
#include "tests/hostbinding/TestProgram.h"
#include "values/Variable.h"
#include "values/VariableList.h"

struct TestFileHandle;
class LinkBuffer;

inline TestProgram* ProgramOf(zkProgram program) { return reinterpret_cast<TestProgram*>(program); }
// The variable of a handle a library passed to the host function `function` (the caller, by
// default); a variable whose last holder released it is reported.
inline Variable* VariableOf(zkVariable variable, const char* function = __builtin_FUNCTION()) {
    auto* real = reinterpret_cast<Variable*>(variable);
    HostRules::CheckLive(function, real);
    return real;
}
inline zkVariable HandleOf(Variable* variable) { return reinterpret_cast<zkVariable>(variable); }
inline VariableList* ListOf(zkVariableList list) { return reinterpret_cast<VariableList*>(list); }
inline TestParameters* ParametersOf(zkVariableHash hash) {
    return reinterpret_cast<TestParameters*>(hash);
}
inline LinkBuffer* BufferOf(zkLinkBuffer buffer) { return reinterpret_cast<LinkBuffer*>(buffer); }
inline TestFileHandle* FileOf(zkFile file) { return reinterpret_cast<TestFileHandle*>(file); }

// zkVariable_Aggregate_Type of a value-model variable (the model numbers its kinds
// 0 structure, 1 array, 2 scalar).
inline int HostAggregateType(Variable* variable) {
    switch (variable->AggregateType()) {
        case Variable::kArray:
            return kHostAggregateArray;
        case Variable::kStructure:
            return kHostAggregateStructure;
        default:
            return kHostAggregateScalar;
    }
}

// zkVariable_Type of a value-model variable: aggregates by their kind, scalars by the form in
// which they were last given (a decimal counts as the host's double).
inline int HostType(Variable* variable) {
    switch (variable->AggregateType()) {
        case Variable::kArray:
            return kHostTypeArray;
        case Variable::kStructure:
            return kHostTypeStructure;
        default:
            break;
    }
    switch (variable->Type()) {
        case Variable::kTypeText:
            return kHostTypeString;
        case Variable::kTypeInteger:
            return kHostTypeInteger;
        case Variable::kTypeDecimal:
            return kHostTypeDouble;
        default:
            return kHostTypeNone;
    }
}

// A length of -1 means NUL-terminated.
inline int TextLength(const char* text, int length) {
    if (length >= 0) return length;
    return text ? static_cast<int>(std::char_traits<char>::length(text)) : 0;
}
