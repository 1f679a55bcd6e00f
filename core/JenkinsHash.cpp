/*
 * Computes the lookup2 hash of a byte key in three flavours that share one template. Lookup2 seeds
 * a and b with a fixed constant and c with the caller's initial value. It adds the key twelve
 * bytes at a time as three little-endian words and scrambles them with Mix, then adds the length
 * and the last 0 to 11 bytes before a final Mix whose c is the result. A fold policy supplies each
 * byte, either unchanged or with ASCII capitals lowered, so the case-blind hash of a key equals
 * the exact hash of its lower-case copy.
 */
#include "core/JenkinsHash.h"

namespace {

constexpr uint32_t kGoldenRatio = 0x9E3779B9;

// clang-format off
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}
// clang-format on

struct Exact {
    static uint32_t Byte(const unsigned char* k, int i) { return k[i]; }
};

struct Lower {
    static uint32_t Byte(const unsigned char* k, int i) {
        unsigned char c = k[i];
        // Only 'A' to 'Z' change, by 32 to their lower-case letters; bytes 128 and up stay as they
        // are.
        return (c >= 'A' && c <= 'Z') ? c + 32u : c;
    }
};

template <class Fold>
uint32_t Word(const unsigned char* k, int at) {
    // Builds the word little-endian from single bytes, so the hash depends neither on the host's
    // byte order nor on alignment.
    return Fold::Byte(k, at) | (Fold::Byte(k, at + 1) << 8) | (Fold::Byte(k, at + 2) << 16) |
           (Fold::Byte(k, at + 3) << 24);
}

// With `padded` the key is followed by zero bytes up to a multiple of 12, so
// the tail is taken as whole words: the zeros add nothing.
template <class Fold, bool padded = false>
uint32_t Lookup2(const void* key, uint32_t length, uint32_t initval) {
    const unsigned char* k = static_cast<const unsigned char*>(key);
    uint32_t a = kGoldenRatio;
    uint32_t b = kGoldenRatio;
    uint32_t c = initval;
    uint32_t left = length;
    while (left >= 12) {
        a += Word<Fold>(k, 0);
        b += Word<Fold>(k, 4);
        c += Word<Fold>(k, 8);
        Mix(a, b, c);
        k += 12;
        left -= 12;
    }
    c += length;
    // The low byte of c holds the length, so the last three bytes go in from bit 8 up.
    if constexpr (padded) {
        // For a 5-byte tail, a gets bytes 0 to 3 and b gets byte 4, just as cases 5 to 1 below
        // would add them, since every other byte read is zero padding; left is then 0, so the
        // switch adds nothing.
        a += Word<Fold>(k, 0);
        b += Word<Fold>(k, 4);
        c += Word<Fold>(k, 8) << 8;
        left = 0;
    }
    switch (left) {
        case 11:
            c += Fold::Byte(k, 10) << 24;
            [[fallthrough]];
        case 10:
            c += Fold::Byte(k, 9) << 16;
            [[fallthrough]];
        case 9:
            c += Fold::Byte(k, 8) << 8;
            [[fallthrough]];
        case 8:
            b += Fold::Byte(k, 7) << 24;
            [[fallthrough]];
        case 7:
            b += Fold::Byte(k, 6) << 16;
            [[fallthrough]];
        case 6:
            b += Fold::Byte(k, 5) << 8;
            [[fallthrough]];
        case 5:
            b += Fold::Byte(k, 4);
            [[fallthrough]];
        case 4:
            a += Fold::Byte(k, 3) << 24;
            [[fallthrough]];
        case 3:
            a += Fold::Byte(k, 2) << 16;
            [[fallthrough]];
        case 2:
            a += Fold::Byte(k, 1) << 8;
            [[fallthrough]];
        case 1:
            a += Fold::Byte(k, 0);
            [[fallthrough]];
        default:
            break;
    }
    Mix(a, b, c);
    return c;
}

}  // namespace

uint32_t JenkinsHash(const void* key, uint32_t length, uint32_t initval) {
    return Lookup2<Exact>(key, length, initval);
}

uint32_t JenkinsHashPadded(const void* key, uint32_t length, uint32_t initval) {
    return Lookup2<Exact, true>(key, length, initval);
}

uint32_t JenkinsHashNoCase(const void* key, uint32_t length, uint32_t initval) {
    return Lookup2<Lower>(key, length, initval);
}
