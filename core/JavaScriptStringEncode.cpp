#include "core/JavaScriptStringEncode.h"

#include <cstring>

#include "core/CodecBuffer.h"
#include "core/LinkBuffer.h"
#include "core/ZirkApplication.h"

namespace {

// Space, digits, ASCII letters and $ + , - . : @ _ pass unescaped; everything else, including
// quotes and control bytes, needs an escape.
bool IsPlain(unsigned char c) {
    return c == ' ' || c == '$' || c == '+' || c == ',' || c == '-' || c == '.' ||
           (c >= '0' && c <= '9') || c == ':' || c == '@' || (c >= 'A' && c <= 'Z') || c == '_' ||
           (c >= 'a' && c <= 'z');
}

// "\u" and four uppercase hexadecimal digits.
void ConcatEscape(LinkBuffer* buffer, unsigned int unit) {
    static const char kDigits[] = "0123456789ABCDEF";
    char text[6] = {'\\',
                    'u',
                    kDigits[(unit >> 12) & 15],
                    kDigits[(unit >> 8) & 15],
                    kDigits[(unit >> 4) & 15],
                    kDigits[unit & 15]};
    buffer->ConcatString(text, 6);
}

// Decodes the UTF-8 sequence that starts at in[0] with |left| bytes in the
// text. Returns the bytes consumed (0 when the byte starts no sequence) and
// the code point. Continuation bytes are taken as they come.
int DecodeSequence(const unsigned char* in, int left, unsigned int* code_point) {
    unsigned char lead = in[0];
    // Lead bytes 0x80 to 0xC1 and 0xF8 to 0xFF match no branch, so they return 0 and are escaped
    // as single bytes. The same happens to a lead whose sequence would run past the end.
    if (lead >= 0xC2 && lead <= 0xDF && left >= 2) {
        *code_point = ((lead & 0x1Fu) << 6) | (in[1] & 0x3Fu);
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && left >= 3) {
        *code_point = ((lead & 0x0Fu) << 12) | ((in[1] & 0x3Fu) << 6) | (in[2] & 0x3Fu);
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF7 && left >= 4) {
        unsigned int value = ((lead & 0x07u) << 18) | ((in[1] & 0x3Fu) << 12) |
                             ((in[2] & 0x3Fu) << 6) | (in[3] & 0x3Fu);
        // Values above U+10FFFF have no UTF-16 form: the lead byte is escaped on
        // its own and the bytes after it are taken one by one.
        if (value > 0x10FFFF) return 0;
        *code_point = value;
        return 4;
    }
    return 0;
}

}  // namespace

LinkBuffer* JavaScriptStringEncode(ZirkApplication* application, const char* text, int length,
                                   LinkBuffer* buffer) {
    if (length == -1) length = static_cast<int>(std::strlen(text));
    // A buffer made here is the one returned, so the caller must delete it.
    if (buffer == nullptr) buffer = new LinkBuffer(length + 512, 512);
    bool utf8 = application != nullptr && application->CharacterSetIsUTF8();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    while (i < length) {
        int start = i;
        while (i < length && IsPlain(in[i])) ++i;
        if (i > start) buffer->ConcatString(text + start, i - start);
        // The text ended inside a plain run, so no escape follows.
        if (i == length) break;
        unsigned char c = in[i];
        const char* escape = nullptr;
        switch (c) {
            case '\b':
                escape = "\\b";
                break;
            case '\t':
                escape = "\\t";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '"':
                escape = "\\\"";
                break;
            case '/':
                escape = "\\/";
                break;
            case '\\':
                escape = "\\\\";
                break;
        }
        if (escape != nullptr) {
            buffer->ConcatString(escape, 2);
            // Every escape in the switch is exactly two bytes, and it consumes one input byte.
            ++i;
            continue;
        }
        unsigned int code_point = 0;
        int consumed = utf8 ? DecodeSequence(in + i, length - i, &code_point) : 0;
        if (consumed == 0) {
            ConcatEscape(buffer, c);
            ++i;
        } else if (code_point >= 0x10000) {
            // Above U+FFFF the code point is split into a surrogate pair. For 0x1F600, v is
            // 0xF600, the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 =
            // 0xDE00.
            unsigned int v = code_point - 0x10000;
            ConcatEscape(buffer, 0xD800 + (v >> 10));
            ConcatEscape(buffer, 0xDC00 + (v & 0x3FF));
            i += consumed;
        } else {
            ConcatEscape(buffer, code_point);
            i += consumed;
        }
    }
    return buffer;
}

char* JavaScriptStringEncode(ZirkApplication* application, const char* text, int length,
                             int* outLength, int* capacity) {
    if (length == -1) length = static_cast<int>(std::strlen(text));
    LinkBuffer* buffer = JavaScriptStringEncode(application, text, length, nullptr);
    char* block = ReleaseTerminated(*buffer, outLength, capacity);
    // The buffer was made by the call above with a null buffer, so only this function can delete
    // it.
    delete buffer;
    return block;
}
