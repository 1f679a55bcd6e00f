// The entries of ZKBSystem's builtins; the table in SystemLibrary.cpp lists them in row order.
// Most are exported as bi_ + the row name; the rows without an export have entries named after
// what they do.
#pragma once

#include "hostbinding/HostInterface.h"

#define ZKB_SYSTEM_ENTRY(name)                                                            \
    ZIRK_EXPORT void name(zkProgram program, zkVariableHash parameters, zkVariable result, \
                          void** cache);
#define ZKB_SYSTEM_HIDDEN_ENTRY(name) \
    void name(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache);

// Bzip2.
ZKB_SYSTEM_ENTRY(bi_bzip2_compress)
ZKB_SYSTEM_ENTRY(bi_bzip2_decompress)
ZKB_SYSTEM_ENTRY(bi_bzip2_last_error)

#undef ZKB_SYSTEM_ENTRY
#undef ZKB_SYSTEM_HIDDEN_ENTRY
