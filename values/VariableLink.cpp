// The reference and callback forms of Variable: switching a live object to
// them and the structure member lookup of a callback structure.
#include "values/AggregateElementTree.h"
#include "values/CallbackVariableCallback.h"
#include "values/Variable.h"
#include "values/VariableInternal.h"

void Variable::MakeReference(Variable* target) {
    if (target == nullptr || target == this) return;
    if (form_ == Form::kReference) {
        if (target == target_ || target->RealIdentity() == RealIdentity()) return;
        // The reference holds one reference on its target per reference it
        // has itself; they all move to the new target.
        Variable* old = target_;
        int32_t n = reference_count_;
        for (int32_t i = 0; i < n; ++i) target->Retain();
        target_ = target;
        for (int32_t i = 0; i < n; ++i) old->Release();
        return;
    }
    if (target->RealIdentity() == this) return;
    SelfHold hold(this, true);
    int32_t n = reference_count_ - 1;
    for (int32_t i = 0; i < n; ++i) target->Retain();
    ReleaseCallback();
    text_.Reset();
    if (decimal_ != nullptr) {
        mpd_del(decimal_);
        decimal_ = nullptr;
    }
    valid_ = 0;
    native_type_ = kTypeNone;
    AggregateElementTree* old = tree_;
    tree_ = nullptr;
    aggregate_kind_ = kScalar;
    form_ = Form::kReference;
    target_ = target;
    // Elements that held this object now release it as a reference, which
    // keeps the count of references on the target equal to its own.
    delete old;
}

void Variable::MakeCallbackStruct(CallbackVariableCallback* callback) {
    if (form_ == Form::kReference) {
        target_->MakeCallbackStruct(callback);
        return;
    }
    if (callback == nullptr || callback != callback_) {
        ReleaseCallback();
        SetLinkCallback(callback);
    }
    form_ = Form::kCallbackStruct;
}

void Variable::SetLinkCallback(CallbackVariableCallback* callback) {
    callback_ = callback;
    if (callback != nullptr) callback->Attach(this);
}

void Variable::ReleaseCallback() {
    CallbackVariableCallback* callback = callback_;
    if (callback == nullptr) return;
    callback_ = nullptr;
    callback->Detach();
    callback->Free();
}

Variable* Variable::CallbackElement(const AggregateKey& key, bool create) {
    if (key.IsIndex()) return PlainElement(key, create);
    bool structure = tree_ != nullptr && aggregate_kind_ == kStructure;
    if (structure) {
        AggregateElement* found = tree_->Find(key);
        if (found != nullptr) return found->Variable();
    }
    bool exists = false;
    if (callback_ != nullptr) {
        AggregateKey asked(key);
        exists = callback_->Member(this, asked);
    }
    structure = tree_ != nullptr && aggregate_kind_ == kStructure;
    if (exists && structure) {
        // The callback may have stored the member in the structure itself.
        AggregateElement* found = tree_->Find(key);
        if (found != nullptr) return found->Variable();
    }
    Variable* scratch = exists && callback_ != nullptr ? callback_->ScratchVariable() : nullptr;
    if (!create) return scratch;
    SelfHold hold(this, tree_ != nullptr);
    if (!structure) InstallTree(new AggregateElementTree(1), kStructure);
    AggregateElement* element = tree_->Find(key);
    if (element == nullptr) {
        element =
            scratch != nullptr ? new AggregateElement(key, scratch) : new AggregateElement(key);
        tree_->Insert(element);
    }
    return element->Variable();
}
