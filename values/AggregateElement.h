// One element of an array or structure: its key and the Variable it holds.
// The element owns one reference on its Variable for as long as it lives.
#pragma once

#include "values/AggregateKey.h"

class Variable;

class AggregateElement {
   public:
    // Holds a new unnamed Variable without value.
    explicit AggregateElement(const AggregateKey& key);
    // Holds the given Variable, retaining it.
    AggregateElement(const AggregateKey& key, ::Variable* variable);
    // Holds a deep copy of the other element's Variable (same name).
    AggregateElement(const AggregateElement& other);
    AggregateElement& operator=(const AggregateElement&) = delete;
    // Releases the Variable.
    virtual ~AggregateElement();

    virtual AggregateKey& Key();
    // The Variable, borrowed.
    virtual ::Variable* Variable();
    // Retains the new Variable, then releases the old one.
    virtual void SetVariable(::Variable* variable);

   private:
    AggregateKey key_;
    ::Variable* variable_;
};
