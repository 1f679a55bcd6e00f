// The numbered attribute slots of the tag being compiled (and the dimension
// entries of an array block). The list grows on demand and remembers the
// highest slot used.
#pragma once

#include <memory>
#include <vector>

#include "compiler/AttributeValue.h"

class CompilerParser;

class AttributeValueList {
   public:
    AttributeValueList(CompilerParser* parser, int capacity, int growth);
    virtual ~AttributeValueList() = default;

    AttributeValueList(const AttributeValueList&) = delete;
    AttributeValueList& operator=(const AttributeValueList&) = delete;

    // Slot i, growing the list when needed; raises the highest slot used.
    AttributeValue& Slot(int i);
    // Slot i without growing or marking it used; null beyond the capacity.
    AttributeValue* Peek(int i) const;
    void Grow(int i);
    // Clears slots 0 to count-1; no slot counts as used afterwards.
    void Reset(int count);
    // 1 when any of slots 0 to count-1 is missing or empty.
    int MissingRequired(int count) const;
    // Emits slots start to end-1 in order; end -1 means through the highest
    // slot used. Returns the first nonzero result.
    int EmitRange(int end, int start);

    // Stores a value (slot, or -1 for the value on the stack) into the target
    // of the name slot, through its path, the index and member slots (-1:
    // none) and the dimension entries of an array block. Reports failures.
    int EmitAssignment(int value, int name, int index, int member, AttributeValueList* dimensions,
                       int dimension_count);
    // Binds the name slot's target to the variable of the variable slot, by
    // reference unless COPY (slot 4) is set. Reports failures.
    int EmitReference(int variable, int name, int index, int member, AttributeValueList* dimensions,
                      int dimension_count);
    // The loop headers of ZkFOR and ZkFOREACH.
    int EmitFor(int depth, int label);
    int EmitForeach(int depth, int label);
    // The opening code of ZkSMTP, ending at the label's block.
    int EmitSmtp(int label);

    int Capacity() const { return static_cast<int>(slots_.size()); }
    int HighestUsed() const { return highest_used_; }
    // Whether slot i exists and holds a value (i -1: no).
    bool IsSet(int i) const;

   private:
    // Emits slot i, reporting the slot's error when the emission failed.
    int EmitSlot(int i, int pop, int read_only, int by_reference);
    int EmitElementPath(int name, int index, int member, AttributeValueList* dimensions,
                        int dimension_count, bool dimensions_first);

    CompilerParser* parser_;
    int highest_used_ = -1;
    int growth_;
    std::vector<std::unique_ptr<AttributeValue>> slots_;
};
