// What the fuzz targets of builtin libraries share: a test host with the libraries loaded once
// per process, and for each input a new program whose data storage is a scratch directory made
// once per process and emptied between inputs, so that no input sees what an earlier one left.
// Calls take texts and integers and give the result and the by-reference variables back.
//
//   LibraryFuzzHost& host = LibraryFuzzHost::Get({ZKB_ARCHIVE_LIBRARY});  // in
//   LLVMFuzzerInitialize LibraryFuzzHost::Run run(host);        // a program over an empty scratch
//   directory run.WriteData("in.tar", bytes); Variable* output = run.Text(""); int listed =
//   run.CallInteger("tar_directory", {run.Text("in.tar"), run.Text("data"), output});
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tests/hostbinding/TestHost.h"
#include "values/Variable.h"

class LibraryFuzzHost {
   public:
    // The process's host; the first call loads the libraries (a failure ends the process: the
    // target cannot run without them).
    static LibraryFuzzHost& Get(std::initializer_list<const char*> libraries) {
        static LibraryFuzzHost* host = new LibraryFuzzHost(libraries);
        return *host;
    }

    // One input's program, ended with the object; the scratch directory is emptied first.
    class Run {
       public:
        explicit Run(LibraryFuzzHost& host) : host_(host) {
            host_.EmptyScratch();
            program_ = host_.host_.StartProgram(host_.scripts_, host_.data_);
        }
        ~Run() {
            for (Variable* variable : kept_) variable->Release();
            host_.host_.EndProgram(program_);
        }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        TestProgram* Program() const { return program_; }

        // Variables kept until the run ends.
        Variable* Text(const std::string& text) {
            return Keep(new Variable("", 0, text.data(), static_cast<int>(text.size())));
        }
        Variable* Text(const uint8_t* data, size_t size) {
            return Keep(
                new Variable("", 0, reinterpret_cast<const char*>(data), static_cast<int>(size)));
        }
        Variable* Integer(int value) { return Keep(new Variable("", 0, int32_t{value})); }

        // Calls a builtin; the result is kept like the arguments. A missing row ends the process.
        Variable* Call(const char* name, std::initializer_list<Variable*> arguments) {
            Variable* result = host_.host_.Call(program_, name, arguments);
            if (result == nullptr) std::abort();
            return Keep(result);
        }
        int CallInteger(const char* name, std::initializer_list<Variable*> arguments) {
            return Call(name, arguments)->ValueInteger();
        }
        static std::string TextOf(Variable* variable) {
            const String& text = variable->Value();
            return std::string(text.Text(), static_cast<size_t>(text.Length()));
        }

        // Writes a file of the data storage.
        void WriteData(const std::string& name, const uint8_t* data, size_t size) {
            std::ofstream(host_.data_ + "/" + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }

       private:
        Variable* Keep(Variable* variable) {
            kept_.push_back(variable);
            return variable;
        }

        LibraryFuzzHost& host_;
        TestProgram* program_;
        std::vector<Variable*> kept_;
    };

    // The scratch directory above the script and data storage, and the storage directories.
    const std::string& Root() const { return root_; }
    const std::string& Scripts() const { return scripts_; }
    const std::string& Data() const { return data_; }

   private:
    explicit LibraryFuzzHost(std::initializer_list<const char*> libraries) {
        for (const char* library : libraries) {
            std::string error;
            if (host_.Load(library, &error) == nullptr) {
                std::fprintf(stderr, "Cannot load %s: %s\n", library, error.c_str());
                std::abort();
            }
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zirk-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
        scripts_ = root_ + "/scripts";
        data_ = root_ + "/data";
        std::filesystem::create_directory(scripts_);
        std::filesystem::create_directory(data_);
        std::atexit([] { RemoveAll(Get({}).root_); });
    }

    // Empties the storage directories, whatever modes an input gave what it made there.
    void EmptyScratch() {
        for (const std::string& directory : {scripts_, data_}) {
            RemoveAll(directory);
            std::filesystem::create_directory(directory);
        }
    }
    static void RemoveAll(const std::string& path) {
        std::error_code failed;
        namespace fs = std::filesystem;
        if (fs::remove_all(path, failed) != static_cast<std::uintmax_t>(-1)) return;
        // Directories an input left without write or search permission: opened up, then removed.
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(path, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (!it->is_symlink(ignored)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
        fs::remove_all(path, ignored);
    }

    TestHost host_;
    std::string root_;
    std::string scripts_;
    std::string data_;
};
