/*
 * Wraps Variable so that each mutator first checks locked_. Taking a value from an aggregate
 * deep-copies its elements into new ImmutableVariables through CopyImmutableElements, whose copies
 * in turn call SetValueVariable for nested aggregates, and SetElement copies any element that is
 * not an ImmutableVariable. SetLock spreads the lock state down the element tree, and WalkGuard
 * decides whether a variable is walked. Operations that reshape arrays are empty, and null_ is
 * made on first need and released in the destructor.
 */
#include "values/ImmutableVariable.h"

#include "core/List.h"
#include "values/AggregateElementTree.h"
#include "values/CallbackVariableCallback.h"
#include "values/NULLVariable.h"
#include "values/VariableInternal.h"

// locked_ is still false here, so SetValueVariable takes the source's value rather than returning
// at once.
ImmutableVariable::ImmutableVariable(const Variable& source) {
    Variable& from = const_cast<Variable&>(source);
    name_ = from.Name();
    SetValueVariable(&from);
}

// A copy is always unlocked, even from a locked source.
ImmutableVariable::ImmutableVariable(const ImmutableVariable& source)
    : ImmutableVariable(static_cast<const Variable&>(source)) {}

ImmutableVariable::ImmutableVariable(const char* name, int32_t length, const char* text,
                                     int32_t textLength, bool lock)
    : Variable(name, length, text, textLength), locked_(lock) {}

ImmutableVariable::ImmutableVariable(const char* name, int32_t length, int32_t value, bool lock)
    : Variable(name, length, value), locked_(lock) {}

ImmutableVariable::ImmutableVariable(const char* name, int32_t length, uint32_t value, bool lock)
    : Variable(name, length, value), locked_(lock) {}

ImmutableVariable::ImmutableVariable(const char* name, int32_t length, char* buffer,
                                     int32_t bufferLength, int32_t capacity, bool lock)
    : Variable(name, length, buffer, bufferLength, capacity), locked_(lock) {}

ImmutableVariable::ImmutableVariable(const char* name, int32_t length, bool lock)
    : Variable(name, length), locked_(lock) {}

ImmutableVariable::ImmutableVariable(bool lock) : locked_(lock) {}

ImmutableVariable::~ImmutableVariable() {
    if (null_ != nullptr) null_->Release();
}

Variable* ImmutableVariable::Clone(void*) {
    ImmutableVariable* copy = new ImmutableVariable(*this);
    // The copy starts unlocked, so a locked original locks it, together with its ImmutableVariable
    // elements.
    if (locked_) copy->Lock();
    return copy;
}

void ImmutableVariable::Clear() {
    if (!locked_) Variable::Clear();
}

AggregateElementTree* ImmutableVariable::CopyImmutableElements(Variable* source) {
    // When the guard is not entered, null is answered; SetValueVariable then leaves the variable
    // with no value.
    WalkGuard guard(source, kWalkCopy);
    if (!guard.Entered()) return nullptr;
    AggregateElementTree* tree = new AggregateElementTree(1);
    List<AggregateElement> elements(0);
    source->ElementTree()->ToList(&elements);
    for (AggregateElement* e = elements.First(); e != nullptr; e = elements.Next()) {
        // Each element's copy is built by the copy constructor, so nested aggregates are copied at
        // every depth.
        ImmutableVariable* copy = new ImmutableVariable(*e->Variable());
        tree->Insert(new AggregateElement(e->Key(), copy));
        copy->Release();
    }
    return tree;
}

int32_t ImmutableVariable::SetValueVariable(Variable* source) {
    // A locked variable, or one that resolves to itself, answers 1 without change.
    if (locked_) return 1;
    Variable* resolved = source->RealIdentity();
    if (resolved == this) return 1;
    // Values without an element tree go to Variable's setter; only aggregates are deep-copied.
    if (resolved->ElementTree() == nullptr) return Variable::SetValueVariable(resolved);
    SelfHold hold(this, tree_ != nullptr);
    AggregateElementTree* copy = CopyImmutableElements(resolved);
    if (copy != nullptr) {
        InstallTree(copy, resolved->AggregateType());
    } else {
        // A failed copy empties the variable, dropping the old tree, but still answers 1.
        DropTree();
        valid_ = 0;
        native_type_ = kTypeNone;
    }
    return 1;
}

int32_t ImmutableVariable::SetValue(const char* text, int32_t length) {
    return locked_ ? 1 : Variable::SetValue(text, length);
}

int32_t ImmutableVariable::SetValueNocopy(char* buffer, int32_t length, int32_t capacity) {
    if (!locked_) return Variable::SetValueNocopy(buffer, length, capacity);
    // The Nocopy setters hand over ownership, so a locked variable frees what it refuses.
    delete[] buffer;
    return 1;
}

int32_t ImmutableVariable::SetValueInteger(int32_t value) {
    return locked_ ? 1 : Variable::SetValueInteger(value);
}

int32_t ImmutableVariable::SetValueDecimal(const mpd_t* value) {
    return locked_ ? 1 : Variable::SetValueDecimal(value);
}

int32_t ImmutableVariable::SetValueDecimalNocopy(mpd_t* value) {
    if (!locked_) return Variable::SetValueDecimalNocopy(value);
    // The variable's own decimal is not freed, as it still holds that value.
    if (value != nullptr && value != decimal_) mpd_del(value);
    return 1;
}

Variable* ImmutableVariable::Element(const AggregateKey& key, bool create) {
    // Existing elements are found without create, locked or not.
    Variable* found = Variable::Element(key, false);
    if (found != nullptr || !create) return found;
    if (locked_) {
        // A locked variable answers one shared NULLVariable for missing members and leaves its
        // tree unchanged.
        if (null_ == nullptr) null_ = new NULLVariable();
        return null_;
    }
    // Unlocked, a missing member becomes a new unlocked ImmutableVariable inserted under the key.
    ImmutableVariable* member = new ImmutableVariable(false);
    SetElement(key, member);
    member->Release();
    return member;
}

void ImmutableVariable::SetElement(const AggregateKey& key, Variable* variable) {
    if (locked_) return;
    // ImmutableVariable elements are stored as given, without copying.
    if (dynamic_cast<ImmutableVariable*>(variable) != nullptr) {
        Variable::SetElement(key, variable);
        return;
    }
    ImmutableVariable* copy = new ImmutableVariable(*variable);
    Variable::SetElement(key, copy);
    copy->Release();
}

void ImmutableVariable::InsertArrayElement(int32_t, Variable*) {}

void ImmutableVariable::DeleteElement(const AggregateKey&, bool) {}

void ImmutableVariable::DeleteArrayElements(int32_t, int32_t, bool) {}

void ImmutableVariable::ArrayMerge(Variable*, int32_t, int32_t, int32_t, bool) {}

void ImmutableVariable::ArrayCopy(Variable*, int32_t, int32_t, int32_t, bool) {}

int32_t ImmutableVariable::ArrayCollapse() {
    // Anything but an array answers 0; a locked array answers its element count without
    // collapsing.
    if (tree_ == nullptr || aggregate_kind_ != kArray) return 0;
    return locked_ ? ElementsUsed() : Variable::ArrayCollapse();
}

void ImmutableVariable::MakeAggregate(int32_t kind) {
    if (!locked_) Variable::MakeAggregate(kind);
}

void ImmutableVariable::MakeReference(Variable*) {}

void ImmutableVariable::MakeCallbackStruct(CallbackVariableCallback* callback) {
    // The callback is freed so the offer does not leave it behind.
    if (callback != nullptr) callback->Free();
}

void ImmutableVariable::Lock() { SetLock(true); }

void ImmutableVariable::Unlock() { SetLock(false); }

void ImmutableVariable::SetLock(bool lock) {
    // A variable the guard does not enter keeps its state; elements that are not
    // ImmutableVariables are skipped.
    WalkGuard guard(this, kWalkLock);
    if (!guard.Entered()) return;
    locked_ = lock;
    if (tree_ == nullptr) return;
    List<AggregateElement> elements(0);
    tree_->ToList(&elements);
    for (AggregateElement* e = elements.First(); e != nullptr; e = elements.Next()) {
        ImmutableVariable* member = dynamic_cast<ImmutableVariable*>(e->Variable());
        if (member == nullptr) continue;
        if (lock) {
            member->Lock();
        } else {
            member->Unlock();
        }
    }
}
