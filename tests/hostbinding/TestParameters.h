// The parameters of one builtin call, as the zkVariableHash a builtin receives: parameter i is
// the i-th variable. Holds a reference on each.
#pragma once

#include <vector>

#include "values/Variable.h"

class TestParameters {
   public:
    explicit TestParameters(std::vector<Variable*> variables) : variables_(std::move(variables)) {
        for (Variable* variable : variables_) variable->Retain();
    }
    ~TestParameters() {
        for (Variable* variable : variables_) variable->Release();
    }
    TestParameters(const TestParameters&) = delete;
    TestParameters& operator=(const TestParameters&) = delete;

    Variable* Index(int index) const {
        if (index < 0 || index >= static_cast<int>(variables_.size())) return nullptr;
        return variables_[static_cast<size_t>(index)];
    }

   private:
    std::vector<Variable*> variables_;
};
