/*
 * Hosts one builtin library through a TestHost, running one program at a time over two TempDir
 * storage directories. Begin ends any earlier program, empties both directories, then starts a new
 * program over them. Bytes, Text and Int push each variable they make onto variables_, and End
 * releases all of them. Call hands back the integer of a row's result and releases that result
 * immediately. The destructor calls End, so a program still running when the object goes away is
 * ended.
 */
#include "tests/fuzz/HostedLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hostbinding/HostProvider.h"
#include "values/Variable.h"

namespace {

void EmptyDirectory(const std::string& path) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
        // Owner permissions are added before removal, so entries that an input left unwritable or
        // unsearchable can still be deleted; every error is ignored.
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace

HostedLibrary::HostedLibrary(const char* path) {
    std::string error;
    if (host_.Load(path, &error) == nullptr) {
        std::fprintf(stderr, "Cannot load %s: %s\n", path, error.c_str());
        std::exit(2);
    }
}

HostedLibrary::~HostedLibrary() { End(); }

TestProgram* HostedLibrary::Begin() {
    // Ends any earlier program and frees its variables before its storage is emptied under it.
    End();
    EmptyDirectory(scripts_.Path());
    EmptyDirectory(data_.Path());
    program_ = host_.StartProgram(scripts_.Path(), data_.Path());
    return program_;
}

void HostedLibrary::End() {
    if (program_ != nullptr) host_.EndProgram(program_);
    program_ = nullptr;
    // Every variable made by Bytes, Text or Int since the last End is released once here.
    for (Variable* variable : variables_) variable->Release();
    variables_.clear();
}

void HostedLibrary::WriteData(const std::string& name, const uint8_t* data, size_t size) const {
    std::ofstream(data_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

Variable* HostedLibrary::Bytes(const uint8_t* data, size_t size) {
    variables_.push_back(
        new Variable("", 0, reinterpret_cast<const char*>(data), static_cast<int32_t>(size)));
    return variables_.back();
}

Variable* HostedLibrary::Text(const std::string& text) {
    return Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

Variable* HostedLibrary::Int(int value) {
    variables_.push_back(new Variable("", 0, int32_t{value}));
    return variables_.back();
}

int HostedLibrary::Call(const std::string& row, std::initializer_list<Variable*> arguments) {
    // A null result means the library has no row of that name.
    Variable* result = host_.Call(program_, row, arguments);
    if (result == nullptr) {
        std::fprintf(stderr, "The library has no row %s\n", row.c_str());
        std::exit(2);
    }
    int value = result->ValueInteger();
    result->Release();
    return value;
}

int HostedLibrary::Element(Variable* array, int index) {
    zkVariable element = zkVariable_Array_Element(index, reinterpret_cast<zkVariable>(array), 0);
    // A missing element gives 0, the same as an element whose value is 0.
    return element ? zkVariable_Value_Integer(element) : 0;
}
