/*
 * Extends VariableHash with scopes whose changes can be undone. While depth_ is above 0, Insert,
 * ReplaceVariable, BindReference and a creating Lookup first call Save to record the entry's old
 * index, level and Variable in the current scope's list. PopScope walks that list from its tail,
 * restoring each entry and releasing the Variable the scope installed. At depth 0 changes go
 * straight to the base table, and replaced Variables are released at once.
 */
#include "values/SystemVariableHash.h"

#include <cstring>

#include "values/Dictionary.h"
#include "values/ReferenceVariable.h"
#include "values/Variable.h"

SystemVariableHash::SystemVariableHash(Dictionary* dictionary, int32_t bucketBits, int32_t capacity)
    : VariableHash(dictionary, bucketBits, capacity, 0), scopes_(1) {}

SystemVariableHash::SystemVariableHash(void* context, Dictionary* dictionary,
                                       const VariableHash* source, bool cloneVariables)
    : VariableHash(context, dictionary, source, cloneVariables), scopes_(1) {}

SystemVariableHash::~SystemVariableHash() {
    // Scopes still open at destruction never handed their saved references back, so every record's
    // Variable is released here.
    for (List<SVHEntry>* scope = scopes_.Top(); scope != nullptr; scope = scopes_.Below()) {
        for (SVHEntry* saved = scope->First(); saved != nullptr; saved = scope->Next()) {
            if (saved->variable != nullptr) saved->variable->Release();
            saved->variable = nullptr;
        }
    }
    scopes_.Clear();
}

void SystemVariableHash::Save(int32_t index, int32_t level, Variable* variable) {
    // Appending at the tail lets PopScope, reading from Last backwards, undo the newest change
    // first. Callers reach this only at a depth above 0, when current_ is set.
    current_->Insert(new SVHEntry{index, level, variable}, ListPosition::kTail);
}

int32_t SystemVariableHash::ScopeLevel() { return depth_; }

int32_t SystemVariableHash::Insert(int32_t nameId, const char* name, int32_t length,
                                   Variable* variable) {
    if (depth_ == 0) return VariableHash::Insert(nameId, name, length, variable);
    int32_t text_length = length;
    const char* text = name;
    // A null name is resolved through the dictionary from nameId. A negative length means a
    // NUL-terminated name.
    if (text == nullptr) {
        text = dictionary_->Get(nameId, &text_length);
    } else if (text_length < 0) {
        text_length = static_cast<int32_t>(std::strlen(text));
    }
    int32_t index = FindIndex(text, text_length);
    if (index < 0) {
        index = VariableHash::Insert(nameId, name, length, variable);
        // A name new to the table is recorded with level 0 and no Variable. Closing the scope then
        // empties the slot and releases the Variable instead of removing the name.
        Save(index, 0, nullptr);
        return index;
    }
    // The name is shadowed: the entry's state goes to the scope.
    Save(index, entries_[index].level, entries_[index].variable);
    entries_[index].variable = variable;
    entries_[index].level = depth_;
    return index;
}

bool SystemVariableHash::Lookup(Variable** out, const char* name, int32_t length, bool create) {
    if (depth_ > 0 && create) {
        int32_t index = FindIndex(name, length);
        // An existing entry without a Variable may get one from the base Lookup. Saving its empty
        // state first lets PopScope release it.
        if (index >= 0 && entries_[index].variable == nullptr) Save(index, 0, nullptr);
    }
    return VariableHash::Lookup(out, name, length, create);
}

void SystemVariableHash::ReplaceVariable(Variable* variable) {
    String& name = variable->Name();
    int32_t index = FindIndex(name.Text(), name.Length());
    if (index < 0) {
        Insert(-1, name.Text(), name.Length(), variable);
        return;
    }
    Variable* old = entries_[index].variable;
    entries_[index].variable = variable;
    // Inside a scope the old reference moves into the record. Outside a scope it is released now.
    if (depth_ > 0) {
        Save(index, entries_[index].level, old);
    } else if (old != nullptr) {
        old->Release();
    }
}

void SystemVariableHash::BindReference(int32_t index, Variable* variable) {
    if (index < 0 || index >= count_) return;
    int32_t length = 0;
    const char* name = EntryName(index, &length);
    Variable* old = entries_[index].variable;
    int32_t old_level = entries_[index].level;
    // Indexes outside 0..count_-1 are ignored. The entry gets a ReferenceVariable bearing the
    // entry's own name.
    entries_[index].variable = new ReferenceVariable(name, length, variable);
    entries_[index].level = depth_;
    if (depth_ > 0) {
        Save(index, old_level, old);
    } else if (old != nullptr) {
        old->Release();
    }
}

void SystemVariableHash::SetValueByPath(const char* path, int32_t length, const char* text,
                                        int32_t textLength, bool) {
    VariableHash::SetValueByPath(path, length, text, textLength, false);
}

void SystemVariableHash::PushScope() {
    ++depth_;
    current_ = new List<SVHEntry>(1);
    scopes_.Push(current_);
}

bool SystemVariableHash::PopScope() {
    if (depth_ == 0) return false;
    // Suppose an entry holds A, and the scope sets B and then C, leaving records (A) and (B).
    // Popping restores B and releases C, then restores A and releases B.
    for (SVHEntry* saved = current_->Last(); saved != nullptr; saved = current_->Previous()) {
        VariableHashEntry& entry = entries_[saved->index];
        Variable* now = entry.variable;
        entry.variable = saved->variable;
        entry.level = saved->level;
        saved->variable = nullptr;
        if (now != nullptr) now->Release();
    }
    scopes_.Top();
    delete scopes_.Pop();
    --depth_;
    // current_ goes back to the enclosing scope's list.
    current_ = scopes_.Top();
    return true;
}
