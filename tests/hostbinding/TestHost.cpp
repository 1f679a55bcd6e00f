/*
 * Keeps the native function libraries and the running test programs of the host, both under one
 * mutex. Load maps a library, lets it register against the host module and keeps its function
 * table. FindFunction searches those tables by name, and Call builds the argument variables and
 * invokes a found entry for a program. Programs are owned here from StartProgram until EndProgram
 * or the destructor. Libraries stay mapped until the destructor frees them, after every program
 * has ended.
 */
#include "tests/hostbinding/TestHost.h"

#include <algorithm>

#include "core/String.h"
#include "hostbinding/HostProvider.h"
#include "platform/WinError.h"
#include "platform/WinLibrary.h"
#include "tests/hostbinding/HostRules.h"
#include "tests/hostbinding/TestParameters.h"
#include "values/Variable.h"

namespace {

std::string LoaderError() {
    char text[512];
    // Must run right after the failing loader call, since GetLastError reports only the thread's
    // latest failure.
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, text, sizeof text,
                       nullptr) == 0) {
        return "Unknown error";
    }
    return text;
}

}  // namespace

TestHost::TestHost() = default;

TestHost::~TestHost() {
    // Picks the last program under the lock and ends it outside it, because EndProgram takes the
    // same non-recursive mutex; the loop stops only when none is left.
    for (;;) {
        TestProgram* last = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (programs_.empty()) break;
            last = programs_.back().get();
        }
        EndProgram(last);
    }
    if (TestProgram::Running() == 0) HostRules::DrainQuarantine();
    // Libraries are freed last and newest first, after the programs that used their functions have
    // ended.
    for (auto it = libraries_.rbegin(); it != libraries_.rend(); ++it) FreeLibrary((*it)->module);
}

void* TestHost::HostModule() { return GetModuleHandleA(nullptr); }

const TestHost::Library* TestHost::Load(const std::string& path, std::string* error) {
    return Load(path, HostModule(), error);
}

const TestHost::Library* TestHost::Load(const std::string& path, void* host_module,
                                        std::string* error) {
    void* module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        *error = LoaderError();
        return nullptr;
    }
    // Registration is optional and tried under two symbol names; the first one found is called
    // with the host module.
    auto reg = reinterpret_cast<BuiltinRegisterEntryPoint>(
        reinterpret_cast<void*>(GetProcAddress(module, "zirk_register_library")));
    if (reg == nullptr) {
        reg = reinterpret_cast<BuiltinRegisterEntryPoint>(
            reinterpret_cast<void*>(GetProcAddress(module, "ZirkRegisterLibrary")));
    }
    if (reg != nullptr) reg(host_module);
    auto table_entry = reinterpret_cast<BuiltinFunctionTableEntryPoint>(
        reinterpret_cast<void*>(GetProcAddress(module, "zirk_function_table")));
    // The function table is required; without it the module is unloaded and nothing is kept.
    if (table_entry == nullptr) {
        *error = "Unknown symbol 'zirk_function_table': " + LoaderError();
        FreeLibrary(module);
        return nullptr;
    }
    const BuiltinFunctionTable* table = table_entry();
    if (table == nullptr) {
        *error = "Unable to retrieve function descriptor table";
        FreeLibrary(module);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Each Library is heap-held, so the pointer returned stays valid when the vector grows.
    libraries_.push_back(std::make_unique<Library>(Library{path, module, table}));
    return libraries_.back().get();
}

const BuiltinFunctionEntry* TestHost::FindFunction(const char* name, int length) const {
    // A negative length means |name| is zero-terminated, and its length is measured.
    if (length < 0) length = static_cast<int>(std::char_traits<char>::length(name));
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& library : libraries_) {
        // Each table ends with a row whose name is null. A row matches only with equal length and
        // a case-insensitively equal name, so among duplicates the library loaded first wins;
        // "abs" with length 3 matches "ABS" but not "ABSX".
        for (const BuiltinFunctionEntry* row = library->table->functions; row->name; row++) {
            if (static_cast<int>(row->name_length) == length &&
                CompareNoCase(row->name, name, length) == 0) {
                return row;
            }
        }
    }
    return nullptr;
}

TestProgram* TestHost::StartProgram(const std::string& script_directory,
                                    const std::string& data_directory) {
    // Built outside the lock; the raw pointer is taken before the move because |made| is empty
    // afterwards.
    auto made = std::make_unique<TestProgram>(this, script_directory, data_directory);
    TestProgram* started = made.get();
    std::lock_guard<std::mutex> hold(lock_);
    programs_.push_back(std::move(made));
    return started;
}

void TestHost::EndProgram(TestProgram* program) {
    std::unique_ptr<TestProgram> ending;
    {
        std::lock_guard<std::mutex> hold(lock_);
        auto found = std::find_if(programs_.begin(), programs_.end(),
                                  [&](const auto& owned) { return owned.get() == program; });
        // An unknown or already ended program is ignored, so ending one twice does nothing.
        if (found == programs_.end()) return;
        ending = std::move(*found);
        programs_.erase(found);
    }
    // Destroyed after the lock is released, so the program's destructor may take |lock_| without
    // deadlocking.
    ending.reset();
}

Variable* TestHost::Call(TestProgram* program, const std::string& name,
                         std::initializer_list<Variable*> arguments) {
    const BuiltinFunctionEntry* row = FindFunction(name.data(), static_cast<int>(name.size()));
    // Null when no loaded library has a function of that name.
    if (row == nullptr) return nullptr;
    return Call(program, row, std::vector<Variable*>(arguments));
}

Variable* TestHost::Call(TestProgram* program, const BuiltinFunctionEntry* row,
                         const std::vector<Variable*>& arguments) {
    std::vector<Variable*> passed;
    // One variable per declared parameter: extra arguments are ignored, and missing or null ones
    // become new empty variables. For parameters (by value, by reference, by value) and arguments
    // {a, b}, |passed| holds a copy of a, b itself retained, and an empty variable.
    for (uint32_t i = 0; i < row->parameter_count; i++) {
        Variable* given = i < arguments.size() ? arguments[i] : nullptr;
        bool by_reference = row->parameters[i].flags & BuiltinParameterEntry::kByReference;
        if (given == nullptr) {
            passed.push_back(new Variable());
        } else if (by_reference) {
            given->Retain();
            passed.push_back(given);
        } else {
            passed.push_back(new Variable(*given));
        }
    }
    Variable* result = new Variable();
    {
        TestParameters parameters(passed);
        // The reference each entry of |passed| carries is dropped once |parameters| is built; a
        // by-reference argument keeps the caller's own reference.
        for (Variable* variable : passed) variable->Release();
        auto entry = reinterpret_cast<zkBuiltinFunction>(row->entry);
        // |scope| spans only the entry call; it and |parameters| are destroyed before |result|
        // goes back to the caller, who owns it.
        HostRules::CallScope scope(program, row);
        entry(reinterpret_cast<zkProgram>(program), reinterpret_cast<zkVariableHash>(&parameters),
              reinterpret_cast<zkVariable>(result), program->CacheSlot(row));
    }
    return result;
}
