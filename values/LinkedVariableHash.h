// The shared behaviour of ReferenceVariableHash and ClonedVariableHash:
// tables that keep a name layout of their own while the Variables live in
// another table, the target. An own entry's level caches the index of the
// same name in the target, -1 until it has been looked up there. Calls that
// are not about the own layout pass to the target. A table that is its own
// target behaves as a plain VariableHash.
#pragma once

#include "values/VariableHash.h"

class LinkedVariableHash : public VariableHash {
   public:
    int32_t Insert(int32_t nameId, const char* name, int32_t length, Variable* variable) override;
    void ReplaceVariable(Variable* variable) override;
    void SetValue(const char* name, int32_t length, const char* text, int32_t textLength) override;
    void BindReference(int32_t index, Variable* variable) override;
    void SetValueByPath(const char* path, int32_t length, const char* text, int32_t textLength,
                        bool append) override;
    int32_t Find(int32_t nameId, const char* name, int32_t length,
                 VariableHashEntry** entry) override;
    int32_t ScopeLevel() override;
    bool ClearValue(const char* name, int32_t length) override;
    bool Lookup(Variable** out, const char* name, int32_t length, bool create) override;
    // A failure carries the target's error text.
    bool LookupPath(Variable** out, const char* path, int32_t length, bool create) override;
    Variable* Entry(int32_t index, bool create) override;
    int32_t Entries() override;
    void Dump(VariableList* list) override;
    void PushScope() override;
    bool PopScope() override;
    // The target's own target, so chains of linked tables end at a table
    // that holds Variables.
    VariableHash* Target() override;

   protected:
    LinkedVariableHash(Dictionary* dictionary, int32_t bucketBits, int32_t capacity);
    explicit LinkedVariableHash(const VariableHash* layout);

    bool Linked() const { return target_ != this; }
    // The target index of an own entry, looked up on first need; -1 when the
    // target has no such name.
    int32_t Resolve(int32_t index);
    // Inserts the Variable into the target under the entry's name and caches
    // its index.
    void InsertIntoTarget(int32_t index, Variable* variable);

    VariableHash* target_ = nullptr;
};
