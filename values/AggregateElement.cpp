/*
 * Keeps an element's key together with one counted reference on its Variable: the constructor
 * given a Variable retains it, and the destructor and SetVariable release the one held.
 */
#include "values/AggregateElement.h"

#include "values/Variable.h"

AggregateElement::AggregateElement(const AggregateKey& key)
    : key_(key), variable_(new ::Variable()) {}

AggregateElement::AggregateElement(const AggregateKey& key, ::Variable* variable)
    : key_(key), variable_(variable) {
    variable_->Retain();
}

AggregateElement::AggregateElement(const AggregateElement& other)
    : key_(other.key_), variable_(new ::Variable(*other.variable_)) {}

AggregateElement::~AggregateElement() { variable_->Release(); }

AggregateKey& AggregateElement::Key() { return key_; }

::Variable* AggregateElement::Variable() { return variable_; }

void AggregateElement::SetVariable(::Variable* variable) {
    // Retaining first keeps the Variable alive when it is the one already held, which releasing
    // first could free.
    variable->Retain();
    ::Variable* old = variable_;
    variable_ = variable;
    old->Release();
}
