// A fixture for the tests of one builtin library: a test host that has loaded the library, one
// running program, and helpers that build script values, call builtins and read results back
// as text. Values are held by ScriptValue, which releases its variable.
//
//   class MathTest : public LibraryFixture { MathTest() : LibraryFixture(ZKB_MATH_LIBRARY) {} };
//   ScriptValue r = Call("int", {Text("0x1F")});   // r.Integer() == 31
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "hostbinding/HostTypes.h"
#include "tests/hostbinding/TestHost.h"

class Variable;

// Owns one reference to a variable.
class ScriptValue {
   public:
    ScriptValue() = default;
    explicit ScriptValue(Variable* variable) : variable_(variable) {}
    ScriptValue(ScriptValue&& other) noexcept
        : variable_(std::exchange(other.variable_, nullptr)) {}
    ScriptValue& operator=(ScriptValue&& other) noexcept;
    ScriptValue(const ScriptValue&) = delete;
    ScriptValue& operator=(const ScriptValue&) = delete;
    ~ScriptValue();

    Variable* get() const { return variable_; }
    operator Variable*() const { return variable_; }
    zkVariable Handle() const { return reinterpret_cast<zkVariable>(variable_); }

    // The value's own bytes, integer and double.
    std::string Text() const;
    int Integer() const;
    double Double() const;
    // The value as text for comparisons: a scalar as its bytes, an array as "[1:a,2:b]" and a
    // structure as "{name:value,...}" in the host's member order, nested alike.
    std::string Dump() const;

   private:
    Variable* variable_ = nullptr;
};

// A member of a structure being built.
struct StructMember {
    std::string name;
    ScriptValue* value;
};

class LibraryFixture : public ::testing::Test {
   protected:
    explicit LibraryFixture(std::string path) : path_(std::move(path)) {}
    void SetUp() override;

    // A new variable without a value.
    static ScriptValue Empty();
    static ScriptValue Text(const std::string& text);
    static ScriptValue Integer(int value);
    static ScriptValue Double(double value);
    // An array of texts at indices 1, 2, ...
    static ScriptValue Texts(const std::vector<std::string>& texts);
    // An array holding the given values at indices 1, 2, ... (the values stay usable).
    static ScriptValue Array(std::initializer_list<ScriptValue*> elements);
    static ScriptValue Structure(std::initializer_list<StructMember> members);
    // The element at index of an array, or the member of a structure; empty when missing.
    static ScriptValue Element(const ScriptValue& aggregate, int index);
    static ScriptValue Member(const ScriptValue& aggregate, const std::string& name);

    // Calls a builtin of the program; fails the test when there is none.
    ScriptValue Call(const std::string& name, std::initializer_list<Variable*> arguments);
    ScriptValue Call(const std::string& name, const std::vector<Variable*>& arguments);
    std::string CallText(const std::string& name, std::initializer_list<Variable*> arguments) {
        return Call(name, arguments).Text();
    }
    int CallInteger(const std::string& name, std::initializer_list<Variable*> arguments) {
        return Call(name, arguments).Integer();
    }

    zkProgram ProgramHandle() const { return reinterpret_cast<zkProgram>(program_); }

    std::string path_;
    TestHost host_;
    const TestHost::Library* library_ = nullptr;
    TestProgram* program_ = nullptr;
};
