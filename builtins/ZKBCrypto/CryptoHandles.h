// The handle tables through which scripts hold OpenSSL objects as small positive numbers, the
// engines a program loads by name, and the teardown the host runs when the program ends.
//
// A table owns each object from the moment its handle is issued until the handle is released or
// the program ends. Its count is the highest handle in use: releasing the highest one lowers it
// to the next entry in use, so numbers are reused from the top only.
#pragma once

#include "builtins/ZKBCrypto/CryptoState.h"

// Flags kept with a handle.
constexpr int32_t kRsaPublic = 1;
constexpr int32_t kRsaPrivate = 2;
constexpr int32_t kX509Certificate = 1;
constexpr int32_t kPkcs7Structure = 1;
constexpr int32_t kPkeyPrivate = 1;
constexpr int32_t kPkeyPublic = 2;

// An empty table of the first capacity. False when memory runs out.
bool CryptoTableInit(zkProgram program, CryptoHandleTable* table);

// A new handle (object null, flags 0) and its number, or null with "Too many ... references"
// stored.
CryptoHandle* CryptoIssueHandle(zkProgram program, CryptoState* state, CryptoTableKind kind,
                                int* number);

// Issues a handle for the object with the flags and writes its number into the variable. False
// when the table is full; the caller still owns the object then.
bool CryptoStoreHandle(zkProgram program, CryptoState* state, CryptoTableKind kind, void* object,
                       int32_t flags, zkVariable variable);

// The handle of a number: null with "Invalid ... reference" stored when the number is out of
// range, null without a text when it was released.
CryptoHandle* CryptoLookupHandle(zkProgram program, CryptoState* state, CryptoTableKind kind,
                                 int number);

// The handle named by a variable's integer value (as CryptoLookupHandle).
CryptoHandle* CryptoLookupHandle(zkProgram program, CryptoState* state, CryptoTableKind kind,
                                 zkVariable variable);

// The common body of rsa_free, x509_free, pkcs7_free and evp_pkey_free.
void CryptoFreeBuiltin(zkProgram program, zkVariableHash parameters, zkVariable result,
                       void** cache, CryptoTableKind kind);

// The engine of that name, loaded and initialised once per program; null with a text stored.
ENGINE* CryptoFindEngine(zkProgram program, CryptoState* state, const char* name, int length);

// Frees everything the state holds, then the state: the destructor registered with the host.
void CryptoStateTeardown(zkProgram program, void* state);
