// Turns an X.509 name into a script structure: one member per name entry, in entry order, named
// by the entry's object (its long name where OpenSSL knows one) and holding the entry's bytes.
#pragma once

#include "builtins/ZKBCrypto/CryptoState.h"

// False with "The OpenSSL library in use does not support X509_NAME functions" stored, before
// any member is set, when the OpenSSL in use lacks one of the name functions.
bool FillNameStructure(zkProgram program, const CryptoState* state, X509_NAME* name,
                       zkVariable structure);
