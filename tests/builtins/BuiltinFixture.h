// A test fixture for builtin libraries: a test host with one library loaded, one program whose
// script and data storage are fresh temporary directories, and helpers to make argument
// variables, call builtins and read results.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "values/AggregateKey.h"
#include "values/Variable.h"

// A variable the test owns; released when the pointer goes.
struct VariableRelease {
    void operator()(Variable* variable) const {
        if (variable) variable->Release();
    }
};
using OwnedVariable = std::unique_ptr<Variable, VariableRelease>;

// The bytes of a variable's text form.
inline std::string Text(Variable* variable) {
    const String& text = variable->Value();
    return std::string(text.Text(), static_cast<size_t>(text.Length()));
}

class BuiltinFixture : public ::testing::Test {
   protected:
    explicit BuiltinFixture(std::string library) : library_(std::move(library)) {}

    void SetUp() override {
        std::string error;
        ASSERT_NE(host_.Load(library_, &error), nullptr) << error;
        program_ = host_.StartProgram(scripts_.Path(), data_.Path());
    }

    // A text variable kept until the test ends.
    Variable* Value(const std::string& text) {
        Variable* variable = new Variable("", 0, text.data(), static_cast<int>(text.size()));
        kept_.emplace_back(variable);
        return variable;
    }
    Variable* Value(int value) {
        Variable* variable = new Variable("", 0, int32_t{value});
        kept_.emplace_back(variable);
        return variable;
    }
    // What the engine passes for a by-reference parameter: a variable that refers to the
    // caller's variable.
    Variable* ByReference(Variable* variable) {
        Variable* reference = new Variable();
        reference->MakeReference(variable);
        kept_.emplace_back(reference);
        return reference;
    }
    // An array of the texts at 1, 2, ...
    Variable* Array(const std::vector<std::string>& items) {
        Variable* array = new Variable();
        array->MakeAggregate(Variable::kArray);
        int index = 1;
        for (const std::string& item : items) {
            Variable* element = new Variable("", 0, item.data(), static_cast<int>(item.size()));
            array->SetElement(AggregateKey(index++), element);
            element->Release();
        }
        kept_.emplace_back(array);
        return array;
    }

    // Calls a builtin; the result variable is the test's.
    OwnedVariable Call(const std::string& name, std::initializer_list<Variable*> arguments) {
        Variable* result = host_.Call(program_, name, arguments);
        EXPECT_NE(result, nullptr) << "no builtin " << name;
        return OwnedVariable(result);
    }
    std::string CallText(const std::string& name, std::initializer_list<Variable*> arguments) {
        OwnedVariable result = Call(name, arguments);
        return result ? Text(result.get()) : std::string();
    }
    int CallInteger(const std::string& name, std::initializer_list<Variable*> arguments) {
        OwnedVariable result = Call(name, arguments);
        return result ? result->ValueInteger() : -999;
    }

    // An element or member of an aggregate, or null.
    static Variable* Element(Variable* array, int index) {
        return array->Element(AggregateKey(index), false);
    }
    static Variable* Member(Variable* structure, const std::string& name) {
        return structure->Element(AggregateKey(name.data(), static_cast<int>(name.size())), false);
    }

    std::string library_;
    TempDir scripts_;
    TempDir data_;
    TestHost host_;
    TestProgram* program_ = nullptr;
    std::vector<OwnedVariable> kept_;
};
