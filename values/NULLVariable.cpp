/*
 * Implements the NULL value: empty text, the inherited integer_ and decimal storage as its
 * numbers, kind kKindNull, false and empty. Its element lookups answer itself only when create is
 * asked.
 */
#include "values/NULLVariable.h"

NULLVariable::NULLVariable() : ImmutableVariable(true) { text_.Assign("", 0); }

Variable* NULLVariable::Clone(void*) { return new NULLVariable(); }

String& NULLVariable::Value() { return text_; }

int32_t NULLVariable::ValueInteger() { return integer_; }

mpd_t* NULLVariable::ValueDecimal() { return DecimalStorage(); }

mpd_t* NULLVariable::ValueDecimalChecked(int32_t* notANumber) {
    // NULL is never reported as not a number.
    if (notANumber != nullptr) *notANumber = 0;
    return DecimalStorage();
}

int32_t NULLVariable::Kind() { return kKindNull; }

bool NULLVariable::IsTrue() { return false; }

bool NULLVariable::IsEmpty() { return true; }

Variable* NULLVariable::Element(const AggregateKey&, bool create) {
    return create ? this : nullptr;
}

Variable* NULLVariable::ElementOrSelf(const AggregateKey& key, bool create) {
    return Element(key, create);
}
