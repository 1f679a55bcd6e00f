/*
 * Backs the builtin-library test fixture. ScriptValue wraps one counted variable reference, which
 * it releases on destruction or reassignment, and reads that variable back as bytes, an integer, a
 * double or a nested dump. The fixture loads the library and starts a program in SetUp, which must
 * run before Call. Its static builders make scalars, arrays and structures through the host's
 * zkVariable functions. Call looks up a builtin row by name, runs it in that program and wraps the
 * returned variable.
 */
#include "tests/builtins/LibraryFixture.h"

#include "hostbinding/HostProvider.h"
#include "values/Variable.h"

// Releases the held reference before taking the other's. The self-check keeps a self-move from
// releasing the very variable it would then keep.
ScriptValue& ScriptValue::operator=(ScriptValue&& other) noexcept {
    if (this != &other) {
        if (variable_) variable_->Release();
        variable_ = std::exchange(other.variable_, nullptr);
    }
    return *this;
}

ScriptValue::~ScriptValue() {
    if (variable_) variable_->Release();
}

std::string ScriptValue::Text() const {
    if (variable_ == nullptr) return "<none>";
    int length = 0;
    const char* bytes = zkVariable_Value(Handle(), &length);
    return std::string(bytes ? bytes : "", static_cast<size_t>(length));
}

// An empty ScriptValue reads as 0 here and in Double.
int ScriptValue::Integer() const { return variable_ ? zkVariable_Value_Integer(Handle()) : 0; }

double ScriptValue::Double() const { return variable_ ? zkVariable_Value_Double(Handle()) : 0; }

namespace {

// Recurses into aggregates. A scalar yields its bytes, an array is wrapped in square brackets and
// any other aggregate type in braces. Each item is written as its name, a colon and its own dump,
// separated by commas, so two texts a and b at indices 1 and 2 give "[1:a,2:b]". The item list is
// allocated per call and freed before returning.
std::string DumpVariable(zkVariable variable) {
    int type = zkVariable_Aggregate_Type(variable);
    if (type == kHostAggregateScalar) {
        int length = 0;
        const char* bytes = zkVariable_Value(variable, &length);
        return std::string(bytes ? bytes : "", static_cast<size_t>(length));
    }
    std::string text = type == kHostAggregateArray ? "[" : "{";
    zkVariableList list = zkVariableList_Allocate();
    zkVariable_Aggregate_List(variable, list);
    bool first = true;
    for (zkVariable item = zkVariableList_First(list); item; item = zkVariableList_Next(list)) {
        if (!first) text += ",";
        first = false;
        int length = 0;
        const char* name = zkVariable_Name(item, &length);
        text +=
            std::string(name ? name : "", static_cast<size_t>(length)) + ":" + DumpVariable(item);
    }
    zkVariableList_Free(list);
    return text + (type == kHostAggregateArray ? "]" : "}");
}

}  // namespace

std::string ScriptValue::Dump() const { return variable_ ? DumpVariable(Handle()) : "<none>"; }

// A failed load makes ASSERT_NE return from SetUp with program_ still null, and gtest then skips
// the test body.
void LibraryFixture::SetUp() {
    std::string error;
    library_ = host_.Load(path_, &error);
    ASSERT_NE(library_, nullptr) << error;
    program_ = host_.StartProgram();
}

ScriptValue LibraryFixture::Empty() { return ScriptValue(new Variable()); }

ScriptValue LibraryFixture::Text(const std::string& text) {
    return ScriptValue(new Variable("", 0, text.data(), static_cast<int32_t>(text.size())));
}

ScriptValue LibraryFixture::Integer(int value) {
    return ScriptValue(new Variable("", 0, static_cast<int32_t>(value)));
}

ScriptValue LibraryFixture::Double(double value) {
    ScriptValue result(new Variable());
    zkVariable_SetValue_Double(result.Handle(), value);
    return result;
}

// Indices start at 1. Each element's ScriptValue releases its own reference at the end of its
// iteration, after the array has been given the element.
ScriptValue LibraryFixture::Texts(const std::vector<std::string>& texts) {
    ScriptValue array(new Variable());
    array.get()->MakeAggregate(Variable::kArray);
    int index = 1;
    for (const std::string& text : texts) {
        ScriptValue element = Text(text);
        zkVariable_Set_Array_Element(index++, element.Handle(), array.Handle());
    }
    return array;
}

// The caller keeps ownership of every element; nothing here releases them.
ScriptValue LibraryFixture::Array(std::initializer_list<ScriptValue*> elements) {
    ScriptValue array(new Variable());
    array.get()->MakeAggregate(Variable::kArray);
    int index = 1;
    for (ScriptValue* element : elements) {
        zkVariable_Set_Array_Element(index++, element->Handle(), array.Handle());
    }
    return array;
}

// Members are set in list order. As in Array, the member values stay owned by the caller.
ScriptValue LibraryFixture::Structure(std::initializer_list<StructMember> members) {
    ScriptValue structure(new Variable());
    structure.get()->MakeAggregate(Variable::kStructure);
    for (const StructMember& member : members) {
        zkVariable_Set_Struct_Member(member.name.data(), static_cast<int>(member.name.size()),
                                     member.value->Handle(), structure.Handle());
    }
    return structure;
}

ScriptValue LibraryFixture::Element(const ScriptValue& aggregate, int index) {
    zkVariable element = zkVariable_Array_Element(index, aggregate.Handle(), 0);
    if (element == nullptr) return ScriptValue();
    reinterpret_cast<Variable*>(element)->Retain();
    return ScriptValue(reinterpret_cast<Variable*>(element));
}

// Same lookup and Retain as Element, by member name and its byte length.
ScriptValue LibraryFixture::Member(const ScriptValue& aggregate, const std::string& name) {
    zkVariable member =
        zkVariable_Struct_Member(name.data(), static_cast<int>(name.size()), aggregate.Handle(), 0);
    if (member == nullptr) return ScriptValue();
    reinterpret_cast<Variable*>(member)->Retain();
    return ScriptValue(reinterpret_cast<Variable*>(member));
}

// Copies the braced arguments into a vector for the overload below.
ScriptValue LibraryFixture::Call(const std::string& name,
                                 std::initializer_list<Variable*> arguments) {
    return Call(name, std::vector<Variable*>(arguments));
}

ScriptValue LibraryFixture::Call(const std::string& name, const std::vector<Variable*>& arguments) {
    const BuiltinFunctionEntry* row =
        host_.FindFunction(name.data(), static_cast<int>(name.size()));
    EXPECT_NE(row, nullptr) << "no builtin " << name;
    if (row == nullptr) return ScriptValue();
    return ScriptValue(host_.Call(program_, row, arguments));
}
