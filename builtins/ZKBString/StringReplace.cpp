// ZKBString: global replacement (one search text, or pairs from two arrays applied in turn)
// and the substitution of %name% placeholders. Results are built in a host buffer and handed
// over without a further copy.
#include <cstring>
#include <vector>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBString/StringBuiltins.h"
#include "builtins/ZKBString/StringBytes.h"
#include "core/TextSearch.h"

namespace {

// Appends text to out with every occurrence of search (found from first on, at offset found)
// replaced; matches do not overlap and the replacement is never searched.
template <typename Sink>
void AppendReplaced(Sink& out, Bytes text, Bytes search, Bytes replace, int found) {
    int position = 0;
    while (found >= 0) {
        int match = position + found;
        out.Append(text.data + position, match - position);
        out.Append(replace.data, replace.length);
        position = match + search.length;
        found =
            SearchText(search.data, search.length, text.data + position, text.length - position);
    }
    out.Append(text.data + position, text.length - position);
}

// Whether the replacement fits a value; only a longer replacement can grow the text.
bool ReplacedFits(Bytes text, Bytes search, Bytes replace, int found) {
    if (replace.length <= search.length) return true;
    LengthCounter counter;
    AppendReplaced(counter, text, search, replace, found);
    return counter.total <= kMaxTextLength;
}

// The element at index of an array as bytes; "" when it is missing.
Bytes ElementBytes(zkVariable array, int index) {
    zkVariable element = zkVariable_Array_Element(index, array, 0);
    return element ? ValueBytes(element) : Bytes{"", 0};
}

struct Placeholder {
    Bytes token;
    Bytes value;
};

// The entries of tokenize's array, from index 1 up to the first missing one. An entry without
// a "token" or a "value" member takes no part in the matching.
std::vector<Placeholder> ReadPlaceholders(zkVariable variables) {
    std::vector<Placeholder> entries;
    for (int i = 1;; i++) {
        zkVariable entry = zkVariable_Array_Element(i, variables, 0);
        if (entry == nullptr) break;
        zkVariable token = zkVariable_Struct_Member("token", 5, entry, 0);
        zkVariable value = zkVariable_Struct_Member("value", 5, entry, 0);
        if (token && value) entries.push_back({ValueBytes(token), ValueBytes(value)});
    }
    return entries;
}

const Placeholder* FindPlaceholder(const std::vector<Placeholder>& entries, const char* name,
                                   int length) {
    for (const Placeholder& entry : entries) {
        if (entry.token.length == length &&
            std::memcmp(entry.token.data, name, static_cast<size_t>(length)) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

// Appends text to out with each %name% whose name is the token of an entry replaced by the
// entry's value. The scan stops at a NUL byte; the bytes after it are kept.
template <typename Sink>
void Substitute(Sink& out, Bytes text, const std::vector<Placeholder>& entries) {
    int copied = 0;  // bytes up to here are in the buffer or replaced
    int open = -1;   // the opening "%" of the placeholder being read
    for (int i = 0; i < text.length && text.data[i] != '\0'; i++) {
        if (text.data[i] != '%') continue;
        if (open < 0) {
            open = i;
            continue;
        }
        const Placeholder* entry = FindPlaceholder(entries, text.data + open + 1, i - open - 1);
        if (entry) {
            out.Append(text.data + copied, open - copied);
            out.Append(entry->value.data, entry->value.length);
            copied = i + 1;
        }
        open = -1;
    }
    out.Append(text.data + copied, text.length - copied);
}

}  // namespace

// glosub(string, search, replace).
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_glosub, FailWithEmptyText) {
    Bytes text = ParameterBytes(parameters, 0);
    Bytes search = ParameterBytes(parameters, 1);
    Bytes replace = ParameterBytes(parameters, 2);
    // An empty search text finds nothing.
    int found = SearchText(search.data, search.length, text.data, text.length);
    if (found < 0) {
        zkVariable_SetValue(result, text.data, text.length);
        return;
    }
    if (!ReplacedFits(text, search, replace, found))
        return (void)zkVariable_SetValue(result, "", 0);
    BufferSink out{zkLinkBuffer_Allocate(ClampSize(int64_t{text.length} + 512),
                                         ClampSize(int64_t{replace.length} + 512))};
    AppendReplaced(out, text, search, replace, found);
    ReleaseInto(out.buffer, result);
}

// glosub_array(string, search, replace): pair i is element i of search and of replace; each
// pair works on the result of the pairs before it.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_glosub_array, FailWithEmptyText) {
    Bytes text = ParameterBytes(parameters, 0);
    zkVariable searches = zkVariableHash_Index(parameters, 1);
    zkVariable replaces = zkVariableHash_Index(parameters, 2);
    if (zkVariable_Aggregate_Type(searches) != kHostAggregateArray) {
        zkVariable_SetValue(result, text.data, text.length);
        return;
    }
    int pairs = zkVariable_ElementsUsed(searches);
    std::vector<Bytes> search(static_cast<size_t>(pairs)), replace(static_cast<size_t>(pairs));
    int64_t replaced_length = 0;
    for (int i = 0; i < pairs; i++) {
        search[i] = ElementBytes(searches, i + 1);
        replace[i] = ElementBytes(replaces, i + 1);
        replaced_length += replace[i].length;
    }
    zkLinkBuffer buffer = zkLinkBuffer_Allocate(ClampSize(int64_t{text.length} + 512),
                                                ClampSize(replaced_length + 512));
    zkLinkBuffer_Concat_String(buffer, text.data, text.length);
    for (int i = 0; i < pairs; i++) {
        int length = 0;
        const char* content = zkLinkBuffer_Data(buffer, &length);
        int found = SearchText(search[i].data, search[i].length, content, length);
        if (found < 0) continue;
        if (!ReplacedFits(Bytes{content, length}, search[i], replace[i], found)) {
            zkLinkBuffer_Free(buffer);
            return (void)zkVariable_SetValue(result, "", 0);
        }
        int size = 0;
        char* taken = zkLinkBuffer_Release(buffer, &length, &size, 0);
        BufferSink out{buffer};
        AppendReplaced(out, Bytes{taken, length}, search[i], replace[i], found);
        zkProgram_Free(program, taken);
    }
    ReleaseInto(buffer, result);
}

// tokenize(string, variables): each %name% whose name is the token of an entry becomes the
// entry's value; other placeholders stay as they are. The scan stops at a NUL byte; the bytes
// after it are kept.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_tokenize, FailWithEmptyText) {
    Bytes text = ParameterBytes(parameters, 0);
    std::vector<Placeholder> entries = ReadPlaceholders(zkVariableHash_Index(parameters, 1));
    LengthCounter counter;
    Substitute(counter, text, entries);
    if (counter.total > kMaxTextLength) return (void)zkVariable_SetValue(result, "", 0);
    BufferSink out{zkLinkBuffer_Allocate(ClampSize(int64_t{text.length} + 1024), 1024)};
    Substitute(out, text, entries);
    ReleaseInto(out.buffer, result);
}
