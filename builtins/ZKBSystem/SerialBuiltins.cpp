// zirk_array_serialize and zirk_array_deserialize: whole values as one line of
// "path=value" entries joined by ",", names and values attribute-encoded by the engine so that
// none of ",", "=", ":", "[" and "]" survives inside them. A path is ":" + member name for a
// structure member and "[" + index + "]" for an array element; empty scalars are left out.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBSystem/SystemBuiltins.h"
#include "builtins/ZKBSystem/TextBuilder.h"

namespace {

void AppendEncoded(zkProgram program, TextBuilder& text, const char* data, int length) {
    int encoded_length = 0, size = 0;
    char* encoded = zkProgram_Attribute_Encode(program, data, length, &encoded_length, &size);
    if (encoded == nullptr) return;
    text.Append(encoded, encoded_length);
    zkProgram_Free(program, encoded);
}

// Appends the entries of v below path. `open` holds the aggregates being walked, so that one
// that holds itself through a reference is not walked forever.
void Serialize(zkProgram program, zkVariable v, TextBuilder& path, TextBuilder& output,
               std::vector<zkVariable>& open) {
    int kind = zkVariable_Aggregate_Type(v);
    if (kind == kHostAggregateScalar) {
        int length = 0;
        const char* value = zkVariable_Value(v, &length);
        if (value == nullptr || length == 0) return;
        output.Append(path.Data(), path.Length());
        output.Append('=');
        AppendEncoded(program, output, value, length);
        output.Append(',');
        return;
    }
    zkVariable identity = zkVariable_RealIdentity(v);
    if (std::find(open.begin(), open.end(), identity) != open.end()) return;
    open.push_back(identity);
    zkVariableList list = zkVariableList_Allocate();
    zkVariable_Aggregate_List(v, list);
    int mark = path.Length();
    for (zkVariable item = zkVariableList_First(list); item; item = zkVariableList_Next(list)) {
        path.Truncate(mark);
        path.Append(kind == kHostAggregateArray ? '[' : ':');
        int length = 0;
        const char* name = zkVariable_Name(item, &length);
        AppendEncoded(program, path, name ? name : "", name ? length : 0);
        if (kind == kHostAggregateArray) path.Append(']');
        Serialize(program, item, path, output, open);
    }
    path.Truncate(mark);
    zkVariableList_Free(list);
    open.pop_back();
}

// The attribute-decoded text of bytes, handed to the caller (program memory); its length.
char* Decode(zkProgram program, const char* data, int length, int* out_length, int* size) {
    return zkProgram_Attribute_Decode(program, data, length, out_length, size);
}

// The member of c named by the encoded bytes; null (the entry is dropped) when c is null.
zkVariable MemberOf(zkProgram program, zkVariable c, const char* name, int length) {
    if (c == nullptr) return nullptr;
    int decoded_length = 0, size = 0;
    char* decoded = Decode(program, name, length, &decoded_length, &size);
    zkVariable member =
        zkVariable_Struct_Member(decoded ? decoded : "", decoded ? decoded_length : 0, c, 1);
    zkProgram_Free(program, decoded);
    return member;
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_zirk_array_serialize, FailWithEmptyText) {
    TextBuilder path(program);
    TextBuilder output(program);
    std::vector<zkVariable> open;
    Serialize(program, zkVariableHash_Index(parameters, 0), path, output, open);
    // The last "," is not part of the text.
    output.HandOver(result, output.Length() > 0 ? output.Length() - 1 : 0);
}

ZIRK_GUARDED_ENTRY(bi_zirk_array_deserialize, FailWithEmptyText) {
    int n = 0;
    const char* t = zkVariable_Value(zkVariableHash_Index(parameters, 0), &n);
    if (t == nullptr || n == 0) return;
    // c is the variable the current entry goes to; null drops the entry (an index below 1).
    zkVariable c = result;
    int member_start = -1, equals = -1, index_start = -1, entry_start = 0, plain = 0;
    for (int i = 0; i <= n; i++) {
        char ch = i < n ? t[i] : '\0';
        if (ch == '\0' || ch == ',') {
            if (equals < 0) {
                ++plain;
                zkVariable element = c ? zkVariable_Array_Element(plain, c, 1) : nullptr;
                if (element) zkVariable_SetValue(element, t + entry_start, i - entry_start);
            } else if (c != nullptr) {
                int length = 0, size = 0;
                char* value = Decode(program, t + equals + 1, i - equals - 1, &length, &size);
                if (value) zkVariable_SetValue_Nocopy(c, value, length, size);
            }
            entry_start = i + 1;
            equals = -1;
            c = result;
        } else if (ch == ':') {
            if (member_start >= 0) c = MemberOf(program, c, t + member_start, i - member_start);
            member_start = i + 1;
        } else if (ch == '=' && i == 0) {
            int length = 0, size = 0;
            char* value = Decode(program, t + 1, n - 1, &length, &size);
            if (value) zkVariable_SetValue_Nocopy(result, value, length, size);
            return;
        } else if (ch == '=') {
            equals = i;
            if (member_start >= 0) c = MemberOf(program, c, t + member_start, i - member_start);
            member_start = -1;
        } else if (ch == '[') {
            if (member_start >= 0) c = MemberOf(program, c, t + member_start, i - member_start);
            member_start = -1;
            index_start = i + 1;
        } else if (ch == ']' && index_start >= 0) {
            int index = std::atoi(t + index_start);
            // Indices come from outside text: only real element indices are taken.
            c = c != nullptr && index >= 1 ? zkVariable_Array_Element(index, c, 1) : nullptr;
            index_start = -1;
        }
    }
}
