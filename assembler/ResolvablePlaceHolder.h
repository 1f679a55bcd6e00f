// ResolvablePlaceHolder: a name with a number, the assembler's record for a label's position,
// a reference waiting to be patched, an identifier's index or a function's index. It owns a
// NUL-terminated copy of the name. ResolvablePlaceHolderTree keeps placeholders by name,
// compared byte by byte as unsigned bytes, case-sensitively.
#pragma once

#include <cstdint>

#include "assembler/RBTree.h"

class FunctionContext;

class ResolvablePlaceHolder {
   public:
    ResolvablePlaceHolder(const char* name, int32_t length, int32_t value, FunctionContext* context,
                          int32_t opcode, int32_t operand_number);
    ResolvablePlaceHolder(const ResolvablePlaceHolder&) = delete;
    ResolvablePlaceHolder& operator=(const ResolvablePlaceHolder&) = delete;
    virtual ~ResolvablePlaceHolder();

    const char* Name() const { return name_; }
    int32_t Length() const { return length_; }
    int32_t Value() const { return value_; }
    FunctionContext* Context() const { return context_; }
    int32_t Opcode() const { return opcode_; }
    int32_t OperandNumber() const { return operand_number_; }

   private:
    char* name_;
    int32_t length_;
    int32_t value_;
    FunctionContext* context_;  // for a call reference: where the operand lies
    int32_t opcode_;            // for a label reference: the referring instruction's code
    int32_t operand_number_;    // for a label reference: 1 or 2
};

class ResolvablePlaceHolderTree : public RBTree<ResolvablePlaceHolder, const char*> {
   public:
    explicit ResolvablePlaceHolderTree(int32_t owns_items)
        : RBTree<ResolvablePlaceHolder, const char*>(owns_items) {}
    ~ResolvablePlaceHolderTree() override = default;

    const char* KeyOf(const ResolvablePlaceHolder* item) const override { return item->Name(); }
    int Compare(const char* key, const ResolvablePlaceHolder* item) const override;
};
