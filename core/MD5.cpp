/*
 * Computes MD5 digests and MD5-based HMACs. An MD5 object keeps the four-word chaining state, the
 * total byte count and a buffer for a partial block. Update feeds whole blocks to Transform and
 * buffers the rest. Final pads the message, appends the bit length and writes the digest, and Init
 * resets the state for another message. Digest and HMAC are one-shot helpers built on these, and
 * ToHex turns a digest into text.
 */
#include "core/MD5.h"

#include <cstring>

namespace {

constexpr uint32_t kInitialState[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// Per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

constexpr int kInnerPad = 0x36;
constexpr int kOuterPad = 0x5C;

}  // namespace

void MD5::Init() {
    std::memcpy(state_, kInitialState, sizeof state_);
    count_ = 0;
}

// Reads the block as sixteen little-endian words, whatever the host's byte order.
void MD5::Decode(uint32_t* words, const unsigned char* block) {
    for (int i = 0; i < 16; i++) {
        words[i] = static_cast<uint32_t>(block[4 * i]) |
                   (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
                   (static_cast<uint32_t>(block[4 * i + 2]) << 16) |
                   (static_cast<uint32_t>(block[4 * i + 3]) << 24);
    }
}

void MD5::Transform(const unsigned char* block) {
    uint32_t x[16];
    Decode(x, block);
    uint32_t a = state_[0];
    uint32_t b = state_[1];
    uint32_t c = state_[2];
    uint32_t d = state_[3];
    for (int i = 0; i < 64; i++) {
        uint32_t f;
        int g;
        // Each group of 16 steps has its own mixing function and its own order of message words;
        // for example, step 17 takes word (5 * 17 + 1) % 16 = 6.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        uint32_t rotated = RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
        // The four registers rotate each step, with b taking the new value.
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void MD5::Update(const void* data, size_t length) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // The bytes already waiting in the buffer, taken from the count before it grows.
    size_t used = static_cast<size_t>(count_ % kBlockSize);
    count_ += length;
    if (used > 0) {
        size_t take = kBlockSize - used;
        // Not enough bytes to complete the block, so they are only buffered.
        if (length < take) {
            std::memcpy(buffer_ + used, bytes, length);
            return;
        }
        std::memcpy(buffer_ + used, bytes, take);
        Transform(buffer_);
        bytes += take;
        length -= take;
    }
    // Whole blocks are hashed straight from the caller's data, without copying.
    for (; length >= static_cast<size_t>(kBlockSize); length -= kBlockSize, bytes += kBlockSize) {
        Transform(bytes);
    }
    if (length > 0) std::memcpy(buffer_, bytes, length);
}

void MD5::Final(const void* data, size_t length, unsigned char* digest) {
    if (length > 0) Update(data, length);
    // The bit length is taken before the padding's own Update raises the count.
    uint64_t bits = count_ << 3;
    size_t used = static_cast<size_t>(count_ % kBlockSize);
    unsigned char padding[2 * kBlockSize] = {0x80};
    // Pad to 56 bytes mod 64, one extra block when fewer than 8 bytes are left.
    size_t pad = used < 56 ? 56 - used : 120 - used;
    // With 50 bytes in the last block, pad is 6: 0x80 and five zeros, then the 8-byte
    // little-endian length, 64 bytes in all. With 60 bytes, pad is 60, and two more blocks are
    // hashed.
    for (int i = 0; i < 8; i++) padding[pad + i] = static_cast<unsigned char>(bits >> (8 * i));
    Update(padding, pad + 8);
    for (int i = 0; i < 4; i++) {
        // State words are written out least significant byte first.
        for (int j = 0; j < 4; j++)
            digest[4 * i + j] = static_cast<unsigned char>(state_[i] >> (8 * j));
    }
}

void MD5::Digest(const void* data, size_t length, unsigned char* digest) {
    MD5 context;
    context.Final(data, length, digest);
}

void MD5::HMAC(const void* data, size_t length, const void* key, size_t keyLength,
               unsigned char* digest) {
    unsigned char hashed_key[kDigestSize];
    // A key longer than a block is replaced by its digest.
    if (keyLength > static_cast<size_t>(kBlockSize)) {
        Digest(key, keyLength, hashed_key);
        key = hashed_key;
        keyLength = kDigestSize;
    }
    unsigned char inner_pad[kBlockSize] = {};
    unsigned char outer_pad[kBlockSize] = {};
    // Shorter keys are zero-filled to a block; an empty key leaves both pads all zero before the
    // XOR.
    if (keyLength > 0) {
        std::memcpy(inner_pad, key, keyLength);
        std::memcpy(outer_pad, key, keyLength);
    }
    for (int i = 0; i < kBlockSize; i++) {
        inner_pad[i] ^= kInnerPad;
        outer_pad[i] ^= kOuterPad;
    }
    unsigned char inner[kDigestSize];
    MD5 context;
    context.Update(inner_pad, kBlockSize);
    // The inner digest covers the inner pad followed by the data; the outer one covers the outer
    // pad followed by that inner digest.
    context.Final(data, length, inner);
    // Reset so the outer hash starts from the initial state, not from the state the inner hash
    // left behind.
    context.Init();
    context.Update(outer_pad, kBlockSize);
    context.Final(inner, kDigestSize, digest);
}

void MD5::ToHex(const unsigned char* digest, char* hex) {
    static const char kDigits[] = "0123456789abcdef";
    // Writes two lower-case digits per byte, high nibble first, and no terminator.
    for (int i = 0; i < kDigestSize; i++) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
}
