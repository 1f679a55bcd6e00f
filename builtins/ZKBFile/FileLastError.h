// The last failure of the file builtins, kept per program by the host under "Zirk-File-Error".
// A failure replaces the text; nothing clears it.
#pragma once

#include "hostbinding/HostInterface.h"

// Keeps a copy of text (null counts as empty) as the program's last file error.
void StoreFileError(zkProgram program, const char* text);
// Keeps the host's current file error (of the program's file functions) as the last error.
void StoreHostFileError(zkProgram program);
// The stored text, or null when there is none.
const char* StoredFileError(zkProgram program);
// Ends a builtin call that threw: the reason becomes the last error and the result 0.
void FileCallFailed(zkProgram program, zkVariable result, const char* reason);
