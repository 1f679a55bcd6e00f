// A Variable that can be locked read-only. While locked its setters do
// nothing (answering 1, and freeing what a Nocopy setter hands over), and a
// lookup of a missing member with create answers the NULL value, so that
// lookups through a locked value never change it. Locked or not, its array
// operations do nothing, and every element it holds is an ImmutableVariable:
// other Variables are stored as copies.
#pragma once

#include "values/Variable.h"

class NULLVariable;

class ImmutableVariable : public Variable {
   public:
    // Unlocked, holding the source's value as this class assigns it.
    explicit ImmutableVariable(const Variable& source);
    ImmutableVariable(const ImmutableVariable& source);
    ImmutableVariable(const char* name, int32_t length, const char* text, int32_t textLength,
                      bool lock);
    ImmutableVariable(const char* name, int32_t length, int32_t value, bool lock);
    ImmutableVariable(const char* name, int32_t length, uint32_t value, bool lock);
    ImmutableVariable(const char* name, int32_t length, char* buffer, int32_t bufferLength,
                      int32_t capacity, bool lock);
    ImmutableVariable(const char* name, int32_t length, bool lock);
    explicit ImmutableVariable(bool lock = false);
    ~ImmutableVariable() override;

    Variable* Clone(void* context) override;
    void Clear() override;
    int32_t SetValueVariable(Variable* source) override;
    int32_t SetValue(const char* text, int32_t length) override;
    int32_t SetValueNocopy(char* buffer, int32_t length, int32_t capacity) override;
    int32_t SetValueInteger(int32_t value) override;
    int32_t SetValueDecimal(const mpd_t* value) override;
    int32_t SetValueDecimalNocopy(mpd_t* value) override;
    Variable* Element(const AggregateKey& key, bool create) override;
    void SetElement(const AggregateKey& key, Variable* variable) override;
    void InsertArrayElement(int32_t index, Variable* variable) override;
    void DeleteElement(const AggregateKey& key, bool shift) override;
    void DeleteArrayElements(int32_t start, int32_t count, bool shift) override;
    void ArrayMerge(Variable* source, int32_t start, int32_t count, int32_t position,
                    bool byValue) override;
    void ArrayCopy(Variable* source, int32_t start, int32_t count, int32_t position,
                   bool byValue) override;
    int32_t ArrayCollapse() override;
    void MakeAggregate(int32_t kind) override;
    // An ImmutableVariable stays what it is.
    void MakeReference(Variable* target) override;
    // Frees the offered callback and changes nothing.
    void MakeCallbackStruct(CallbackVariableCallback* callback) override;

    // Lock and Unlock also act on every ImmutableVariable element, at every
    // depth.
    virtual void Lock();
    virtual void Unlock();

    bool IsLocked() const { return locked_; }

   protected:
    bool locked_ = false;
    // Answered by lookups through a locked value; made on first need.
    NULLVariable* null_ = nullptr;

   private:
    void SetLock(bool lock);
    static AggregateElementTree* CopyImmutableElements(Variable* source);
};
