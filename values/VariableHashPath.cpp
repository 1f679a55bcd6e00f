// Path lookup in a variable table: a name followed by ":member" and
// "[index]" selectors.
#include <cstdint>
#include <cstring>

#include "values/AggregateKey.h"
#include "values/Variable.h"
#include "values/VariableHash.h"

namespace {

constexpr const char* kBadIndex = "Array index must be positive integer";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a name or member name: the next ':' or '[', or the end.
int32_t NameEnd(const char* path, int32_t start, int32_t length) {
    int32_t i = start;
    while (i < length && path[i] != ':' && path[i] != '[') ++i;
    return i;
}

// Reads "[digits]" starting at the '['; answers the position after the
// ']', or -1 for a malformed selector (also when a byte other than ':' or
// '[' follows it).
int32_t ReadIndex(const char* path, int32_t open, int32_t length, int32_t* index) {
    int32_t i = open + 1;
    while (i < length && path[i] != ']') {
        if (!IsSpace(path[i]) && !IsDigit(path[i])) return -1;
        ++i;
    }
    if (i == length) return -1;
    int32_t close = i;
    if (close + 1 < length && path[close + 1] != ':' && path[close + 1] != '[') return -1;
    // The number at the start after leading white space; anything after it
    // is ignored. Values beyond the 32-bit range stop at its maximum.
    i = open + 1;
    while (i < close && IsSpace(path[i])) ++i;
    int64_t value = 0;
    while (i < close && IsDigit(path[i])) {
        value = value * 10 + (path[i] - '0');
        if (value > INT32_MAX) value = INT32_MAX;
        ++i;
    }
    *index = static_cast<int32_t>(value);
    return close + 1;
}

}  // namespace

bool VariableHash::LookupPath(Variable** out, const char* path, int32_t length, bool create) {
    if (length < 0) length = static_cast<int32_t>(std::strlen(path));
    int32_t end = NameEnd(path, 0, length);
    Variable* current = nullptr;
    if (!Lookup(&current, path, end, create) || current == nullptr) {
        if (!create) {
            *out = nullptr;
            return true;
        }
        current = new Variable(path, end);
        InsertVariable(current);
    }
    int32_t position = end;
    while (position < length && current != nullptr) {
        if (path[position] == ':') {
            end = NameEnd(path, position + 1, length);
            current =
                current->Element(AggregateKey(path + position + 1, end - position - 1), create);
            position = end;
            continue;
        }
        int32_t index = 0;
        int32_t after = ReadIndex(path, position, length, &index);
        if (after < 0) {
            SetError(String(kBadIndex));
            *out = nullptr;
            return false;
        }
        current = current->Element(AggregateKey(index), create);
        position = after;
    }
    *out = current;
    return true;
}

void VariableHash::SetValueByPath(const char* path, int32_t length, const char* text,
                                  int32_t textLength, bool append) {
    Variable* found = nullptr;
    if (!LookupPath(&found, path, length, true) || found == nullptr) return;
    if (!append || (found->AggregateType() != Variable::kArray && found->IsEmpty())) {
        found->SetValue(text, textLength);
        return;
    }
    if (found->AggregateType() == Variable::kScalar) {
        Variable* old = new Variable(*found);
        found->SetElement(AggregateKey(1), old);
        old->Release();
        found->Element(AggregateKey(2), true)->SetValue(text, textLength);
        return;
    }
    // An array takes the new element after its highest index: its count lands on a used index
    // when the array has gaps. A structure becomes an array by this, losing its members.
    int32_t index = found->ElementsUsed() + 1;
    if (found->AggregateType() == Variable::kArray) {
        int32_t max = found->ArrayMax();
        if (max == INT32_MAX) return;
        index = max + 1;
    }
    Variable* element = found->Element(AggregateKey(index), true);
    if (element != nullptr) element->SetValue(text, textLength);
}
