// The entries of ZKBFile's builtins. All take (program, parameters, result, cache); the table in
// FileLibrary.cpp lists them in row order. Two rows have entries that are not exported.
#pragma once

#include "hostbinding/HostInterface.h"

#define ZKB_FILE_ENTRY(name)                                                               \
    ZIRK_EXPORT void name(zkProgram program, zkVariableHash parameters, zkVariable result, \
                          void** cache);

// One path in one directory: f = data, s = script.
ZKB_FILE_ENTRY(bi_fexists)
ZKB_FILE_ENTRY(bi_fmkdir)
ZKB_FILE_ENTRY(bi_fdelete)
ZKB_FILE_ENTRY(bi_fsize)
ZKB_FILE_ENTRY(bi_fmode)
ZKB_FILE_ENTRY(bi_ftime)
ZKB_FILE_ENTRY(bi_fisdir)
ZKB_FILE_ENTRY(bi_sexists)
ZKB_FILE_ENTRY(bi_smkdir)
ZKB_FILE_ENTRY(bi_sdelete)
ZKB_FILE_ENTRY(bi_ssize)
ZKB_FILE_ENTRY(bi_smode)
ZKB_FILE_ENTRY(bi_stime)
ZKB_FILE_ENTRY(bi_sisdir)
// A path and a mode.
ZKB_FILE_ENTRY(bi_fchmod)
ZKB_FILE_ENTRY(bi_schmod)
// A source and a destination: fs = source in the data directory, destination in the script
// directory; sf the reverse.
ZKB_FILE_ENTRY(bi_fcopy)
ZKB_FILE_ENTRY(bi_frename)
ZKB_FILE_ENTRY(bi_fsymlink)
ZKB_FILE_ENTRY(bi_scopy)
ZKB_FILE_ENTRY(bi_srename)
ZKB_FILE_ENTRY(bi_ssymlink)
ZKB_FILE_ENTRY(bi_sfcopy)
ZKB_FILE_ENTRY(bi_fscopy)
ZKB_FILE_ENTRY(bi_sfrename)
ZKB_FILE_ENTRY(bi_fsrename)
ZKB_FILE_ENTRY(bi_fssymlink)
ZKB_FILE_ENTRY(bi_sfsymlink)
// Paths with a location keyword.
ZKB_FILE_ENTRY(bi_dir)
ZKB_FILE_ENTRY(bi_file_read)
ZKB_FILE_ENTRY(bi_file_read_bytes)
ZKB_FILE_ENTRY(bi_file_create)
ZKB_FILE_ENTRY(bi_file_append)
ZKB_FILE_ENTRY(bi_file_overwrite)
ZKB_FILE_ENTRY(bi_file_touch)
ZKB_FILE_ENTRY(bi_file_last_error)
ZKB_FILE_ENTRY(bi_zirk_lockfile)
ZKB_FILE_ENTRY(bi_zirk_async_sleep)

#undef ZKB_FILE_ENTRY

// Entries of rows that have no export.
void FileSetTime(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache);
void LockfileValid(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache);
