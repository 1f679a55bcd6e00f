// The parameters of one builtin call, as the zkVariableHash a builtin receives: parameter i is
// the i-th variable. Holds a reference on each; when the call ends, a parameter it held last goes
// to the host's quarantine, so that a library keeping it past the call is caught.
#pragma once

#include <vector>

#include "tests/hostbinding/HostRules.h"
#include "values/Variable.h"

class TestParameters {
   public:
    explicit TestParameters(std::vector<Variable*> variables) : variables_(std::move(variables)) {
        for (Variable* variable : variables_) variable->Retain();
    }
    ~TestParameters() {
        for (Variable* variable : variables_) HostRules::Release("the end of the call", variable);
        if (scratch_) scratch_->Release();
    }
    TestParameters(const TestParameters&) = delete;
    TestParameters& operator=(const TestParameters&) = delete;

    int Count() const { return static_cast<int>(variables_.size()); }
    // Parameter `index`, null outside the call's parameters.
    Variable* Index(int index) const {
        if (index < 0 || index >= Count()) return nullptr;
        return variables_[static_cast<size_t>(index)];
    }
    // What the host answers, after reporting it, for an index outside the parameters: an empty
    // variable of this call's own.
    Variable* Scratch() {
        if (scratch_ == nullptr) scratch_ = new Variable();
        return scratch_;
    }

   private:
    std::vector<Variable*> variables_;
    Variable* scratch_ = nullptr;
};
