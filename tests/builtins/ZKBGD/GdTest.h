// The fixture of the image library's tests: the test host with ZKBGD loaded and one program with
// the system's libgd registered as "GD". The tests link libgd too, to decode what the library
// encodes and to draw reference images.
#pragma once

#include <gd.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/builtins/support/BuiltinCall.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"

struct GdImageFree {
    void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using GdImage = std::unique_ptr<gdImage, GdImageFree>;

class GdTest : public ::testing::Test {
   protected:
    void SetUp() override;

    Result Call(const std::string& name, std::initializer_list<Variable*> arguments) {
        return (*calls_)(name, arguments);
    }
    Variable* Var(const std::string& value = std::string()) { return calls_->Var(value); }
    Variable* Int(int value) { return calls_->Int(value); }
    zkProgram ProgramHandle() const { return reinterpret_cast<zkProgram>(program_); }

    // A new image's handle.
    int Create(int width, int height, bool truecolor = false);
    // The image as libgd reads back its PNG encoding.
    GdImage Snapshot(int handle);
    std::string Png(int handle);

    std::string StoredError() const;
    bool HasStoredError() const;

    TempDir scripts_;
    TempDir data_;
    TestHost host_;
    TestProgram* program_ = nullptr;
    std::unique_ptr<BuiltinCall> calls_;
};
