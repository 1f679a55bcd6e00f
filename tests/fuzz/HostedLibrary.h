// A builtin library on the test host for fuzz targets: loaded once per process, with a scratch
// storage (a script and a data directory) that is emptied before each input, and one program
// per input, ended (its persistent destructors run) after it.
//
//   static HostedLibrary library(ZKB_GD_LIBRARY);
//   TestProgram* program = library.Begin();
//   program->RegisterSystemLibrary("GD", LIBGD_PATH);
//   int image = library.Call("gdImageCreateFromPngMem", {library.Bytes(data, size)});
//   library.End();
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"

class Variable;

class HostedLibrary {
   public:
    // Loads the library; a library that does not load ends the process, since no input could
    // reach it.
    explicit HostedLibrary(const char* path);
    ~HostedLibrary();
    HostedLibrary(const HostedLibrary&) = delete;
    HostedLibrary& operator=(const HostedLibrary&) = delete;

    // Empties the storage and starts the program of one input.
    TestProgram* Begin();
    // Ends the program and frees the variables made for it.
    void End();

    // Writes a file into the data directory.
    void WriteData(const std::string& name, const uint8_t* data, size_t size) const;

    // Variables kept until End: a value of the bytes, of a text, of an integer.
    Variable* Bytes(const uint8_t* data, size_t size);
    Variable* Text(const std::string& text);
    Variable* Int(int value);

    // Calls the row with the variables (by-reference parameters receive them, others a copy) and
    // gives its integer result, 0 when it sets none. A row the library does not have ends the
    // process: the target would test nothing.
    int Call(const std::string& row, std::initializer_list<Variable*> arguments);

    // The integer of element `index` of an array a row filled, 0 when there is none.
    static int Element(Variable* array, int index);

   private:
    TempDir scripts_;
    TempDir data_;
    TestHost host_;
    TestProgram* program_ = nullptr;
    std::vector<Variable*> variables_;
};
