// Byte-level encoders of ZKBSystem: hexadecimal both ways, CDATA sections, CSV fields and URL
// slugs. Results are built in fresh blocks and handed to the result without another copy.
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBSystem/SystemBuiltins.h"
#include "core/TextSearch.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// A hexadecimal digit's value; any other character counts as 0.
int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// The first occurrence of pattern in text from `from` on, or -1; the plain scan for short texts
// and Boyer-Moore for long ones.
int Find(const char* pattern, int m, const char* text, int n, int from) {
    if (m <= 0 || from >= n) return -1;
    int found = n - from < kNaiveSearchSpan
                    ? SearchText(pattern, m, text + from, n - from)
                    : SearchTextBoyerMoore(pattern, m, text + from, n - from);
    return found < 0 ? -1 : from + found;
}

// A host link buffer for a result being built, freed also when an append throws (past what a
// value holds a link buffer throws std::length_error, and the guard ends the call).
class ResultBuffer {
   public:
    // The sizes are the input's length plus `extra`, at most what a value holds.
    ResultBuffer(int length, int extra, int growth_step)
        : buffer_(zkLinkBuffer_Allocate(Clamp(int64_t{length} + extra), growth_step)) {}
    ResultBuffer(int length, int extra)
        : ResultBuffer(length, extra, Clamp(int64_t{length} + extra)) {}
    ~ResultBuffer() { zkLinkBuffer_Free(buffer_); }
    ResultBuffer(const ResultBuffer&) = delete;
    ResultBuffer& operator=(const ResultBuffer&) = delete;

    operator zkLinkBuffer() const { return buffer_; }
    // Hands the bytes to the result, NUL-terminated.
    void HandOver(zkVariable result) {
        int length = 0, size = 0;
        char* block = zkLinkBuffer_Release(buffer_, &length, &size, 1);
        block[length] = '\0';
        zkVariable_SetValue_Nocopy(result, block, length, size);
    }

   private:
    // The longest text a value holds.
    static constexpr int64_t kMaxLength = 0x7FFFFFFE;
    static int Clamp(int64_t size) {
        return static_cast<int>(size < kMaxLength ? size : kMaxLength);
    }

    zkLinkBuffer buffer_;
};

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The ASCII form of an accented Latin-1 letter or superscript digit, or null.
const char* FoldLatin1(unsigned char c) {
    switch (c) {
        case 0xB2:
            return "2";
        case 0xB3:
            return "3";
        case 0xB9:
            return "1";
        case 0xC6:
            return "AE";
        case 0xC7:
            return "C";
        case 0xD0:
            return "D";
        case 0xD1:
            return "N";
        case 0xD7:
            return "x";
        case 0xD8:
            return "O";
        case 0xDD:
            return "Y";
        case 0xE6:
            return "ae";
        case 0xE7:
            return "c";
        case 0xF0:
            return "o";
        case 0xF1:
            return "n";
        case 0xF8:
            return "o";
        case 0xFD:
        case 0xFF:
            return "y";
        default:
            break;
    }
    if (c >= 0xC0 && c <= 0xC5) return "A";
    if (c >= 0xC8 && c <= 0xCB) return "E";
    if (c >= 0xCC && c <= 0xCF) return "I";
    if (c >= 0xD2 && c <= 0xD6) return "O";
    if (c >= 0xD9 && c <= 0xDC) return "U";
    if (c >= 0xE0 && c <= 0xE5) return "a";
    if (c >= 0xE8 && c <= 0xEB) return "e";
    if (c >= 0xEC && c <= 0xEF) return "i";
    if (c >= 0xF2 && c <= 0xF6) return "o";
    if (c >= 0xF9 && c <= 0xFC) return "u";
    return nullptr;
}

// The Latin-1 byte a two-byte UTF-8 sequence led by 0xC2 or 0xC3 stands for.
unsigned char FromUtf8(unsigned char lead, unsigned char next) {
    return lead == 0xC2 ? next : static_cast<unsigned char>(next + 0x40);
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_zirk_hex_encode, FailWithEmptyText) {
    int n = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(
        zkVariable_Value(zkVariableHash_Index(parameters, 0), &n));
    if (data == nullptr) n = 0;
    if (n > (INT_MAX - 1) / 2) throw std::length_error("text too long");
    auto* block = static_cast<char*>(AllocateOrThrow(program, 2 * static_cast<size_t>(n) + 1));
    for (int i = 0; i < n; i++) {
        block[2 * i] = kHexDigits[data[i] >> 4];
        block[2 * i + 1] = kHexDigits[data[i] & 0x0F];
    }
    block[2 * n] = '\0';
    zkVariable_SetValue_Nocopy(result, block, 2 * n, 2 * n + 1);
}

ZIRK_GUARDED_ENTRY(bi_zirk_hex_decode, FailWithEmptyText) {
    int n = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(
        zkVariable_Value(zkVariableHash_Index(parameters, 0), &n));
    if (data == nullptr) n = 0;
    int length = (n + 1) / 2;
    auto* block = static_cast<char*>(AllocateOrThrow(program, static_cast<size_t>(length) + 1));
    for (int i = 0; i < n / 2; i++) {
        block[i] = static_cast<char>(HexValue(data[2 * i]) << 4 | HexValue(data[2 * i + 1]));
    }
    if (n % 2) block[length - 1] = static_cast<char>(HexValue(data[n - 1]));
    block[length] = '\0';
    zkVariable_SetValue_Nocopy(result, block, length, length + 1);
}

ZIRK_GUARDED_ENTRY(bi_zirk_cdata_encode, FailWithEmptyText) {
    static constexpr char kEnd[] = "]]>";
    static constexpr char kSplit[] = "]]]]><![CDATA[>";
    int n = 0;
    const char* data = zkVariable_Value(zkVariableHash_Index(parameters, 0), &n);
    if (data == nullptr) n = 0;
    ResultBuffer buffer(n, 512);
    zkLinkBuffer_Concat_String(buffer, "<![CDATA[", 9);
    int from = 0;
    for (int found; (found = Find(kEnd, 3, data, n, from)) >= 0; from = found + 3) {
        zkLinkBuffer_Concat_String(buffer, data + from, found - from);
        zkLinkBuffer_Concat_String(buffer, kSplit, sizeof kSplit - 1);
    }
    zkLinkBuffer_Concat_String(buffer, data + from, n - from);
    zkLinkBuffer_Concat_String(buffer, kEnd, 3);
    buffer.HandOver(result);
}

ZIRK_GUARDED_ENTRY(bi_zirk_csv_encode, FailWithEmptyText) {
    int n = 0, delimiter_length = 0;
    const char* text = zkVariable_Value(zkVariableHash_Index(parameters, 0), &n);
    const char* delimiter =
        zkVariable_Value(zkVariableHash_Index(parameters, 1), &delimiter_length);
    if (text == nullptr) n = 0;
    if (delimiter == nullptr) delimiter_length = 0;
    if (Find("\"", 1, text, n, 0) >= 0) {
        ResultBuffer buffer(n, 64);
        zkLinkBuffer_Concat_String(buffer, "\"", 1);
        int from = 0;
        for (int found; (found = Find("\"", 1, text, n, from)) >= 0; from = found + 1) {
            zkLinkBuffer_Concat_String(buffer, text + from, found - from + 1);
            zkLinkBuffer_Concat_String(buffer, "\"", 1);
        }
        zkLinkBuffer_Concat_String(buffer, text + from, n - from);
        zkLinkBuffer_Concat_String(buffer, "\"", 1);
        return buffer.HandOver(result);
    }
    // An empty delimiter is never looked for.
    if (Find("\r", 1, text, n, 0) >= 0 || Find("\n", 1, text, n, 0) >= 0 ||
        (delimiter_length > 0 && Find(delimiter, delimiter_length, text, n, 0) >= 0)) {
        ResultBuffer buffer(n, 8);
        zkLinkBuffer_Concat_String(buffer, "\"", 1);
        zkLinkBuffer_Concat_String(buffer, text, n);
        zkLinkBuffer_Concat_String(buffer, "\"", 1);
        return buffer.HandOver(result);
    }
    zkVariable_SetValue(result, text ? text : "", n);
}

ZIRK_GUARDED_ENTRY(bi_slugify, FailWithEmptyText) {
    int n = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(
        zkVariable_Value(zkVariableHash_Index(parameters, 0), &n));
    if (data == nullptr || n == 0) return (void)zkVariable_SetValue(result, "", 0);
    bool utf8 = zkProgram_CharacterSetIsUTF8(program) != 0;
    ResultBuffer buffer(n, 128, 128);
    bool separator_allowed = true;
    for (int i = 0; i < n; i++) {
        unsigned char c = data[i];
        if (IsAsciiAlnum(c) || c == '_') {
            zkLinkBuffer_Concat_String(buffer, reinterpret_cast<const char*>(&c), 1);
            separator_allowed = true;
            continue;
        }
        if (c == '-' || IsAsciiSpace(c)) {
            if (separator_allowed) zkLinkBuffer_Concat_String(buffer, "-", 1);
            separator_allowed = false;
            continue;
        }
        const char* folded = nullptr;
        if (!utf8) {
            folded = FoldLatin1(c);
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < n && data[i + 1] >= 0x80 &&
                   data[i + 1] <= 0xBF) {
            // Only a real two-byte sequence is taken as one; a lone lead byte is dropped
            // without swallowing the character after it.
            unsigned char latin1 = FromUtf8(c, data[++i]);
            if (c == 0xC3 || latin1 == 0xB2 || latin1 == 0xB3 || latin1 == 0xB9) {
                folded = FoldLatin1(latin1);
            }
        }
        if (folded != nullptr) {
            zkLinkBuffer_Concat_String(buffer, folded, -1);
            separator_allowed = true;
        }
    }
    buffer.HandOver(result);
}
