// Scratch files of the fuzz targets that run a program's application class: one directory per
// process, made once, which becomes the working directory (so that relative names in an input,
// includes among them, stay inside it), holding the input file and the output of each run.
#pragma once

#include <initializer_list>
#include <string>

namespace fuzz_scratch {

// Makes the directory and moves into it; "zirk_<kind>.XXXXXX" under $TMPDIR (else /tmp). Returns
// its absolute path; aborts when it cannot be made. The arguments that name existing files or
// directories (inputs and corpus directories) are made absolute first, so that they still name
// them from there.
std::string Enter(const char* kind, int* argc, char*** argv);

// At the process's exit the named entries (files, or empty directories) are removed from the
// directory, and the directory itself when nothing else is left in it (a crash input written
// there stays).
void RemoveAtExit(std::initializer_list<const char*> names);

// Writes the bytes to the file (replacing it); aborts on failure.
void WriteFile(const std::string& path, const void* data, size_t size);

}  // namespace fuzz_scratch
