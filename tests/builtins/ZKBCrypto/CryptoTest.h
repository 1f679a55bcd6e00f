// The fixture of the crypto library's tests: the test host with ZKBCrypto loaded and one program
// whose OpenSSL is the system's libcrypto, with its default and legacy providers loaded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/builtins/support/BuiltinCall.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

// Lowercase hexadecimal text of bytes, and bytes from such text.
std::string Hex(const std::string& bytes);
std::string Unhex(const std::string& hex);

class CryptoTest : public ::testing::Test {
   protected:
    void SetUp() override;

    // A program of the same host; with `openssl` false it gets no OpenSSL library.
    TestProgram* StartProgram(bool openssl = true);

    Result Call(const std::string& name, std::initializer_list<Variable*> arguments) {
        return (*calls_)(name, arguments);
    }
    Variable* Var(const std::string& value = std::string()) { return calls_->Var(value); }
    Variable* Int(int value) { return calls_->Int(value); }
    zkProgram ProgramHandle() const { return reinterpret_cast<zkProgram>(program_); }

    // The stored last-error text, read without a builtin ("" when none is stored).
    std::string StoredError() const;
    bool HasStoredError() const;

    TempDir scripts_;
    TempDir data_;
    TestHost host_;
    TestProgram* program_ = nullptr;
    std::unique_ptr<BuiltinCall> calls_;
};
