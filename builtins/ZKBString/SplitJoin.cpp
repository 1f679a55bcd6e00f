// ZKBString: zirk_splitstring and zirk_joinstring, with their option words (trim, ltrim,
// rtrim, lower, upper, insensitive, escape, escaped, noempty) given as one comma-separated text.
#include <cstring>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBString/StringBuiltins.h"
#include "builtins/ZKBString/StringBytes.h"
#include "core/String.h"
#include "core/TextSearch.h"

namespace {

using Search = int (*)(const char* pattern, int m, const char* text, int n);

enum SplitOption : int {
    kTrim = 1,
    kLeftTrim = 2,
    kRightTrim = 4,
    kLower = 8,
    kUpper = 16,
    kInsensitive = 32,
    kEscape = 64,
    kEscaped = 128,
    kNoEmpty = 256,
};

struct OptionWord {
    const char* word;
    int length;
    int bit;
};

constexpr OptionWord kOptionWords[] = {
    {"trim", 4, kTrim},     {"ltrim", 5, kLeftTrim},  {"rtrim", 5, kRightTrim},
    {"lower", 5, kLower},   {"upper", 5, kUpper},     {"insensitive", 11, kInsensitive},
    {"escape", 6, kEscape}, {"escaped", 7, kEscaped}, {"noempty", 7, kNoEmpty},
};

// The bits of the recognised items of a comma-separated option text; each item loses its
// surrounding white space and is compared without regard to case.
int ParseOptions(Bytes text) {
    int options = 0;
    int start = 0;
    while (start <= text.length) {
        int end = start;
        while (end < text.length && text.data[end] != ',') end++;
        int first = start, last = end;
        while (first < last && IsWhiteSpace(text.data[first])) first++;
        while (last > first && IsWhiteSpace(text.data[last - 1])) last--;
        for (const OptionWord& option : kOptionWords) {
            if (option.length == last - first &&
                CompareNoCase(option.word, text.data + first, option.length) == 0) {
                options |= option.bit;
            }
        }
        start = end + 1;
    }
    return options;
}

// Collects the elements of one split: the element being built lies in a host buffer until it
// is stored.
class SplitOutput {
   public:
    SplitOutput(zkProgram program, zkVariable output, int options)
        : program_(program),
          output_(output),
          options_(options),
          buffer_(zkLinkBuffer_Allocate(512, 512)) {}
    ~SplitOutput() { zkLinkBuffer_Free(buffer_); }
    SplitOutput(const SplitOutput&) = delete;
    SplitOutput& operator=(const SplitOutput&) = delete;

    void Append(const char* bytes, int length) {
        if (length > 0) zkLinkBuffer_Concat_String(buffer_, bytes, length);
    }
    // Stores the element built so far as the next element of the output, unless trimming left
    // it empty and empty elements are dropped.
    void Store();
    int Count() const { return count_; }

   private:
    zkProgram program_;
    zkVariable output_;
    int options_;
    zkLinkBuffer buffer_;
    int count_ = 0;
};

void SplitOutput::Store() {
    int length = 0, size = 0;
    char* block = zkLinkBuffer_Release(buffer_, &length, &size, 1);
    if (options_ & (kTrim | kLeftTrim)) {
        int start = 0;
        while (start < length && IsWhiteSpace(block[start])) start++;
        std::memmove(block, block + start, static_cast<size_t>(length - start));
        length -= start;
    }
    if (options_ & (kTrim | kRightTrim)) {
        while (length > 0 && IsWhiteSpace(block[length - 1])) length--;
    }
    if ((options_ & kNoEmpty) && length == 0) {
        zkProgram_Free(program_, block);
        return;
    }
    if (options_ & (kLower | kUpper | kEscaped)) {
        int written = 0;
        for (int i = 0; i < length; i++) {
            char c = block[i];
            if ((options_ & kEscaped) && c == '\\') {
                if (++i == length) break;  // a backslash at the very end is dropped
                c = block[i];
            } else if (options_ & kLower) {
                c = LowerAscii(c);
            } else if (options_ & kUpper) {
                c = UpperAscii(c);
            }
            block[written++] = c;
        }
        length = written;
    }
    block[length] = '\0';
    zkVariable element = zkVariable_Allocate("", 0, "", 0);
    zkVariable_SetValue_Nocopy(element, block, length, size);
    zkVariable_Set_Array_Element(++count_, element, output_);
    zkVariable_Free(element);
}

// The number of backslashes just before position, not counting back past start.
int BackslashesBefore(const char* text, int start, int position) {
    int count = 0;
    while (position - count > start && text[position - count - 1] == '\\') count++;
    return count;
}

// Writes one element of a join, escaping backslashes and occurrences of the separator with a
// backslash when asked to.
template <typename Sink>
void AppendJoined(Sink& out, Bytes element, Bytes separator, int options) {
    if (!(options & kEscape)) {
        out.Append(element.data, element.length);
        return;
    }
    bool ignore_case = options & kInsensitive;
    for (int i = 0; i < element.length;) {
        if (element.data[i] == '\\') {
            out.Append("\\\\", 2);
            i++;
            continue;
        }
        if (separator.length > 0 && separator.length <= element.length - i &&
            (ignore_case ? CompareNoCase(element.data + i, separator.data, separator.length)
                         : std::memcmp(element.data + i, separator.data,
                                       static_cast<size_t>(separator.length))) == 0) {
            out.Append("\\", 1);
            out.Append(element.data + i, separator.length);
            i += separator.length;
            continue;
        }
        out.Append(element.data + i, 1);
        i++;
    }
}

// Appends the elements of input (an array, or one scalar) to out, joined with separator.
template <typename Sink>
void Join(Sink& out, zkVariable input, int type, Bytes separator, int options) {
    int64_t written = 0;
    bool first = true;
    auto join = [&](zkVariable element) {
        Bytes bytes{"", 0};
        if (zkVariable_Aggregate_Type(element) == kHostAggregateScalar) bytes = ValueBytes(element);
        if (!first && (!(options & kNoEmpty) || (written > 0 && bytes.length > 0))) {
            out.Append(separator.data, separator.length);
        }
        first = false;
        if (bytes.length == 0) return;
        written += bytes.length;
        AppendJoined(out, bytes, separator, options);
    };
    if (type == kHostAggregateScalar) {
        join(input);
        return;
    }
    int max = zkVariable_Array_Max(input);
    for (int i = zkVariable_Array_Next(input, 0); i > 0 && i <= max;
         i = zkVariable_Array_Next(input, i)) {
        zkVariable element = zkVariable_Array_Element(i, input, 0);
        if (element) join(element);
    }
}

}  // namespace

// zirk_splitstring(string, sep, output*, flags): the elements between the separators go to
// output[1..n]; the result is n.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_zirk_splitstring, FailWithEmptyText) {
    Bytes text = ParameterBytes(parameters, 0);
    Bytes separator = ParameterBytes(parameters, 1);
    int options = ParseOptions(ParameterBytes(parameters, 3));
    Search search = (options & kInsensitive) ? SearchTextNoCase : SearchText;
    SplitOutput output(program, zkVariableHash_Index(parameters, 2), options);
    int position = 0;
    // An empty separator finds nothing: the whole string is one element.
    int found = search(separator.data, separator.length, text.data, text.length);
    while (found >= 0) {
        int match = position + found;
        if ((options & kEscaped) && BackslashesBefore(text.data, position, match) % 2 == 1) {
            // An escaped separator belongs to the element, without its backslash, as the text
            // has it (which ignoring case may differ from the separator given).
            output.Append(text.data + position, match - 1 - position);
            output.Append(text.data + match, separator.length);
        } else {
            output.Append(text.data + position, match - position);
            output.Store();
        }
        position = match + separator.length;
        found =
            search(separator.data, separator.length, text.data + position, text.length - position);
    }
    output.Append(text.data + position, text.length - position);
    output.Store();
    zkVariable_SetValue_Integer(result, output.Count());
}

// zirk_joinstring(input*, join_with, flags): the elements of an array (or a scalar's own
// value) joined with join_with; a structure gives "".
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_zirk_joinstring, FailWithEmptyText) {
    zkVariable input = zkVariableHash_Index(parameters, 0);
    Bytes separator = ParameterBytes(parameters, 1);
    int options = ParseOptions(ParameterBytes(parameters, 2));
    int type = zkVariable_Aggregate_Type(input);
    if (type == kHostAggregateStructure) {
        zkVariable_SetValue(result, "", 0);
        return;
    }
    LengthCounter counter;
    Join(counter, input, type, separator, options);
    if (counter.total > kMaxTextLength) return (void)zkVariable_SetValue(result, "", 0);
    BufferSink out{zkLinkBuffer_Allocate(1024, 1024)};
    Join(out, input, type, separator, options);
    ReleaseInto(out.buffer, result);
}
