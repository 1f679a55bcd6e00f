// Small helpers shared by the ZKBString builtins: a parameter's bytes, the ASCII character
// classes the library works with (bytes 128-255 belong to none and are never case-mapped), and
// handing a built text over to a variable.
#pragma once

#include <climits>
#include <cstdint>

#include "core/String.h"
#include "hostbinding/HostInterface.h"

// A variable's own bytes, not copied; valid while the variable is unchanged.
struct Bytes {
    const char* data;
    int length;
};

inline Bytes ValueBytes(zkVariable variable) {
    Bytes bytes{nullptr, 0};
    bytes.data = zkVariable_Value(variable, &bytes.length);
    if (bytes.data == nullptr) bytes = {"", 0};
    return bytes;
}

inline Bytes ParameterBytes(zkVariableHash parameters, int index) {
    return ValueBytes(zkVariableHash_Index(parameters, index));
}

inline int ParameterInteger(zkVariableHash parameters, int index) {
    return zkVariable_Value_Integer(zkVariableHash_Index(parameters, index));
}

// Blank, horizontal tab, line feed, vertical tab, form feed and carriage return.
inline bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Bytes 33-47, 58-64, 91-96 and 123-126.
inline bool IsPunctuation(char c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
}

// A size for the host's int-sized buffers, kept within the int range.
inline int ClampSize(int64_t size) {
    return size > INT_MAX ? INT_MAX : static_cast<int>(size < 1 ? 1 : size);
}

// The longest text a value holds: 2^31 - 2 bytes, so that a NUL still fits behind it. A result
// that would be longer is refused before it is built, and the builtin gives "".
constexpr int64_t kMaxTextLength = 0x7FFFFFFE;

// Where a text being built goes: LengthCounter only adds up its length (the first pass), a
// BufferSink appends it to a host link buffer (the second).
struct LengthCounter {
    int64_t total = 0;
    void Append(const char*, int length) { total += length; }
};
struct BufferSink {
    zkLinkBuffer buffer;
    void Append(const char* data, int length) { zkLinkBuffer_Concat_String(buffer, data, length); }
};

// Takes the buffer's content out with a NUL after it, hands it to the variable and frees the
// buffer.
inline void ReleaseInto(zkLinkBuffer buffer, zkVariable variable) {
    int length = 0, size = 0;
    char* block = zkLinkBuffer_Release(buffer, &length, &size, 1);
    block[length] = '\0';
    zkVariable_SetValue_Nocopy(variable, block, length, size);
    zkLinkBuffer_Free(buffer);
}
