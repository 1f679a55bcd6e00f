/*
 * Runs the Blowfish key schedule, the 16-round block transform in both directions, and padded ECB
 * encryption over byte buffers. The constructor fills the P-array and S-boxes that F, EncryptBlock
 * and DecryptBlock read, so every block call depends on it having run. Encrypt and Decrypt split
 * each 8-byte block into two big-endian 32-bit halves with ReadWord and WriteWord.
 */
#include "builtins/ZKBCrypto/Blowfish.h"

#include <cstring>

namespace {

// Big-endian: bytes 01 02 03 04 give the word 0x01020304.
uint32_t ReadWord(const unsigned char* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

void WriteWord(uint32_t word, unsigned char* bytes) {
    bytes[0] = static_cast<unsigned char>(word >> 24);
    bytes[1] = static_cast<unsigned char>(word >> 16);
    bytes[2] = static_cast<unsigned char>(word >> 8);
    bytes[3] = static_cast<unsigned char>(word);
}

}  // namespace

Blowfish::Blowfish(const unsigned char* key, size_t length) {
    std::memcpy(p_, kInitialP, sizeof p_);
    std::memcpy(s_, kInitialS, sizeof s_);
    size_t position = 0;
    for (uint32_t& word : p_) {
        uint32_t data = 0;
        for (int i = 0; i < 4; i++) {
            // The key is read cyclically, so a 16-byte key is used 4.5 times over the 72 bytes
            // that the 18 P words take; length must be at least 1.
            data = (data << 8) | key[position];
            position = (position + 1) % length;
        }
        word ^= data;
    }
    // The running block starts at zero and each encryption's output feeds the next, so P and S
    // entries already replaced shape the later ones.
    uint32_t left = 0, right = 0;
    // Nine encryptions fill the 18 P words, then 128 per box fill the four S-boxes.
    for (int i = 0; i < kRounds + 2; i += 2) {
        EncryptBlock(&left, &right);
        p_[i] = left;
        p_[i + 1] = right;
    }
    for (auto& box : s_) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(&left, &right);
            box[i] = left;
            box[i + 1] = right;
        }
    }
}

uint32_t Blowfish::F(uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 255]) ^ s_[2][(x >> 8) & 255]) + s_[3][x & 255];
}

void Blowfish::EncryptBlock(uint32_t* left, uint32_t* right) const {
    uint32_t l = *left, r = *right;
    for (int i = 0; i < kRounds; i++) {
        l ^= p_[i];
        r ^= F(l);
        uint32_t t = l;
        l = r;
        r = t;
    }
    // Undoes the last round's swap before the two final P words are mixed in.
    uint32_t t = l;
    l = r;
    r = t;
    r ^= p_[kRounds];
    l ^= p_[kRounds + 1];
    *left = l;
    *right = r;
}

void Blowfish::DecryptBlock(uint32_t* left, uint32_t* right) const {
    uint32_t l = *left, r = *right;
    // Decryption runs the P-array backwards, 17 down to 2, then applies 1 and 0.
    for (int i = kRounds + 1; i > 1; i--) {
        l ^= p_[i];
        r ^= F(l);
        uint32_t t = l;
        l = r;
        r = t;
    }
    uint32_t t = l;
    l = r;
    r = t;
    r ^= p_[1];
    l ^= p_[0];
    *left = l;
    *right = r;
}

size_t Blowfish::Encrypt(const unsigned char* in, size_t length, unsigned char* out) const {
    // For 13 bytes, whole is 8 and rest 5, so 3 bytes of value 3 pad the last block and 16 are
    // written; for 16 bytes, rest is 0 and a full block of 8s follows, giving 24.
    size_t whole = length / kBlockSize * kBlockSize;
    auto encrypt = [this](const unsigned char* from, unsigned char* to) {
        uint32_t l = ReadWord(from), r = ReadWord(from + 4);
        EncryptBlock(&l, &r);
        WriteWord(l, to);
        WriteWord(r, to + 4);
    };
    for (size_t i = 0; i < whole; i += kBlockSize) encrypt(in + i, out + i);
    unsigned char last[kBlockSize];
    size_t rest = length - whole;
    auto padding = static_cast<unsigned char>(kBlockSize - rest);
    if (rest > 0) std::memcpy(last, in + whole, rest);
    std::memset(last + rest, padding, padding);
    encrypt(last, out + whole);
    return whole + kBlockSize;
}

bool Blowfish::Decrypt(const unsigned char* in, size_t length, unsigned char* out,
                       size_t* written) const {
    if (length == 0 || length % kBlockSize != 0) return false;
    for (size_t i = 0; i < length; i += kBlockSize) {
        uint32_t l = ReadWord(in + i), r = ReadWord(in + i + 4);
        DecryptBlock(&l, &r);
        WriteWord(l, out + i);
        WriteWord(r, out + i + 4);
    }
    // The last byte must lie in 1..8 and match every padding byte; otherwise false is returned,
    // although out already holds the decrypted bytes.
    unsigned char padding = out[length - 1];
    if (padding < 1 || padding > kBlockSize) return false;
    for (size_t i = length - padding; i < length; i++) {
        if (out[i] != padding) return false;
    }
    *written = length - padding;
    return true;
}
