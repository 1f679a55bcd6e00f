/*
 * Implements the Variable value cell. A scalar keeps up to three forms flagged in valid_. Setters
 * replace the value with a single form and drop any element tree, while readers build a missing
 * form on demand through the Rebuild methods, which mark it valid. A reference forwards nearly
 * every call to target_. Aggregates read as 0 as numbers, and as text they give the comma-joined
 * text of their elements, which JoinedLength measures before AppendText fills one block; WalkGuard
 * stops both walks when an aggregate is met inside itself.
 */
#include "values/Variable.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "core/DecimalContext.h"
#include "core/NumberConversion.h"
#include "values/AggregateElementTree.h"
#include "values/CallbackVariableCallback.h"
#include "values/VariableInternal.h"

// Examples: "0", "0.00", "." and "" are false. "0..0" is true at its second point, and "-0" or "
// 0" is true at the first byte that is neither '0' nor '.'.
bool TextIsTrue(const char* text, int32_t length) {
    if (length < 0) length = static_cast<int32_t>(std::strlen(text));
    bool point = false;
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == '0') continue;
        if (text[i] != '.' || point) return true;
        point = true;
    }
    return false;
}

Variable::Variable() {}

Variable::Variable(const char* name, int32_t length) : name_(name, length) {}

Variable::Variable(const char* name, int32_t length, int32_t value)
    : name_(name, length), integer_(value), valid_(kValidInteger), native_type_(kTypeInteger) {}

// Held as a decimal because values above INT32_MAX do not fit integer_. The conversion's status is
// not read.
Variable::Variable(const char* name, int32_t length, uint32_t value)
    : name_(name, length), valid_(kValidDecimal), native_type_(kTypeDecimal) {
    uint32_t status = 0;
    decimal_ = mpd_qnew();
    mpd_qset_u32(decimal_, value, DecimalContext(), &status);
}

Variable::Variable(const char* name, int32_t length, const mpd_t* value)
    : name_(name, length),
      decimal_(DecimalCopy(nullptr, value)),
      valid_(kValidDecimal),
      native_type_(kTypeDecimal) {}

Variable::Variable(const String& name, const String& text)
    : name_(name), text_(text), valid_(kValidText), native_type_(kTypeText) {}

Variable::Variable(const char* name, int32_t length, const char* text, int32_t textLength)
    : name_(name, length), text_(text, textLength), valid_(kValidText), native_type_(kTypeText) {}

Variable::Variable(const char* name, int32_t length, char* buffer, int32_t bufferLength,
                   int32_t capacity)
    : name_(name, length), valid_(kValidText), native_type_(kTypeText) {
    if (bufferLength < 0) bufferLength = static_cast<int32_t>(std::strlen(buffer));
    text_.Adopt(buffer, bufferLength, capacity);
}

// The source is only read; the const_cast is needed because SetValueVariable takes a non-const
// pointer. name_ is set in the initializer because SetValueVariable leaves the name alone.
Variable::Variable(const Variable& source) : name_(source.name_) {
    SetValueVariable(const_cast<Variable*>(&source));
}

Variable::~Variable() {
    ReleaseCallback();
    DropTree();
    if (decimal_ != nullptr) mpd_del(decimal_);
}

Variable* Variable::Clone(void*) { return new Variable(*this); }

String& Variable::Name() { return name_; }

Variable* Variable::NextIdentity() { return form_ == Form::kReference ? target_ : this; }

Variable* Variable::RealIdentity() {
    return form_ == Form::kReference ? target_->RealIdentity() : this;
}

int32_t Variable::Kind() { return form_ == Form::kReference ? kKindReference : kKindPlain; }

int32_t Variable::Type() {
    if (form_ == Form::kReference) return target_->Type();
    return native_type_;
}

int32_t Variable::PreferredType() {
    if (form_ == Form::kReference) return target_->PreferredType();
    return kTypeText;
}

AggregateElementTree* Variable::ElementTree() {
    if (form_ == Form::kReference) return target_->ElementTree();
    return tree_;
}

int32_t Variable::AggregateType() {
    if (form_ == Form::kReference) return target_->AggregateType();
    return aggregate_kind_;
}

int32_t Variable::ReferenceCount() { return reference_count_; }

void Variable::SetName(const String& name) {
    if (!name.IsNull()) name_ = name;
}

// A reference mirrors the count on its target, so each Release balances a Retain that came through
// the same reference.
void Variable::Retain() {
    if (form_ == Form::kReference) target_->Retain();
    ++reference_count_;
}

void Variable::Release() {
    if (form_ == Form::kReference) target_->Release();
    // The target is released before this object may delete itself.
    if (--reference_count_ == 0) delete this;
}

mpd_t* Variable::DecimalStorage() {
    if (decimal_ == nullptr) decimal_ = DecimalFromInt(nullptr, 0);
    return decimal_;
}

void Variable::DropTree() {
    // tree_ is cleared before the delete, so anything reached while the elements are destroyed
    // already sees this Variable as a scalar.
    AggregateElementTree* tree = tree_;
    tree_ = nullptr;
    aggregate_kind_ = kScalar;
    delete tree;
}

void Variable::InstallTree(AggregateElementTree* tree, int32_t kind) {
    // The old tree is deleted last, after the new one is in place, because the new tree may have
    // been copied from elements reached through the old one.
    AggregateElementTree* old = tree_;
    tree_ = tree;
    aggregate_kind_ = kind;
    valid_ = 0;
    native_type_ = kTypeNone;
    delete old;
}

// Reading the value.

String& Variable::Value() {
    if (form_ == Form::kReference) return target_->Value();
    if (tree_ != nullptr || (valid_ & kValidText) == 0) RebuildText();
    return text_;
}

int32_t Variable::ValueInteger() {
    if (form_ == Form::kReference) return target_->ValueInteger();
    // Aggregates read as 0. A Variable with no valid form answers 0 without marking integer_
    // valid.
    if (tree_ != nullptr) return 0;
    if ((valid_ & kValidInteger) != 0) return integer_;
    if ((valid_ & (kValidText | kValidDecimal)) == 0) return 0;
    RebuildInteger();
    return integer_;
}

mpd_t* Variable::ValueDecimal() {
    if (form_ == Form::kReference) return target_->ValueDecimal();
    if (tree_ == nullptr) {
        if ((valid_ & kValidDecimal) != 0) return decimal_;
        if ((valid_ & (kValidText | kValidInteger)) != 0) {
            RebuildDecimal();
            return decimal_;
        }
    }
    // Aggregates and Variables with no valid form answer zero, reusing the existing decimal
    // storage.
    decimal_ = DecimalFromInt(decimal_, 0);
    return decimal_;
}

mpd_t* Variable::ValueDecimalChecked(int32_t* notANumber) {
    if (form_ == Form::kReference) return target_->ValueDecimalChecked(notANumber);
    int32_t unused = 0;
    if (notANumber == nullptr) notANumber = &unused;
    *notANumber = 0;
    if (tree_ != nullptr) {
        *notANumber = 1;
        decimal_ = DecimalFromInt(decimal_, 0);
        return decimal_;
    }
    // The text is parsed afresh on every call, even when a decimal form is marked valid, so the
    // error flag reflects the text. On error, the decimal is returned but not marked valid.
    if ((valid_ & kValidText) != 0) {
        int error = 0;
        decimal_ = TextToDecimal(decimal_, text_.Text(), text_.Length(), text_.Capacity(), &error);
        if (error != 0) {
            *notANumber = 1;
        } else {
            valid_ |= kValidDecimal;
        }
        return decimal_;
    }
    if ((valid_ & kValidDecimal) != 0) return decimal_;
    if ((valid_ & kValidInteger) != 0) {
        decimal_ = DecimalFromInt(decimal_, integer_);
        valid_ |= kValidDecimal;
        return decimal_;
    }
    decimal_ = DecimalFromInt(decimal_, 0);
    return decimal_;
}

void Variable::RebuildText() {
    if (form_ == Form::kReference) {
        target_->RebuildText();
        return;
    }
    if (tree_ != nullptr) {
        // The joined text is rebuilt from the current elements on every
        // request, so it is never marked valid.
        int64_t measured = JoinedLength(0);
        // Measuring first lets the join be built in one block of measured + 1 bytes. A join of
        // INT32_MAX bytes or more cannot be a String, so it throws std::length_error.
        if (measured >= INT32_MAX) throw std::length_error("joined text too long for a value");
        int capacity_needed = static_cast<int>(measured) + 1;
        String joined(new char[capacity_needed], 0, capacity_needed);
        AppendText(joined);
        int length = 0;
        int capacity = 0;
        // If Detach gives no block, the value becomes the empty text.
        char* block = joined.Detach(&length, &capacity);
        if (block != nullptr) {
            text_.Adopt(block, length, capacity);
        } else {
            text_.Assign("", 0);
        }
        return;
    }
    int length = 0;
    int capacity = 0;
    // When both forms are valid, the decimal is used rather than the integer.
    if ((valid_ & kValidDecimal) != 0) {
        char* block = DecimalToText(decimal_, &length, &capacity);
        text_.Adopt(block, length, capacity);
    } else if ((valid_ & kValidInteger) != 0) {
        char* block = IntToText(integer_, &length, &capacity);
        text_.Adopt(block, length, capacity);
    } else {
        text_.Assign("", 0);
    }
    valid_ |= kValidText;
}

void Variable::RebuildInteger() {
    if (form_ == Form::kReference) {
        target_->RebuildInteger();
        return;
    }
    if (tree_ != nullptr) {
        integer_ = 0;
        return;
    }
    if ((valid_ & kValidDecimal) != 0) {
        integer_ = DecimalToInt(decimal_);
    } else if ((valid_ & kValidText) != 0) {
        int error = 0;
        integer_ = TextToInt(text_.Text(), text_.Length(), &error);
        if (error != 0) {
            // A text such as 3.7 is read through its decimal form.
            RebuildDecimal();
            integer_ = DecimalToInt(decimal_);
        }
    } else {
        integer_ = 0;
    }
    valid_ |= kValidInteger;
}

void Variable::RebuildDecimal() {
    if (form_ == Form::kReference) {
        target_->RebuildDecimal();
        return;
    }
    if (tree_ != nullptr) {
        decimal_ = DecimalFromInt(decimal_, 0);
        return;
    }
    if ((valid_ & kValidText) != 0) {
        // Parse errors are ignored here and the result is still marked valid; ValueDecimalChecked
        // is the path that reports them.
        int error = 0;
        decimal_ = TextToDecimal(decimal_, text_.Text(), text_.Length(), text_.Capacity(), &error);
    } else {
        decimal_ = DecimalFromInt(decimal_, (valid_ & kValidInteger) != 0 ? integer_ : 0);
    }
    valid_ |= kValidDecimal;
}

bool Variable::IsTrue() {
    if (form_ == Form::kReference) return target_->IsTrue();
    // With no valid form, an aggregate answers by its joined text. For example, elements "0" and
    // "0" join to "0,0", which is true because of the comma.
    if ((valid_ & kValidText) != 0) return TextIsTrue(text_.Text(), text_.Length());
    if ((valid_ & kValidDecimal) != 0) return !mpd_iszero(decimal_);
    if ((valid_ & kValidInteger) != 0) return integer_ != 0;
    RebuildText();
    return TextIsTrue(text_.Text(), text_.Length());
}

bool Variable::IsEmpty() {
    if (form_ == Form::kReference) return target_->IsEmpty();
    // An aggregate is never empty, even with no elements. A scalar is empty when it has no valid
    // form or an empty text, and a valid number alone is never empty.
    if (tree_ != nullptr) return false;
    if (valid_ == 0) return true;
    if ((valid_ & kValidText) != 0) return text_.Length() == 0;
    return false;
}

void Variable::AppendText(String& out) {
    if (form_ == Form::kReference) {
        // A reference adds its own separator and then the target's whole Value, which is the
        // target's join when the target is an aggregate.
        if (out.Length() > 0) out.Append(',');
        String& text = target_->Value();
        out.Append(text.Text(), text.Length());
        return;
    }
    if (tree_ != nullptr) {
        // An aggregate met again inside its own join adds nothing.
        WalkGuard guard(this, kWalkJoin);
        if (!guard.Entered()) return;
        List<AggregateElement> elements(0);
        tree_->ToList(&elements);
        // The aggregate adds no comma of its own; each element does. Elements "a" and "b" append
        // as "a,b" to an empty out, or give "x,a,b" after "x".
        for (AggregateElement* e = elements.First(); e != nullptr; e = elements.Next()) {
            e->Variable()->AppendText(out);
        }
        return;
    }
    if (out.Length() > 0) out.Append(',');
    String& text = Value();
    out.Append(text.Text(), text.Length());
}

int64_t Variable::JoinedLength(int64_t before) {
    if (form_ == Form::kReference) {
        // The target's own join is measured, not built: building it here as well as in the
        // join proper would double the work at every reference to an aggregate in a chain.
        return before + (before > 0 ? 1 : 0) + target_->JoinedLength(0);
    }
    if (tree_ != nullptr) {
        WalkGuard guard(this, kWalkJoin);
        if (!guard.Entered()) return before;
        List<AggregateElement> elements(0);
        tree_->ToList(&elements);
        for (AggregateElement* e = elements.First(); e != nullptr; e = elements.Next()) {
            before = e->Variable()->JoinedLength(before);
        }
        return before;
    }
    // Mirrors AppendText, adding a comma only when something comes before. Example: elements "ab"
    // and "c" measure 0 + 2 = 2, then 2 + 1 + 1 = 4, the length of "ab,c".
    return before + (before > 0 ? 1 : 0) + Value().Length();
}

// Changing the value.

void Variable::Clear() {
    if (form_ == Form::kReference) {
        target_->Clear();
        return;
    }
    // The hold is taken only when there is a tree, the case in which DropTree deletes elements.
    SelfHold hold(this, tree_ != nullptr);
    // Only a valid text is emptied. Stale integer and decimal contents stay but are no longer
    // valid.
    if ((valid_ & kValidText) != 0) text_.Assign("", 0);
    DropTree();
    valid_ = 0;
    native_type_ = kTypeNone;
}

int32_t Variable::SetValue(const char* text, int32_t length) {
    if (form_ == Form::kReference) return target_->SetValue(text, length);
    SelfHold hold(this, tree_ != nullptr);
    // The text may live inside an element, so it is copied before the
    // elements go.
    text_.Assign(text, length);
    DropTree();
    valid_ = kValidText;
    native_type_ = kTypeText;
    return 1;
}

int32_t Variable::SetValueNocopy(char* buffer, int32_t length, int32_t capacity) {
    if (form_ == Form::kReference) return target_->SetValueNocopy(buffer, length, capacity);
    SelfHold hold(this, tree_ != nullptr);
    if (length < 0) length = static_cast<int32_t>(std::strlen(buffer));
    text_.Adopt(buffer, length, capacity);
    DropTree();
    valid_ = kValidText;
    native_type_ = kTypeText;
    return 1;
}

int32_t Variable::SetValueInteger(int32_t value) {
    if (form_ == Form::kReference) return target_->SetValueInteger(value);
    SelfHold hold(this, tree_ != nullptr);
    integer_ = value;
    DropTree();
    valid_ = kValidInteger;
    native_type_ = kTypeInteger;
    return 1;
}

int32_t Variable::SetValueDecimal(const mpd_t* value) {
    if (form_ == Form::kReference) return target_->SetValueDecimal(value);
    SelfHold hold(this, tree_ != nullptr);
    decimal_ = DecimalCopy(decimal_, value);
    DropTree();
    valid_ = kValidDecimal;
    native_type_ = kTypeDecimal;
    return 1;
}

int32_t Variable::SetValueDecimalNocopy(mpd_t* value) {
    if (form_ == Form::kReference) return target_->SetValueDecimalNocopy(value);
    SelfHold hold(this, tree_ != nullptr);
    // Handing back the Variable's own number keeps it, and a null one is replaced by a fresh zero.
    if (value != decimal_) {
        if (decimal_ != nullptr) mpd_del(decimal_);
        decimal_ = value != nullptr ? value : DecimalFromInt(nullptr, 0);
    }
    DropTree();
    valid_ = kValidDecimal;
    native_type_ = kTypeDecimal;
    return 1;
}

AggregateElementTree* Variable::CopyElements(Variable* source) {
    WalkGuard guard(source, kWalkCopy);
    if (!guard.Entered()) return nullptr;
    return new AggregateElementTree(*source->ElementTree());
}

int32_t Variable::SetValueVariable(Variable* source) {
    if (form_ == Form::kReference) return target_->SetValueVariable(source);
    // The source is resolved to the end of its reference chain, so a reference is copied by its
    // value and is never shared.
    Variable* resolved = source->RealIdentity();
    SelfHold hold(this, tree_ != nullptr);
    // An aggregate source is deep-copied and installed with its kind, replacing any tree this
    // Variable had.
    if (resolved->ElementTree() != nullptr) {
        AggregateElementTree* copy = CopyElements(resolved);
        if (copy != nullptr) {
            InstallTree(copy, resolved->AggregateType());
        } else {
            // The source holds itself: the inner occurrence is cut off.
            DropTree();
            valid_ = 0;
            native_type_ = kTypeNone;
        }
        return 1;
    }
    // Copying a scalar onto itself changes nothing, and AssignScalar expects a different source.
    if (resolved == this) return 1;
    AssignScalar(resolved);
    DropTree();
    return 1;
}

void Variable::AssignScalar(Variable* source) {
    // Null, integer and text kinds are read through the virtual accessors. Dynamic and every other
    // kind copy the source's valid forms below.
    switch (source->Kind()) {
        case kKindNull:
            text_.Assign("", 0);
            valid_ = kValidText;
            native_type_ = kTypeNone;
            return;
        case kKindInteger:
            integer_ = source->ValueInteger();
            valid_ = kValidInteger;
            native_type_ = kTypeInteger;
            return;
        case kKindText: {
            String& text = source->Value();
            text_.Assign(text.Text(), text.Length());
            valid_ = kValidText;
            native_type_ = kTypeText;
            return;
        }
        case kKindDynamic:
            break;
        default:
            // A source with no valid form is given one first: Value builds its text, which is the
            // empty text for a plain scalar.
            if (source->valid_ == 0) source->Value();
            break;
    }
    valid_ = source->valid_;
    native_type_ = source->native_type_;
    if ((valid_ & kValidText) != 0) text_.Assign(source->text_.Text(), source->text_.Length());
    if ((valid_ & kValidInteger) != 0) integer_ = source->integer_;
    if ((valid_ & kValidDecimal) != 0) decimal_ = DecimalCopy(decimal_, source->decimal_);
    // Only a dynamic source that still lacks a native type or any valid form is asked for its
    // preferred type, and the value is then read through that type's accessor.
    if (source->Kind() != kKindDynamic || (native_type_ != kTypeNone && valid_ != 0)) return;
    switch (source->PreferredType()) {
        case kTypeInteger:
            integer_ = source->ValueInteger();
            valid_ |= kValidInteger;
            native_type_ = kTypeInteger;
            break;
        case kTypeDecimal:
            decimal_ = DecimalCopy(decimal_, source->ValueDecimal());
            valid_ |= kValidDecimal;
            native_type_ = kTypeDecimal;
            break;
        default: {
            String& text = source->Value();
            text_.Assign(text.Text(), text.Length());
            valid_ |= kValidText;
            native_type_ = kTypeText;
            break;
        }
    }
}
