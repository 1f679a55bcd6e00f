/*
 * Escapes the six bytes that Replacement maps into HTML entities, and turns those entities back
 * into bytes. EntityEncode walks the text once. Into a LinkBuffer it appends each run of plain
 * bytes, then the entity for the byte that ended the run. The String overload gives the resulting
 * block to a new String. EntityDecode writes into a block of length + 1 bytes, which is enough
 * because each '&' sequence either shrinks to one byte or is copied as it stood.
 */
#include "core/EntityCodec.h"

#include <cctype>
#include <cstring>

#include "core/CodecBuffer.h"
#include "core/String.h"

namespace {

// Returns null for every other byte, which EntityEncode then leaves inside the current run.
const char* Replacement(char c) {
    switch (c) {
        case '"':
            return "&quot;";
        case '&':
            return "&amp;";
        case '(':
            return "&#40;";
        case ')':
            return "&#41;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        default:
            return nullptr;
    }
}

// Only `name` is folded to lower case, so `lower` must already be lower case. Both need `length`
// readable bytes.
bool SameNoCase(const char* name, const char* lower, int length) {
    for (int i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != lower[i]) return false;
    }
    return true;
}

// The byte a known entity name stands for, or -1.
int DecodeName(const char* name, int length) {
    // Switching on length first means a name is compared only with candidates of its own size, so
    // no comparison reads past it.
    switch (length) {
        case 2:
            if (SameNoCase(name, "lt", 2)) return '<';
            if (SameNoCase(name, "gt", 2)) return '>';
            break;
        case 3:
            if (SameNoCase(name, "amp", 3)) return '&';
            // The numeric forms are compared byte for byte, with no case folding.
            if (std::memcmp(name, "#40", 3) == 0) return '(';
            if (std::memcmp(name, "#41", 3) == 0) return ')';
            break;
        case 4:
            if (SameNoCase(name, "quot", 4)) return '"';
            break;
    }
    return -1;
}

}  // namespace

char* EntityEncode(const char* text, int length, int* outLength, int* capacity) {
    if (length == -1) length = static_cast<int>(std::strlen(text));
    LinkBuffer buffer(length + 512, 512);
    int start = 0;
    // `start` marks the first byte not yet copied. For "a<b", i = 1 appends "a" and "&lt;" and
    // sets start to 2; the tail copy after the loop then appends "b".
    for (int i = 0; i < length; ++i) {
        const char* replacement = Replacement(text[i]);
        if (replacement == nullptr) continue;
        if (i > start) buffer.ConcatString(text + start, i - start);
        buffer.ConcatString(replacement, static_cast<int>(std::strlen(replacement)));
        start = i + 1;
    }
    if (length > start) buffer.ConcatString(text + start, length - start);
    return ReleaseTerminated(buffer, outLength, capacity);
}

String EntityEncode(const String& text) {
    int length = 0, capacity = 0;
    char* block = EntityEncode(text.Text(), text.Length(), &length, &capacity);
    return String(block, length, capacity);
}

char* EntityDecode(const char* text, int length, int* outLength, int* capacity) {
    if (length == -1) length = static_cast<int>(std::strlen(text));
    char* block = new char[length + 1];
    int out = 0;
    int i = 0;
    while (i < length) {
        if (text[i] != '&') {
            block[out++] = text[i++];
            continue;
        }
        // The candidate name runs from after the '&' up to the first ';' or white-space byte, or
        // to the end of the text.
        int stop = i + 1;
        while (stop < length && text[stop] != ';' &&
               !std::isspace(static_cast<unsigned char>(text[stop]))) {
            ++stop;
        }
        // Here `stop` rests on a white-space byte.
        if (stop < length && text[stop] != ';') {
            // Cut short by white space: copied through the white-space byte.
            std::memcpy(block + out, text + i, stop + 1 - i);
            out += stop + 1 - i;
            i = stop + 1;
            continue;
        }
        // For "a&lt;b": i = 1, stop = 4, end = 5, and the name "lt" gives '<', so the output is
        // "a<b". For "x&amp" with no ';', end is the length and "amp" still decodes.
        int end = stop < length ? stop + 1 : length;  // past the ';' or at the end
        int decoded = DecodeName(text + i + 1, stop - i - 1);
        if (decoded >= 0) {
            block[out++] = static_cast<char>(decoded);
        } else {
            std::memcpy(block + out, text + i, end - i);
            out += end - i;
        }
        i = end;
    }
    block[out] = '\0';
    if (outLength != nullptr) *outLength = out;
    // This is the allocated size, not the used length.
    if (capacity != nullptr) *capacity = length + 1;
    return block;
}
