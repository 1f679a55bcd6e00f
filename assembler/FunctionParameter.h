// FunctionParameter: one declared parameter of a function: its name (with the name's index
// in the program's dictionary), whether it is passed by reference, and the index of its entry
// in the function's locals table.
#pragma once

#include <cstdint>

#include "core/String.h"

class FunctionParameter {
   public:
    FunctionParameter(int32_t name_index, const char* name, int32_t length, int32_t by_reference,
                      int32_t local_index)
        : name_index_(name_index),
          name_(name, length),
          by_reference_(by_reference),
          local_index_(local_index) {}
    virtual ~FunctionParameter() = default;

    int32_t NameIndex() const { return name_index_; }
    const String& Name() const { return name_; }
    int32_t ByReference() const { return by_reference_; }
    int32_t LocalIndex() const { return local_index_; }

   private:
    int32_t name_index_;
    String name_;
    int32_t by_reference_;  // 1 by reference, 0 by value
    int32_t local_index_;
};
