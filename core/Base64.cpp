/*
 * Converts bytes to padded Base64 text and back, one group of three bytes or four characters at a
 * time, into a caller's buffer, returning the count written. Decoding uses a table built from the
 * same alphabet the encoder indexes. The String members allocate a block, run the matching
 * function and pass block, count and capacity to a String.
 */
#include "core/Base64.h"

#include <cstring>

#include "core/String.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet decodes as 0, like 'A'.
struct DecodeTable {
    unsigned char values[256];
    DecodeTable() {
        std::memset(values, 0, sizeof values);
        // Each alphabet character maps to its index, 0 to 63; every other byte keeps the 0 from
        // the memset.
        for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
    }
};

const DecodeTable kDecode;

}  // namespace

int Base64Encode(const unsigned char* input, char* output, int length) {
    if (length == -1) length = static_cast<int>(std::strlen(reinterpret_cast<const char*>(input)));
    char* out = output;
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        // Each group of 24 bits gives four 6-bit indexes, the highest first.
        unsigned int group = (input[i] << 16) | (input[i + 1] << 8) | input[i + 2];
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    int rest = length - i;
    // One byte left, e.g. 'M' (77): group = 77 << 16, so the indexes are 19 and 16, giving "TQ==".
    // Two bytes left give three characters and one '='.
    if (rest > 0) {
        unsigned int group = input[i] << 16;
        if (rest == 2) group |= input[i + 1] << 8;
        *out++ = kAlphabet[group >> 18];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    return static_cast<int>(out - output);
}

int Base64Decode(const char* input, unsigned char* output, int length) {
    if (length == -1) length = static_cast<int>(std::strlen(input));
    // At most two trailing '=' are removed, so the remaining length decides how many bytes the
    // last group gives.
    for (int dropped = 0; dropped < 2 && length > 0 && input[length - 1] == '='; ++dropped)
        --length;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(input);
    unsigned char* out = output;
    int i = 0;
    for (; i + 4 <= length; i += 4) {
        unsigned int group = (kDecode.values[in[i]] << 18) | (kDecode.values[in[i + 1]] << 12) |
                             (kDecode.values[in[i + 2]] << 6) | kDecode.values[in[i + 3]];
        *out++ = static_cast<unsigned char>(group >> 16);
        *out++ = static_cast<unsigned char>(group >> 8);
        *out++ = static_cast<unsigned char>(group);
    }
    int rest = length - i;
    // A single leftover character carries only 6 bits, so it still yields one byte, its value
    // shifted left by 2.
    if (rest == 1) {
        *out++ = static_cast<unsigned char>(kDecode.values[in[i]] << 2);
    } else if (rest >= 2) {
        unsigned int group = (kDecode.values[in[i]] << 18) | (kDecode.values[in[i + 1]] << 12);
        if (rest == 3) group |= kDecode.values[in[i + 2]] << 6;
        *out++ = static_cast<unsigned char>(group >> 16);
        if (rest == 3) *out++ = static_cast<unsigned char>(group >> 8);
    }
    return static_cast<int>(out - output);
}

String String::Base64Encoded() const {
    if (length_ == 0) return String("", -1);
    // Four characters per full group of three bytes, plus 5 for a padded last group; for example,
    // length 4 gives 4 / 3 * 4 + 5 = 9, which holds the 8 characters written.
    int capacity = length_ / 3 * 4 + 5;
    char* block = new char[capacity];
    int written = Base64Encode(reinterpret_cast<const unsigned char*>(text_), block, length_);
    return String(block, written, capacity);
}

String String::Base64Decoded() const {
    if (length_ == 0) return String("", -1);
    // The decoded output is always shorter than its input, so length + 1 leaves enough room.
    int capacity = length_ + 1;
    char* block = new char[capacity];
    int written = Base64Decode(text_, reinterpret_cast<unsigned char*>(block), length_);
    return String(block, written, capacity);
}
