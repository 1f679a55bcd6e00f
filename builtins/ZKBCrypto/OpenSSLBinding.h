// Binding OpenSSL for one program, and the compatibility operations through which the builtins
// reach functions that were renamed or added between versions. The names asked of the host
// depend on the version number the OpenSSL in use reports: 0.9.7, 1.1.0 and 3.0.0 are the seams.
// Each compatibility operation tries its candidates in order and uses the first one bound; only
// one version's names are ever bound, so the choice follows the version.
#pragma once

#include <cstddef>

#include "builtins/ZKBCrypto/CryptoState.h"

constexpr int kOpenSSL097 = 0x907000;
constexpr int kOpenSSL110 = 0x10100000;
constexpr int kOpenSSL300 = 0x30000000;

// Looks the names up for the version in use and fills state->ssl and state->version. On failure
// *missing names the first required name the host lacks.
bool BindOpenSSL(zkProgram program, CryptoState* state, const char** missing);

// Sizes and flags of ciphers and digests; -1 when the OpenSSL in use offers no way to ask.
int CipherBlockSize(const CryptoState* state, const EVP_CIPHER* cipher);
int CipherKeyLength(const CryptoState* state, const EVP_CIPHER* cipher);
int CipherIvLength(const CryptoState* state, const EVP_CIPHER* cipher);
long CipherFlags(const CryptoState* state, const EVP_CIPHER* cipher);
int DigestSize(const CryptoState* state, const EVP_MD* digest);
int DigestBlockSize(const CryptoState* state, const EVP_MD* digest);
int KeySize(const CryptoState* state, const EVP_PKEY* key);

EVP_MD_CTX* NewDigestContext(const CryptoState* state);
void FreeDigestContext(const CryptoState* state, EVP_MD_CTX* context);
EVP_CIPHER_CTX* NewCipherContext(const CryptoState* state);
void FreeCipherContext(const CryptoState* state, EVP_CIPHER_CTX* context);
void PrepareCipherContext(const CryptoState* state, EVP_CIPHER_CTX* context);
int CleanCipherContext(const CryptoState* state, EVP_CIPHER_CTX* context);
HMAC_CTX* NewHmacContext(const CryptoState* state);
void FreeHmacContext(const CryptoState* state, HMAC_CTX* context);
void PrepareHmacContext(const CryptoState* state, HMAC_CTX* context);
void CleanHmacContext(const CryptoState* state, HMAC_CTX* context);

int StackCount(const CryptoState* state, const void* stack);
void* StackElement(const CryptoState* state, const void* stack, int index);
void StackPopFree(const CryptoState* state, void* stack, SslElementFree free_element);

// Takes one more reference on an RSA key: 1 on success.
int TakeRsaReference(const CryptoState* state, RSA* rsa);

// The version text for the selector.
const char* VersionText(const CryptoState* state, int selector);
