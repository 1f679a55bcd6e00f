// The test host's variable functions: script values are value-model Variables, lists are
// VariableLists (holding a reference on each entry, so a library's list never owns for it), a
// builtin's parameter table is a TestParameters.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/NumberConversion.h"
#include "hostbinding/HostProvider.h"
#include "tests/hostbinding/TestHostHandles.h"
#include "values/AggregateElement.h"
#include "values/AggregateElementTree.h"
#include "values/AggregateKey.h"
#include "values/CallbackVariableCallback.h"

namespace {

// A copy of bytes in a new block (program memory) with a NUL after them.
char* CopyText(const char* data, int length) {
    // The block comes from new[] with nothrow, so a failed allocation returns nullptr instead of
    // throwing, and the block can later be released with delete[]. For length 3 the block is 4
    // bytes: bytes 0 to 2 are copied and byte 3 is the NUL. Length 0 gives a one-byte block
    // holding only the NUL.
    char* block = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (block == nullptr) return nullptr;
    if (length > 0) std::memcpy(block, data, static_cast<size_t>(length));
    block[length] = '\0';
    return block;
}

// Member lookups of a callback structure run the script function with the member's name and
// the data variable; a successful call with a non-empty result supplies the member.
class ScriptCallbackStruct : public CallbackVariableCallback {
   public:
    // The data variable is retained here and released in the destructor, so it stays alive for as
    // long as this callback can still look up members.
    ScriptCallbackStruct(TestProgram* program, std::string function, Variable* data)
        : program_(program), function_(std::move(function)), data_(data) {
        if (data_) data_->Retain();
    }
    ~ScriptCallbackStruct() override {
        if (data_) data_->Release();
    }
    // The argument is a new Variable whose value is the key's text, and the call gets either
    // [name] or [name, data]. The result is copied into ScratchVariable only on a hit. Both
    // temporaries are released on every path. Returning false tells the caller that the structure
    // has no such member.
    bool Member(Variable*, AggregateKey& key) override {
        const String& name = key.IndexText();
        Variable* argument = new Variable("", 0, name.Text(), name.Length());
        Variable* result = new Variable();
        std::vector<Variable*> arguments{argument};
        if (data_) arguments.push_back(data_);
        // The short-circuit means IsEmpty is checked only after RunFunction has returned true.
        bool found = program_->RunFunction(function_.data(), static_cast<int>(function_.size()),
                                           arguments, result) &&
                     !result->IsEmpty();
        if (found) ScratchVariable()->SetValueVariable(result);
        result->Release();
        argument->Release();
        return found;
    }

   private:
    TestProgram* program_;
    std::string function_;
    Variable* data_;
};

}  // namespace

// A null name or value becomes empty text with length 0, whatever length was passed. The new
// variable is recorded with HostRules as a temporary. The flag is false here and true for lists in
// zkVariableList_Allocate.
zkVariable zkVariable_Allocate(const char* name, int name_length, const char* value,
                               int value_length) {
    zkVariable made = HandleOf(new Variable(name ? name : "", name ? name_length : 0,
                                            value ? value : "", value ? value_length : 0));
    HostRules::TemporaryMade(__func__, made, false);
    return made;
}

// The new variable is copy-constructed from the source variable and recorded as a temporary in the
// same way as zkVariable_Allocate.
zkVariable zkVariable_Allocate_Copy(zkVariable source) {
    zkVariable made = HandleOf(new Variable(*VariableOf(source)));
    HostRules::TemporaryMade(__func__, made, false);
    return made;
}

zkVariable zkVariable_NextIdentity(zkVariable variable) {
    return HandleOf(VariableOf(variable)->NextIdentity());
}

zkVariable zkVariable_RealIdentity(zkVariable variable) {
    return HandleOf(VariableOf(variable)->RealIdentity());
}

// The variable is pointed at the target's RealIdentity, not at the target handle itself. The call
// returns 0 and leaves the variable unchanged when that identity is the variable.
int zkVariable_Make_Reference(zkVariable variable, zkVariable target) {
    Variable* real = VariableOf(target)->RealIdentity();
    // A variable cannot stand for itself.
    if (real == VariableOf(variable)) return 0;
    VariableOf(variable)->MakeReference(real);
    return 1;
}

// A null function gives an empty name, and TextLength decides how many bytes are taken. The
// callback keeps its own copy of the name. The call always returns 1.
int zkVariable_Make_CallbackStruct(zkVariable aggregate, zkProgram program, const char* function,
                                   int length, zkVariable data) {
    std::string name(function ? function : "", static_cast<size_t>(TextLength(function, length)));
    VariableOf(aggregate)->MakeCallbackStruct(
        new ScriptCallbackStruct(ProgramOf(program), name, VariableOf(data)));
    return 1;
}

const char* zkVariable_Name(zkVariable variable, int* length) {
    String& name = VariableOf(variable)->Name();
    if (length) *length = name.Length();
    return name.Text();
}

int zkVariable_Value_Integer(zkVariable variable) { return VariableOf(variable)->ValueInteger(); }

double zkVariable_Value_Double(zkVariable variable) {
    return DecimalToDouble(VariableOf(variable)->ValueDecimal());
}

char* zkVariable_Value(zkVariable variable, int* length) {
    String& text = VariableOf(variable)->Value();
    if (length) *length = text.Length();
    // The variable's own bytes; the caller may change them in place.
    return const_cast<char*>(text.Text());
}

// Unlike zkVariable_Value, this hands out a separate NUL-terminated copy. HostRules records the
// copy as given, with size length + 1 (for example, 6 for "hello").
char* zkVariable_Value_NS(zkVariable variable, int* length) {
    String& text = VariableOf(variable)->Value();
    if (length) *length = text.Length();
    char* copy = CopyText(text.Text(), text.Length());
    HostRules::BlockGiven(copy, static_cast<size_t>(text.Length()) + 1);
    return copy;
}

// The call returns 0 and leaves both outputs untouched when the value is not a number or yields no
// decimal.
int zkVariable_Value_Decimal_Size(zkVariable variable, int* precision, int* scale) {
    int32_t not_a_number = 0;
    mpd_t* decimal = VariableOf(variable)->ValueDecimalChecked(&not_a_number);
    if (not_a_number || decimal == nullptr) return 0;
    int digits = 0, places = 0;
    DecimalDigits(decimal, &digits, &places);
    if (precision) *precision = digits;
    if (scale) *scale = places;
    return 1;
}

// The block and its size both come from DecimalToText. The same size is reported to HostRules and
// to the caller.
char* zkVariable_Value_Decimal_String(zkVariable variable, int* length, int* size) {
    int block_size = 0;
    char* text = DecimalToText(VariableOf(variable)->ValueDecimal(), length, &block_size);
    HostRules::BlockGiven(text, static_cast<size_t>(block_size));
    if (size) *size = block_size;
    return text;
}

int zkVariable_SetValue_Integer(zkVariable variable, int value) {
    return VariableOf(variable)->SetValueInteger(value);
}

int zkVariable_SetValue_Double(zkVariable variable, double value) {
    mpd_t* decimal = DecimalFromDouble(nullptr, value);
    return VariableOf(variable)->SetValueDecimalNocopy(decimal);
}

// Null data sets an empty value, and the passed length is ignored.
int zkVariable_SetValue(zkVariable variable, const char* data, int length) {
    if (data == nullptr) return VariableOf(variable)->SetValue("", 0);
    return VariableOf(variable)->SetValue(data, length);
}

int zkVariable_SetValue_Variable(zkVariable variable, zkVariable source) {
    return VariableOf(variable)->SetValueVariable(VariableOf(source));
}

// A null block empties the value. A block that CheckTakenBlock reports, and of which known bytes
// exist, is copied instead of taken: the kept length is clamped to min(length, known), and a
// negative length keeps 0 bytes. For example, length 10 with known 6 keeps 6 bytes. The block is
// then deleted. Every other block is marked returned and passed to SetValueNocopy.
int zkVariable_SetValue_Nocopy(zkVariable variable, char* block, int length, int size) {
    Variable* target = VariableOf(variable);
    if (block == nullptr) return target->SetValue("", 0);
    size_t known = 0;
    if (!HostRules::CheckTakenBlock(__func__, block, length, size, &known) && known > 0) {
        // Reported; only the bytes that are there are taken.
        size_t kept = length < 0 ? 0 : std::min(static_cast<size_t>(length), known);
        HostRules::BlockReturned(block);
        target->SetValue(block, static_cast<int>(kept));
        delete[] block;
        return 1;
    }
    HostRules::BlockReturned(block);
    return target->SetValueNocopy(block, length, size);
}

int zkVariable_IsTrue(zkVariable variable) { return VariableOf(variable)->IsTrue() ? 1 : 0; }

int zkVariable_Type(zkVariable variable) { return HostType(VariableOf(variable)); }

// A null handle is ignored. The temporary record is dropped before the release goes through
// HostRules.
void zkVariable_Free(zkVariable variable) {
    if (variable == nullptr) return;
    HostRules::TemporaryFreed(variable);
    HostRules::Release(__func__, reinterpret_cast<Variable*>(variable));
}

int zkVariable_Aggregate_Type(zkVariable variable) {
    return HostAggregateType(VariableOf(variable));
}

// This reads the element tree of the real identity and returns 0 when there is none. The list
// receives the aggregate's own element variables, so the renaming below changes those elements
// themselves. The result is the number appended.
int zkVariable_Aggregate_List(zkVariable variable, zkVariableList list) {
    AggregateElementTree* tree = VariableOf(variable)->RealIdentity()->ElementTree();
    if (tree == nullptr) return 0;
    List<AggregateElement> elements(0);
    tree->ToList(&elements);
    int count = 0;
    for (AggregateElement* element = elements.First(); element; element = elements.Next()) {
        Variable* item = element->Variable();
        // An element answers zkVariable_Name with its key: the member name or the index.
        item->SetName(element->Key().IndexText());
        ListOf(list)->Insert(item, ListPosition::kTail);
        count++;
    }
    return count;
}

// Indexes below 1 are refused with 0. Note that zkVariable_Array_Element accepts index 0.
int zkVariable_Set_Array_Element(int index, zkVariable element, zkVariable array) {
    if (index < 1) return 0;
    VariableOf(array)->SetElement(AggregateKey(index), VariableOf(element));
    return 1;
}

int zkVariable_Insert_Array_Element(int position, zkVariable element, zkVariable array) {
    if (position < 1) return 0;
    VariableOf(array)->InsertArrayElement(position, VariableOf(element));
    return 1;
}

// Only arrays are accepted, and any nonzero renumber counts as true.
int zkVariable_Delete_Array_Elements(int start, int count, int renumber, zkVariable array) {
    if (VariableOf(array)->AggregateType() != Variable::kArray) return 0;
    VariableOf(array)->DeleteArrayElements(start, count, renumber != 0);
    return 1;
}

// The call returns 1 whatever ArrayMerge does.
int zkVariable_Array_Merge(zkVariable source, int start, int count, zkVariable target, int position,
                           int copy) {
    VariableOf(target)->ArrayMerge(VariableOf(source), start, count, position, copy != 0);
    return 1;
}

int zkVariable_Array_Copy(zkVariable source, int start, int count, zkVariable target, int position,
                          int copy) {
    VariableOf(target)->ArrayCopy(VariableOf(source), start, count, position, copy != 0);
    return 1;
}

int zkVariable_Set_Struct_Member(const char* name, int length, zkVariable member,
                                 zkVariable structure) {
    AggregateKey key(name ? name : "", name ? length : 0);
    VariableOf(structure)->SetElement(key, VariableOf(member));
    return 1;
}

// Only structures are accepted. A null name deletes the member with the empty key.
int zkVariable_Delete_Struct_Member(const char* name, int length, zkVariable structure) {
    if (VariableOf(structure)->AggregateType() != Variable::kStructure) return 0;
    VariableOf(structure)->DeleteElement(AggregateKey(name ? name : "", name ? length : 0), false);
    return 1;
}

// A negative index returns nullptr without touching the array, and any nonzero create counts as
// true.
zkVariable zkVariable_Array_Element(int index, zkVariable array, int create) {
    if (index < 0) return nullptr;
    return HandleOf(VariableOf(array)->Element(AggregateKey(index), create != 0));
}

zkVariable zkVariable_Struct_Member(const char* name, int length, zkVariable structure,
                                    int create) {
    AggregateKey key(name ? name : "", name ? length : 0);
    return HandleOf(VariableOf(structure)->Element(key, create != 0));
}

int zkVariable_Array_Max(zkVariable array) { return VariableOf(array)->ArrayMax(); }

int zkVariable_Array_Min(zkVariable array) { return VariableOf(array)->ArrayMin(); }

int zkVariable_Array_Next(zkVariable array, int index) {
    return VariableOf(array)->ArrayNext(index);
}

int zkVariable_Array_Previous(zkVariable array, int index) {
    return VariableOf(array)->ArrayPrevious(index);
}

int zkVariable_Array_Collapse(zkVariable array) { return VariableOf(array)->ArrayCollapse(); }

int zkVariable_ElementsUsed(zkVariable variable) { return VariableOf(variable)->ElementsUsed(); }

zkVariableList zkVariableList_Allocate() {
    auto made = reinterpret_cast<zkVariableList>(new VariableList());
    HostRules::TemporaryMade(__func__, made, true);
    return made;
}

zkVariable zkVariableList_First(zkVariableList list) { return HandleOf(ListOf(list)->First()); }

zkVariable zkVariableList_Next(zkVariableList list) { return HandleOf(ListOf(list)->Next()); }

// The entries are cleared but the list itself stays usable, unlike zkVariableList_Free.
void zkVariableList_Dump(zkVariableList list) { ListOf(list)->Clear(); }

int zkVariableList_Insert(zkVariableList list, zkVariable variable) {
    ListOf(list)->Insert(VariableOf(variable), ListPosition::kTail);
    return 1;
}

void zkVariableList_Free(zkVariableList list) {
    if (list == nullptr) return;
    HostRules::TemporaryFreed(list);
    // Entries the list held last go to the quarantine.
    std::vector<Variable*> entries;
    // Each entry is retained before the list's Free, so it survives that step. Afterwards it is
    // released through HostRules, in list order.
    for (Variable* entry = ListOf(list)->First(); entry; entry = ListOf(list)->Next()) {
        entry->Retain();
        entries.push_back(entry);
    }
    ListOf(list)->Free();
    for (Variable* entry : entries) HostRules::Release(__func__, entry);
}

// An out-of-range index is reported through Broken and answered with the parameters' scratch
// variable instead of nullptr. With 2 parameters, index 2 gives "parameter index 2 outside the
// call's 2 parameters".
zkVariable zkVariableHash_Index(zkVariableHash hash, int index) {
    TestParameters* parameters = ParametersOf(hash);
    if (index < 0 || index >= parameters->Count()) {
        HostRules::Broken(__func__, "parameter index " + std::to_string(index) +
                                        " outside the call's " +
                                        std::to_string(parameters->Count()) + " parameters");
        return HandleOf(parameters->Scratch());
    }
    return HandleOf(parameters->Index(index));
}
