// A checker for compiled files, for the tests: it walks a .zkc with the compiled-file
// readers and checks the container's layout (header, sections back to back from offset 32,
// the directory last) and every cross-reference: dictionary indexes of every name and piece,
// table indexes of every operand, call targets, label targets, and that every code segment
// is a sequence of whole instructions of the opcode set.
#pragma once

#include <string>

// An empty text when the file is sound, else one line per problem found.
std::string CheckCompiledFile(const std::string& path);
