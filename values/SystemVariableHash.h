// A variable table whose changes can be undone scope by scope. Inside a
// scope every change that closing it should undo first saves the entry's
// state (index, level, Variable) in the scope's list; PopScope replays the
// saved states newest first, so each entry ends as it was when the scope
// opened and the Variables the scope put in are released. Scopes nest; a
// saved state belongs to the innermost scope. Variables made by Entry and
// values cleared by ClearValue are not saved.
#pragma once

#include "core/List.h"
#include "core/Stack.h"
#include "values/VariableHash.h"

// The state of one entry before a change in a scope. The record owns the
// reference the entry held on the Variable.
struct SVHEntry {
    int32_t index;
    int32_t level;
    Variable* variable;
};

class SystemVariableHash : public VariableHash {
   public:
    SystemVariableHash(Dictionary* dictionary, int32_t bucketBits, int32_t capacity);
    // A clone of the source table (see VariableHash); scopes are not cloned.
    SystemVariableHash(void* context, Dictionary* dictionary, const VariableHash* source,
                       bool cloneVariables);
    ~SystemVariableHash() override;

    int32_t Insert(int32_t nameId, const char* name, int32_t length, Variable* variable) override;
    void ReplaceVariable(Variable* variable) override;
    void BindReference(int32_t index, Variable* variable) override;
    // Always sets, never appends.
    void SetValueByPath(const char* path, int32_t length, const char* text, int32_t textLength,
                        bool append) override;
    // The scope depth: 0 outside any scope.
    int32_t ScopeLevel() override;
    bool Lookup(Variable** out, const char* name, int32_t length, bool create) override;
    void PushScope() override;
    // False outside any scope.
    bool PopScope() override;

   private:
    void Save(int32_t index, int32_t level, Variable* variable);

    int32_t depth_ = 0;
    Stack<List<SVHEntry>> scopes_;
    List<SVHEntry>* current_ = nullptr;
};
