// Blowfish (Schneier, 1993) in ECB mode with PKCS #5 padding, as the bf_encrypt and bf_decrypt
// rows use it. A context holds one key schedule: the P-array and the four S-boxes.
#pragma once

#include <cstddef>
#include <cstdint>

class Blowfish {
   public:
    static constexpr int kRounds = 16;
    static constexpr int kBlockSize = 8;

    // Runs the key schedule for a key of 1 to 56 bytes.
    Blowfish(const unsigned char* key, size_t length);

    void EncryptBlock(uint32_t* left, uint32_t* right) const;
    void DecryptBlock(uint32_t* left, uint32_t* right) const;

    // Encrypts length bytes with padding into out, which holds length / 8 * 8 + 8 bytes; returns
    // the bytes written (length rounded up to the next multiple of 8 above it).
    size_t Encrypt(const unsigned char* in, size_t length, unsigned char* out) const;
    // Decrypts and removes the padding; false when the length is not a positive multiple of 8 or
    // the padding is wrong. out holds length bytes.
    bool Decrypt(const unsigned char* in, size_t length, unsigned char* out, size_t* written) const;

   private:
    uint32_t F(uint32_t x) const;

    static const uint32_t kInitialP[kRounds + 2];
    static const uint32_t kInitialS[4][256];

    uint32_t p_[kRounds + 2];
    uint32_t s_[4][256];
};
