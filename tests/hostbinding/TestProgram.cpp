#include "tests/hostbinding/TestProgram.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "core/Configuration.h"
#include "core/File.h"
#include "core/FileManager.h"
#include "core/win32/Win32FileManager.h"
#include "hostbinding/HostProvider.h"
#include "net/NetworkSettings.h"
#include "platform/WinError.h"
#include "platform/WinLibrary.h"
#include "platform/WinSystem.h"
#include "tests/hostbinding/HostRules.h"
#include "tests/hostbinding/OpenSSLLibrary.h"
#include "tests/hostbinding/TestFileHandle.h"
#include "values/Variable.h"
#include "values/VariableList.h"

namespace {

std::atomic<int> running_programs{0};

// Settings of the test programs: locks are tried every 10 ms and given up after 2 seconds; the
// network client checks servers reached by numeric address; others as set.
class TestConfiguration : public Configuration {
   public:
    int32_t GetInteger(uint32_t id) override {
        auto found = integers.find(id);
        if (found != integers.end()) return found->second;
        if (id == SETTING_LOCK_INTERVAL) return 10;
        if (id == SETTING_LOCK_RETRY_TIME) return 2;
        if (id == CONFIG_SSL_FLAGS) return kSSLFlagCheckIPAddress;
        return 0;
    }
    const char* GetValue(uint32_t id, int* length) override {
        auto found = texts.find(id);
        if (found == texts.end()) {
            if (length) *length = 0;
            return "";
        }
        if (length) *length = static_cast<int>(found->second.size());
        return found->second.c_str();
    }

    std::map<uint32_t, int32_t> integers;
    std::map<uint32_t, std::string> texts;
};

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Text(const char* text, int length) {
    if (text == nullptr) return std::string();
    return length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
}

}  // namespace

TestProgram::TestProgram(TestHost* host, const std::string& script_directory,
                         const std::string& data_directory)
    : host_(host),
      files_(std::make_unique<Win32FileManager>(this)),
      script_directory_(script_directory),
      data_directory_(data_directory),
      output_target_(&output_),
      openssl_(std::make_unique<OpenSSLLibrary>()) {
    running_programs++;
    if (!script_directory.empty()) files_->SetScriptDirectory(script_directory.c_str());
    if (!data_directory.empty()) files_->SetDataDirectory(data_directory.c_str());
    tls_interface_ = static_cast<SSLLibrary*>(openssl_.get());
}

int TestProgram::CreateTLSContext(void* parameters) {
    std::string error;
    tls_context_ = openssl_->NewClientContext(ca_file_, &error);
    if (tls_context_ == nullptr && parameters != nullptr) {
        static_cast<String*>(parameters)->Assign(error.c_str());
    }
    return tls_context_ != nullptr ? 1 : 0;
}

void TestProgram::SetSetting(uint32_t id, int32_t value) {
    GetConfiguration();
    static_cast<TestConfiguration*>(configuration_.get())->integers[id] = value;
}

void TestProgram::SetSetting(uint32_t id, const std::string& value) {
    GetConfiguration();
    static_cast<TestConfiguration*>(configuration_.get())->texts[id] = value;
}

FileManager* TestProgram::GetFileManager() { return files_.get(); }

TestProgram::~TestProgram() {
    // Destructors may still call the host (free memory, close files), so they run first, while
    // everything else is in place. Temporaries of the program's calls must be freed by then.
    {
        HostRules::CallScope scope(this, "a persistent destructor at the program's end");
        EndStore(local_persistent_);
        EndStore(persistent_);
    }
    HostRules::EndTemporaries(
        this, [](void* handle) { zkVariable_Free(static_cast<zkVariable>(handle)); },
        [](void* handle) { zkVariableList_Free(static_cast<zkVariableList>(handle)); });
    if (tls_context_ != nullptr) openssl_->FreeContext(static_cast<SSLContext*>(tls_context_));
    tls_context_ = nullptr;
    while (!open_files_.empty()) {
        TestFileHandle* file = open_files_.back();
        open_files_.pop_back();
        delete file;
    }
    for (auto* scope : {&locals_, &systems_, &globals_}) {
        for (auto& [name, variable] : *scope) variable->Release();
    }
    if (ssl_library_) FreeLibrary(ssl_library_);
    for (auto& [name, module] : system_libraries_) FreeLibrary(module);
    if (--running_programs == 0) HostRules::DrainQuarantine();
}

int TestProgram::Running() { return running_programs; }

void TestProgram::EndStore(PersistentStore& store) {
    while (!store.empty()) {
        PersistentEntry entry = store.back();
        store.pop_back();
        if (entry.destructor) entry.destructor(reinterpret_cast<zkProgram>(this), entry.value);
    }
}

void* TestProgram::LookupPersistent(bool local, const char* key, int length) {
    std::string name = Text(key, length);
    for (const PersistentEntry& entry : Store(local)) {
        if (entry.key == name) return entry.value;
    }
    return nullptr;
}

void TestProgram::RegisterPersistent(bool local, const char* key, int length, void* value,
                                     zkPersistentDestructor destructor) {
    PersistentStore& store = Store(local);
    std::string name = Text(key, length);
    auto found = std::find_if(store.begin(), store.end(),
                              [&](const PersistentEntry& entry) { return entry.key == name; });
    PersistentEntry old{name, nullptr, nullptr};
    if (found != store.end()) {
        old = *found;
        store.erase(found);
    }
    if (value != nullptr || destructor != nullptr) store.push_back({name, value, destructor});
    // The old destructor runs once the store is consistent again, so that it may use the store.
    // Registering the value that is already there only changes its destructor.
    if (old.destructor && old.value != value) {
        old.destructor(reinterpret_cast<zkProgram>(this), old.value);
    }
}

int TestProgram::PersistentCount(bool local) const {
    return static_cast<int>((local ? local_persistent_ : persistent_).size());
}

std::map<std::string, Variable*>& TestProgram::Scope(char scope) {
    if (scope == 's') return systems_;
    if (scope == 'g') return globals_;
    return locals_;
}

Variable* TestProgram::SetVariable(char scope, const std::string& name, const std::string& value) {
    Variable*& slot = Scope(scope)[Lower(name)];
    if (slot == nullptr) slot = new Variable(name.data(), static_cast<int32_t>(name.size()));
    slot->SetValue(value.data(), static_cast<int32_t>(value.size()));
    return slot;
}

Variable* TestProgram::LookupVariable(const char* name, int length) {
    std::string text = Lower(Text(name, length));
    char scope = 'l';
    static const std::pair<const char*, char> kPrefixes[] = {
        {"l.", 'l'}, {"local.", 'l'}, {"s.", 's'}, {"system.", 's'}, {"g.", 'g'}, {"global.", 'g'}};
    for (const auto& [prefix, letter] : kPrefixes) {
        if (text.rfind(prefix, 0) == 0) {
            scope = letter;
            text.erase(0, std::strlen(prefix));
            break;
        }
    }
    auto& variables = Scope(scope);
    auto found = variables.find(text);
    return found == variables.end() ? nullptr : found->second;
}

int TestProgram::ListVariables(char scope, VariableList* list) {
    int count = 0;
    for (auto& [name, variable] : Scope(scope)) {
        list->Insert(variable, ListPosition::kTail);
        count++;
    }
    return count;
}

void TestProgram::DefineFunction(const std::string& name, ScriptFunction function) {
    functions_[Lower(name)] = std::move(function);
}

bool TestProgram::RunFunction(const char* name, int length, const std::vector<Variable*>& arguments,
                              Variable* result) {
    auto found = functions_.find(Lower(Text(name, length)));
    if (found == functions_.end()) return false;
    return found->second(*this, arguments, result);
}

zkDynamicExpression TestProgram::CompileExpression(const char* text, int length,
                                                   std::string* error) {
    if (!compiler_) {
        *error = "The test host compiles no dynamic expressions";
        return nullptr;
    }
    DynamicExpression expression = compiler_(Text(text, length), error);
    if (!expression) return nullptr;
    expressions_.push_back(std::make_unique<DynamicExpression>(std::move(expression)));
    return reinterpret_cast<zkDynamicExpression>(expressions_.back().get());
}

bool TestProgram::EvaluateExpression(zkDynamicExpression expression, bool* truth) {
    for (const auto& owned : expressions_) {
        if (reinterpret_cast<zkDynamicExpression>(owned.get()) == expression) {
            return (*owned)(*this, truth);
        }
    }
    return false;
}

const TestProgram::HttpReply* TestProgram::FindHttpReply(const std::string& url) const {
    auto found = http_.find(url);
    return found == http_.end() ? nullptr : &found->second;
}

const std::string* TestProgram::FindHostAddress(const std::string& name) const {
    auto found = host_addresses_.find(Lower(name));
    return found == host_addresses_.end() ? nullptr : &found->second;
}

void TestProgram::RegisterSystemLibrary(const std::string& name, const std::string& path) {
    system_library_paths_[Lower(name)] = path;
}

bool TestProgram::SystemLibraryIsRegistered(const char* name) const {
    return name && system_library_paths_.count(Lower(name)) != 0;
}

void* TestProgram::SystemLibrary(const char* name) {
    if (!SystemLibraryIsRegistered(name)) return nullptr;
    std::string key = Lower(name);
    void*& module = system_libraries_[key];
    if (module == nullptr) module = LoadLibraryA(system_library_paths_[key].c_str());
    return module;
}

void* TestProgram::SSLFunction(const char* name) {
    if (ssl_lookup_) return ssl_lookup_(name);
    if (ssl_library_ == nullptr && !ssl_path_.empty())
        ssl_library_ = LoadLibraryA(ssl_path_.c_str());
    if (ssl_library_ == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(ssl_library_, name));
}

void TestProgram::FileClosed(TestFileHandle* file) {
    auto found = std::find(open_files_.begin(), open_files_.end(), file);
    if (found != open_files_.end()) open_files_.erase(found);
}

Configuration* TestProgram::GetConfiguration() {
    if (!configuration_) configuration_ = std::make_unique<TestConfiguration>();
    return configuration_.get();
}

const char* TestProgram::SystemErrorText() {
    static thread_local char text[512];
    DWORD code = GetLastError();
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                       text, sizeof text, nullptr) == 0) {
        std::snprintf(text, sizeof text, "Unknown error %u", static_cast<unsigned>(code));
    }
    return text;
}

Output* TestProgram::SetOutput(Output* output) {
    Output* previous = output_target_;
    output_target_ = output ? output : &output_;
    return previous;
}

uint32_t TestProgram::ProcessID() { return GetCurrentProcessId(); }

int TestProgram::IsTimedOut() {
    CheckTimeouts(static_cast<int64_t>(time(nullptr)));
    return ZirkApplication::IsTimedOut();
}

uint32_t TestProgram::ThreadID() { return GetCurrentThreadId(); }
