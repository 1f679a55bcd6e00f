/*
 * Routes a variable table's operations to one of two places. When the table is its own target,
 * they go to the plain VariableHash code; otherwise they go to the target table that holds the
 * Variables. The table's own entries only supply names, and each entry's level caches where that
 * name sits in the target. That cache is filled lazily by Resolve, or at once when BindReference,
 * Lookup or Entry insert a new Variable there. Names always reach the target as text with nameId
 * -1, fetched from this table's dictionary when only an id is given. Calls that need no own entry,
 * such as SetValue or Dump, go straight to the target.
 */
#include "values/LinkedVariableHash.h"

#include "values/Dictionary.h"
#include "values/ReferenceVariable.h"
#include "values/Variable.h"

LinkedVariableHash::LinkedVariableHash(Dictionary* dictionary, int32_t bucketBits, int32_t capacity)
    : VariableHash(dictionary, bucketBits, capacity, 0) {}

LinkedVariableHash::LinkedVariableHash(const VariableHash* layout) : VariableHash(layout) {}

int32_t LinkedVariableHash::Resolve(int32_t index) {
    // A negative level means unresolved; a name the target lacks keeps -1, so it is searched for
    // again on every later call.
    if (entries_[index].level < 0) {
        int32_t length = 0;
        const char* name = EntryName(index, &length);
        // An entry without a name stays unresolved.
        if (name != nullptr) entries_[index].level = target_->Find(-1, name, length, nullptr);
    }
    return entries_[index].level;
}

void LinkedVariableHash::InsertIntoTarget(int32_t index, Variable* variable) {
    int32_t length = 0;
    const char* name = EntryName(index, &length);
    // A nameless entry is inserted under the empty text.
    entries_[index].level = target_->Insert(-1, name != nullptr ? name : "", length, variable);
}

int32_t LinkedVariableHash::Insert(int32_t nameId, const char* name, int32_t length,
                                   Variable* variable) {
    if (!Linked()) return VariableHash::Insert(nameId, name, length, variable);
    // With no text the name comes from the dictionary by id; an unknown id inserts under the empty
    // name with length 0.
    if (name == nullptr) name = dictionary_->Get(nameId, &length);
    if (name == nullptr) {
        name = "";
        length = 0;
    }
    // Only the target gains the entry; the own layout and its cached levels are left as they were.
    return target_->Insert(-1, name, length, variable);
}

void LinkedVariableHash::ReplaceVariable(Variable* variable) {
    if (!Linked()) return VariableHash::ReplaceVariable(variable);
    target_->ReplaceVariable(variable);
}

void LinkedVariableHash::SetValue(const char* name, int32_t length, const char* text,
                                  int32_t textLength) {
    if (!Linked()) return VariableHash::SetValue(name, length, text, textLength);
    target_->SetValue(name, length, text, textLength);
}

void LinkedVariableHash::BindReference(int32_t index, Variable* variable) {
    if (!Linked()) return VariableHash::BindReference(index, variable);
    // Indexes outside the own layout are ignored.
    if (index < 0 || index >= count_) return;
    int32_t target_index = Resolve(index);
    if (target_index >= 0) {
        target_->BindReference(target_index, variable);
        return;
    }
    // The target has no such name yet, so a new ReferenceVariable to the given Variable is
    // inserted there and its index cached.
    int32_t length = 0;
    const char* name = EntryName(index, &length);
    InsertIntoTarget(index, new ReferenceVariable(name, length, variable));
}

void LinkedVariableHash::SetValueByPath(const char* path, int32_t length, const char* text,
                                        int32_t textLength, bool append) {
    if (!Linked()) return VariableHash::SetValueByPath(path, length, text, textLength, append);
    target_->SetValueByPath(path, length, text, textLength, append);
}

int32_t LinkedVariableHash::Find(int32_t nameId, const char* name, int32_t length,
                                 VariableHashEntry** entry) {
    if (!Linked()) return VariableHash::Find(nameId, name, length, entry);
    if (name == nullptr) {
        name = dictionary_->Get(nameId, &length);
        // An id the dictionary does not know is reported as not found without asking the target.
        if (name == nullptr) return -1;
    }
    return target_->Find(-1, name, length, entry);
}

int32_t LinkedVariableHash::ScopeLevel() {
    return Linked() ? target_->ScopeLevel() : VariableHash::ScopeLevel();
}

bool LinkedVariableHash::ClearValue(const char* name, int32_t length) {
    return Linked() ? target_->ClearValue(name, length) : VariableHash::ClearValue(name, length);
}

bool LinkedVariableHash::Lookup(Variable** out, const char* name, int32_t length, bool create) {
    if (!Linked()) return VariableHash::Lookup(out, name, length, create);
    int32_t index = FindIndex(name, length);
    // Names outside the own layout are still looked up in the target, so this table sees all of
    // the target's names.
    if (index < 0) return target_->Lookup(out, name, length, create);
    int32_t target_index = Resolve(index);
    // Once the name is in the own layout the result is true even when no Variable came back; *out
    // then keeps its previous value.
    if (target_index >= 0) {
        *out = target_->Entry(target_index, create);
    } else if (create) {
        Variable* variable = new Variable(name, length);
        // The new index is cached so later calls skip the search.
        entries_[index].level = target_->Insert(-1, name, length, variable);
        *out = variable;
    }
    return true;
}

bool LinkedVariableHash::LookupPath(Variable** out, const char* path, int32_t length, bool create) {
    if (!Linked()) return VariableHash::LookupPath(out, path, length, create);
    if (target_->LookupPath(out, path, length, create)) return true;
    // The target's error text is copied so the caller can read it from this table.
    SetError(target_->Error());
    return false;
}

Variable* LinkedVariableHash::Entry(int32_t index, bool create) {
    if (!Linked()) return VariableHash::Entry(index, create);
    if (index < 0 || index >= count_) return nullptr;
    int32_t target_index = Resolve(index);
    if (target_index >= 0) return target_->Entry(target_index, create);
    // Without create, an entry the target lacks yields null and the target is not changed.
    if (!create) return nullptr;
    int32_t length = 0;
    const char* name = EntryName(index, &length);
    Variable* variable = new Variable(name, name != nullptr ? length : 0);
    InsertIntoTarget(index, variable);
    return variable;
}

int32_t LinkedVariableHash::Entries() {
    return Linked() ? target_->Entries() : VariableHash::Entries();
}

void LinkedVariableHash::Dump(VariableList* list) {
    if (Linked()) {
        target_->Dump(list);
    } else {
        VariableHash::Dump(list);
    }
}

void LinkedVariableHash::PushScope() {
    // Unlinked, PushScope does nothing and PopScope reports false.
    if (Linked()) target_->PushScope();
}

bool LinkedVariableHash::PopScope() { return Linked() ? target_->PopScope() : false; }

// Linked tables follow the target's own chain; an unlinked table is the end of it.
VariableHash* LinkedVariableHash::Target() { return Linked() ? target_->Target() : this; }
