// The crypto library's per-program state: the OpenSSL version and entry points bound for the
// program, the four handle tables through which scripts hold OpenSSL objects, the engines the
// program loaded and the random source it chose from one of them. One block of program memory,
// kept by the host as the persistent value "Zirk-Crypto" and torn down when the program ends.
//
// Programs share the process, and OpenSSL with it, but nothing one program chooses reaches
// another: the random source is the program's own (OpenSSL's process-wide method is never set),
// and OpenSSL's error queue, which belongs to the thread, is emptied when a thread that last
// served another program serves this one.
//
// Builtins reach it through CryptoStateAccess, which also removes the program's last-error text:
// every call that needs OpenSSL starts with a clean slate, and a failure stores one text with
// CryptoReport for the script to read back.
#pragma once

#include <cstdint>

#include "builtins/ZKBCrypto/OpenSSLFunctions.h"
#include "hostbinding/HostInterface.h"

enum CryptoTableKind { kRsaTable = 0, kX509Table = 1, kPkcs7Table = 2, kPkeyTable = 3 };
constexpr int kCryptoTableCount = 4;

// One issued handle: the OpenSSL object (RSA, X509, PKCS7 or EVP_PKEY) and its flags.
struct CryptoHandle {
    void* object;
    int32_t flags;
};

// Handles 1..count index entries; entry 0 is never used and released entries are null.
struct CryptoHandleTable {
    CryptoHandle** entries;
    int32_t capacity;
    int32_t count;
};

// An engine the program loaded: one structural and one functional reference.
struct CryptoEngine {
    ENGINE* engine;
    char* name;
    CryptoEngine* next;
};

struct CryptoState {
    int32_t version;
    CryptoHandleTable tables[kCryptoTableCount];
    CryptoEngine* engines;  // newest first
    OpenSSLFunctions ssl;
    zkProgram program;  // the owner, for texts reported by the compatibility operations
    // The random source the program chose (an engine's, owned by that engine in the list
    // above); null for OpenSSL's default.
    const RAND_METHOD* random;
    // Distinct for every state the process builds, so that a thread can tell whose errors its
    // OpenSSL error queue may hold even when a later state takes the same address.
    uint64_t serial;
};

// The program's state, built and bound on first use; null when OpenSSL cannot be bound (the
// reason is then the last-error text). Removes any stored last-error text first. A state in the
// cache slot is used as it is.
CryptoState* CryptoStateAccess(zkProgram program, void** cache);

// Stores a formatted last-error text, replacing the previous one. Every format bounds its
// arguments so that the text stays within 8192 bytes.
void CryptoReport(zkProgram program, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Removes the stored last-error text.
void CryptoClearError(zkProgram program);

// The stored last-error text, or null.
const char* CryptoLastError(zkProgram program);

// Ends a builtin call that threw: the reason becomes the last-error text and the result 0.
void CryptoCallFailed(zkProgram program, zkVariable result, const char* reason);

// "The OpenSSL library in use does not support <name>".
void CryptoReportUnsupported(zkProgram program, const char* name);
