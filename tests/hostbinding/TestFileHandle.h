// What a zkFile handle points to in the test host: an open file of the program's file manager and
// the program it belongs to. Deleting the handle closes the file.
#pragma once

#include "core/File.h"

class TestProgram;

struct TestFileHandle {
    TestFileHandle(TestProgram* program, File* file) : program(program), file(file) {}
    ~TestFileHandle() { delete file; }
    TestFileHandle(const TestFileHandle&) = delete;
    TestFileHandle& operator=(const TestFileHandle&) = delete;

    TestProgram* program;
    File* file;
};
