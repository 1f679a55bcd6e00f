// MD5 message digest (RFC 1321) with HMAC-MD5 (RFC 2104). Fingerprints of source paths and
// lock identities, and the signature of compiled template files, are built with it.
// The context buffers partial blocks and counts bytes in 64 bits, so data may be fed in
// pieces of any size; Final adds the last piece, pads, and writes the 16-byte digest
// (state words little-endian, A first). Init makes a finished context reusable.
#pragma once

#include <cstddef>
#include <cstdint>

class MD5 {
   public:
    static constexpr int kDigestSize = 16;
    static constexpr int kHexSize = 32;  // ToHex writes exactly this many bytes, no NUL
    static constexpr int kBlockSize = 64;

    MD5() { Init(); }

    void Init();
    void Update(const void* data, size_t length);
    void Final(const void* data, size_t length, unsigned char* digest);

    // One-shot digest of the data.
    static void Digest(const void* data, size_t length, unsigned char* digest);
    // HMAC-MD5 of the data under the key; keys over 64 bytes are hashed first.
    static void HMAC(const void* data, size_t length, const void* key, size_t keyLength,
                     unsigned char* digest);
    // 32 lowercase hexadecimal digits, high nibble first; no terminator is written.
    static void ToHex(const unsigned char* digest, char* hex);

    // The compression of one 64-byte block into the state.
    void Transform(const unsigned char* block);
    // Reads a 64-byte block as 16 little-endian 32-bit words.
    static void Decode(uint32_t* words, const unsigned char* block);

   private:
    uint32_t state_[4];
    uint64_t count_;  // bytes fed so far
    unsigned char buffer_[kBlockSize];
};
