// The value cell of the scripting language. A scalar holds its value as
// text, as a 32-bit integer and as a decimal in any combination of valid
// forms, computing a missing form from another only when it is asked for;
// an aggregate (array or structure) holds further Variables in an element
// tree. Variables are shared by reference counting with plain integers: a
// new Variable holds one reference, every holder owns one, lookups borrow,
// and the Release that drops the last reference deletes the Variable.
//
// A Variable can also stand for another one (a reference) or take its
// structure members from a callback. MakeReference and MakeCallbackStruct
// switch a live object to those forms behind its pointer, so that every
// table entry, element and list holding it sees the change.
#pragma once

#include <mpdecimal.h>

#include <cstdint>

#include "core/String.h"

class AggregateElementTree;
class AggregateKey;
class CallbackVariableCallback;

class Variable {
   public:
    // Valid-form bits.
    static constexpr int32_t kValidText = 1;
    static constexpr int32_t kValidInteger = 2;
    static constexpr int32_t kValidDecimal = 4;
    // Native types: the form in which the value was last given.
    static constexpr int32_t kTypeNone = 0;
    static constexpr int32_t kTypeText = 1;
    static constexpr int32_t kTypeInteger = 2;
    static constexpr int32_t kTypeDecimal = 3;
    // Aggregate kinds.
    static constexpr int32_t kStructure = 0;
    static constexpr int32_t kArray = 1;
    static constexpr int32_t kScalar = 2;
    // Kinds answered by Kind(); 3 to 5 belong to the run-time engine.
    static constexpr int32_t kKindPlain = 0;
    static constexpr int32_t kKindReference = 1;
    static constexpr int32_t kKindNull = 2;
    static constexpr int32_t kKindInteger = 3;
    static constexpr int32_t kKindText = 4;
    static constexpr int32_t kKindDynamic = 5;

    // Every constructor gives one reference. A name length of -1 means the
    // name ends at its first NUL; likewise for text lengths.
    Variable();
    Variable(const char* name, int32_t length);
    Variable(const char* name, int32_t length, int32_t value);
    // The value read as an unsigned number, held as a decimal.
    Variable(const char* name, int32_t length, uint32_t value);
    Variable(const char* name, int32_t length, const mpd_t* value);
    Variable(const String& name, const String& text);
    Variable(const char* name, int32_t length, const char* text, int32_t textLength);
    // Takes over the heap buffer (array new) as String::Adopt does.
    Variable(const char* name, int32_t length, char* buffer, int32_t bufferLength,
             int32_t capacity);
    // The source's name and a deep copy of its value.
    Variable(const Variable& source);
    Variable& operator=(const Variable&) = delete;

    virtual ~Variable();
    // A new Variable with the same name and a deep copy of the value; the
    // context is passed through by table cloning and not read here.
    virtual Variable* Clone(void* context);
    virtual String& Name();
    // One reference step away: the Variable itself, or a reference's target.
    virtual Variable* NextIdentity();
    // The end of the reference chain.
    virtual Variable* RealIdentity();
    virtual String& Value();
    virtual int32_t ValueInteger();
    // Owned by the Variable.
    virtual mpd_t* ValueDecimal();
    virtual mpd_t* ValueDecimalChecked(int32_t* notANumber);
    virtual int32_t Kind();
    virtual int32_t Type();
    virtual int32_t PreferredType();
    virtual bool IsTrue();
    virtual bool IsEmpty();
    virtual void Clear();
    virtual AggregateElementTree* ElementTree();
    virtual int32_t AggregateType();
    virtual int32_t ReferenceCount();
    // Copies the name only when the string holds a buffer.
    virtual void SetName(const String& name);
    // Setters answer 1 and turn an aggregate into a scalar.
    virtual int32_t SetValueVariable(Variable* source);
    virtual int32_t SetValue(const char* text, int32_t length);
    // Takes over the caller's heap buffer (array new).
    virtual int32_t SetValueNocopy(char* buffer, int32_t length, int32_t capacity);
    virtual int32_t SetValueInteger(int32_t value);
    virtual int32_t SetValueDecimal(const mpd_t* value);
    // Takes over the caller's number (freed with mpd_del).
    virtual int32_t SetValueDecimalNocopy(mpd_t* value);
    // Element operations. Variables they answer are borrowed.
    virtual Variable* Element(const AggregateKey& key, bool create);
    virtual void SetElement(const AggregateKey& key, Variable* variable);
    virtual void InsertArrayElement(int32_t index, Variable* variable);
    virtual void DeleteElement(const AggregateKey& key, bool shift);
    // A count of -1 removes every element from start on; other negative
    // counts are refused.
    virtual void DeleteArrayElements(int32_t start, int32_t count, bool shift);
    virtual void ArrayMerge(Variable* source, int32_t start, int32_t count, int32_t position,
                            bool byValue);
    virtual void ArrayCopy(Variable* source, int32_t start, int32_t count, int32_t position,
                           bool byValue);
    virtual int32_t ArrayCollapse();
    virtual int32_t ArrayMax();
    virtual int32_t ArrayMin();
    virtual int32_t ArrayNext(int32_t index);
    virtual int32_t ArrayPrevious(int32_t index);
    virtual int32_t ElementsUsed();
    virtual void Retain();
    virtual void Release();
    virtual void RebuildText();
    virtual void RebuildInteger();
    virtual void RebuildDecimal();
    virtual void MakeAggregate(int32_t kind);
    // Appends "," when out is not empty, then the text of the value; an
    // aggregate appends its elements this way, flattening nested ones.
    virtual void AppendText(String& out);
    // From now on this object stands for target: every holder reaches the
    // target's value through it.
    virtual void MakeReference(Variable* target);
    // From now on this object asks the callback for structure members it
    // does not hold; value, elements and holders stay.
    virtual void MakeCallbackStruct(CallbackVariableCallback* callback);

   protected:
    // How the object behaves beyond a plain value.
    enum class Form : uint8_t { kPlain, kReference, kCallback, kCallbackStruct };
    // Walks in progress on this Variable, so that an aggregate holding
    // itself is joined, copied and locked once instead of forever.
    static constexpr uint8_t kWalkJoin = 1;
    static constexpr uint8_t kWalkCopy = 2;
    static constexpr uint8_t kWalkLock = 4;

    bool IsAggregate() const { return tree_ != nullptr; }
    bool KindMatches(const AggregateKey& key) const;
    // Element lookup of a plain value, whatever the form.
    Variable* PlainElement(const AggregateKey& key, bool create);
    // Deletes the element tree, if any, leaving a scalar.
    void DropTree();
    // Takes the tree as the elements of an aggregate of the given kind,
    // with no valid form; the previous tree is deleted afterwards.
    void InstallTree(AggregateElementTree* tree, int32_t kind);
    // The decimal storage, created when absent.
    mpd_t* DecimalStorage();
    // Copies the scalar value of a Variable that is not this one.
    void AssignScalar(Variable* source);
    // The length AppendText would give a text of `before` bytes, so that a joined text is built
    // in one block rather than copied at every element.
    int64_t JoinedLength(int64_t before);
    // Deep copy of the source's elements, or null when the source is already
    // being copied (an aggregate that holds itself).
    static AggregateElementTree* CopyElements(Variable* source);
    void SetLinkCallback(CallbackVariableCallback* callback);
    // Forgets the callback when it is still the linked one.
    void DropCallbackLink(CallbackVariableCallback* callback) {
        if (callback_ == callback) callback_ = nullptr;
    }

    String name_;
    String text_;
    int32_t integer_ = 0;
    mpd_t* decimal_ = nullptr;
    int32_t valid_ = 0;
    int32_t native_type_ = kTypeNone;
    int32_t aggregate_kind_ = kScalar;
    AggregateElementTree* tree_ = nullptr;
    int32_t reference_count_ = 1;
    Variable* target_ = nullptr;
    CallbackVariableCallback* callback_ = nullptr;
    Form form_ = Form::kPlain;
    uint8_t walking_ = 0;

   private:
    friend class CallbackVariableCallback;
    friend class SelfHold;
    friend class WalkGuard;

    Variable* CallbackElement(const AggregateKey& key, bool create);
    void ReleaseCallback();
};

// The same truth test as Variable::IsTrue for a bare text: false exactly when
// every byte is '0' or '.', with at most one '.'.
bool TextIsTrue(const char* text, int32_t length);
