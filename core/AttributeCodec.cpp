/*
 * Converts text to and from the URL form encoding. Encoding builds its output in a growing buffer
 * and releases it as one terminated block; decoding writes straight into a block of the input's
 * size, since the output is never longer.
 */
#include "core/AttributeCodec.h"

#include <cstring>

#include "core/CodecBuffer.h"

namespace {

bool IsCopied(unsigned char c) {
    return c == '*' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == '@' ||
           (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

char* AttributeEncode(const char* text, int length, int* outLength, int* capacity) {
    if (length == -1) length = static_cast<int>(std::strlen(text));
    LinkBuffer buffer(length + 512, 512);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    while (i < length) {
        int start = i;
        while (i < length && IsCopied(in[i])) ++i;
        // A run of copied bytes is appended in one call rather than byte by byte.
        if (i > start) buffer.ConcatString(text + start, i - start);
        if (i == length) break;
        if (in[i] == ' ') {
            buffer.ConcatChar('+');
        } else {
            buffer.ConcatChar('%');
            // Example: "a b/" encodes as "a+b%2F".
            buffer.ConcatHexChar(in[i]);
        }
        ++i;
    }
    return ReleaseTerminated(buffer, outLength, capacity);
}

char* AttributeDecode(const char* text, int length, int* outLength, int* capacity) {
    if (length == -1) length = static_cast<int>(std::strlen(text));
    char* block = new char[length + 1];
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    int out = 0;
    for (int i = 0; i < length; ++i) {
        // i + 2 < length makes sure both digit bytes exist; otherwise '%' is copied as it stands.
        if (in[i] == '%' && i + 2 < length) {
            int high = HexValue(in[i + 1]);
            int low = HexValue(in[i + 2]);
            // If either digit is not hexadecimal, '%' is copied and the two bytes after it are
            // read as ordinary bytes: "%G1" stays "%G1", while "a+%41" decodes to "a A".
            if (high >= 0 && low >= 0) {
                block[out++] = static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        block[out++] = in[i] == '+' ? ' ' : text[i];
    }
    block[out] = '\0';
    if (outLength != nullptr) *outLength = out;
    if (capacity != nullptr) *capacity = length + 1;
    return block;
}
