// The names a shared library exports: the defined global and weak symbols of its ELF dynamic
// symbol table, read from the file.
#pragma once

#include <set>
#include <string>

// False with a message when the file is no 64-bit little-endian ELF file with a dynamic symbol
// table.
bool ReadExportedSymbols(const std::string& path, std::set<std::string>* names, std::string* error);
