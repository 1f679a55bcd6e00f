// Calling a builtin library's rows on the test host with plain C++ values, and reading back what
// they set: texts, integers, array elements and structure members.
//
//   BuiltinCall calls(host, program);
//   Variable* out = calls.Var();                    // a by-reference variable, owned by `calls`
//   Result r = calls("crypto_sha1", {calls.Var("abc"), calls.Var("hex"), out});
//   EXPECT_EQ(r.Integer(), 1);
//   EXPECT_EQ(Text(out), "a9993e...");
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "hostbinding/HostProvider.h"
#include "tests/hostbinding/TestHost.h"
#include "values/Variable.h"

inline zkVariable Handle(Variable* variable) { return reinterpret_cast<zkVariable>(variable); }
inline Variable* VariableOf(zkVariable variable) { return reinterpret_cast<Variable*>(variable); }

inline std::string Text(Variable* variable) {
    if (variable == nullptr) return std::string();
    const String& text = variable->Value();
    return std::string(text.Text() ? text.Text() : "", static_cast<size_t>(text.Length()));
}

// The result variable of one call.
class Result {
   public:
    explicit Result(Variable* variable) : variable_(variable) {}
    ~Result() {
        if (variable_) variable_->Release();
    }
    Result(Result&& other) noexcept : variable_(other.variable_) { other.variable_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    Variable* Get() const { return variable_; }
    bool Unset() const { return zkVariable_Type(Handle(variable_)) == kHostTypeNone; }
    int Integer() const { return variable_->ValueInteger(); }
    std::string Text() const { return ::Text(variable_); }

   private:
    Variable* variable_;
};

// Element `index` of an array, or null.
inline Variable* ElementOf(Variable* array, int index) {
    return VariableOf(zkVariable_Array_Element(index, Handle(array), 0));
}
// Member `name` of a structure, or null.
inline Variable* MemberOf(Variable* structure, const std::string& name) {
    return VariableOf(
        zkVariable_Struct_Member(name.data(), static_cast<int>(name.size()), Handle(structure), 0));
}
inline std::vector<std::string> MemberNames(Variable* aggregate) {
    std::vector<std::string> names;
    zkVariableList list = zkVariableList_Allocate();
    zkVariable_Aggregate_List(Handle(aggregate), list);
    for (zkVariable v = zkVariableList_First(list); v; v = zkVariableList_Next(list)) {
        int length = 0;
        const char* name = zkVariable_Name(v, &length);
        names.emplace_back(name, static_cast<size_t>(length));
    }
    zkVariableList_Free(list);
    return names;
}

class BuiltinCall {
   public:
    BuiltinCall(TestHost* host, TestProgram* program) : host_(host), program_(program) {}
    ~BuiltinCall() {
        for (Variable* variable : variables_) variable->Release();
    }
    BuiltinCall(const BuiltinCall&) = delete;
    BuiltinCall& operator=(const BuiltinCall&) = delete;

    // A variable holding the bytes, kept until the end of the test.
    Variable* Var(const std::string& value = std::string()) {
        variables_.push_back(new Variable("", 0, value.data(), static_cast<int32_t>(value.size())));
        return variables_.back();
    }
    Variable* Int(int value) {
        variables_.push_back(new Variable("", 0, int32_t{value}));
        return variables_.back();
    }

    Result operator()(const std::string& name, std::initializer_list<Variable*> arguments) {
        Variable* result = host_->Call(program_, name, arguments);
        if (result == nullptr) ADD_FAILURE() << "no builtin " << name;
        return Result(result ? result : new Variable());
    }

    TestProgram* Program() const { return program_; }
    zkProgram ProgramHandle() const { return reinterpret_cast<zkProgram>(program_); }

   private:
    TestHost* host_;
    TestProgram* program_;
    std::vector<Variable*> variables_;
};
