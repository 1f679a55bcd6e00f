// One running program of the test host: what a zkProgram handle points to. It is the program's
// application (file manager, output, language and character-set settings) and holds the state the
// engine keeps per program: the persistent stores, the cache slots of the builtins, the script
// variables of the three scopes, and the stand-ins a test plugs in for the engine's script
// functions, dynamic expressions, HTTP requests and host names. It records what builtins asked of
// the engine (process name, sleeps, fatal errors, ...) for tests to read back.
//
// Deleting the program ends it: the persistent destructors run (newest first, the local store
// before the other), files a library left open are closed, then everything else goes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/String.h"
#include "core/ZirkApplication.h"
#include "hostbinding/HostTypes.h"
#include "tests/hostbinding/TestOutput.h"

class FileManager;
class Win32FileManager;
struct TestFileHandle;
class OpenSSLLibrary;
class TestHost;
class Variable;
class VariableList;

class TestProgram : public ZirkApplication {
   public:
    // A script function: the arguments (the caller's variables) and the result variable. False
    // when the call fails.
    using ScriptFunction = std::function<bool(
        TestProgram& program, const std::vector<Variable*>& arguments, Variable* result)>;
    // A compiled dynamic expression: evaluates to a truth value; false when evaluation fails.
    using DynamicExpression = std::function<bool(TestProgram& program, bool* truth)>;
    // Compiles an expression text, or gives an error message and an empty function.
    using ExpressionCompiler =
        std::function<DynamicExpression(const std::string& text, std::string* error)>;
    struct HttpReply {
        int status = 200;
        std::string body;
        int64_t content_length = -1;  // what the host reports; -1: the body's length
    };
    struct HttpRequest {
        std::string method;
        std::string url;
        double version = 0;
    };

    // The zkFile_* functions work in the given script and data directories (either may be
    // empty: no such storage), through a Win32FileManager whose application is the program.
    TestProgram(TestHost* host, const std::string& script_directory,
                const std::string& data_directory);
    ~TestProgram() override;

    TestHost* Host() const { return host_; }
    // The directory of a host location (1 script, 2 data), as given; empty for none.
    const std::string& StorageDirectory(int host_location) const {
        return host_location == 1 ? script_directory_ : data_directory_;
    }
    // How many programs are running (in all hosts).
    static int Running();

    // What the program wrote with zkProgram_Output, and the headers it sent.
    std::string& Page() { return output_.Text(); }
    const std::vector<std::pair<std::string, std::string>>& Headers() const {
        return output_.Headers();
    }
    int Flushes() const { return output_.Flushes(); }

    // The persistent stores. Registering replaces the value under the key and runs the old one's
    // destructor (not when the same value is registered again); a null value and destructor clear
    // the key.
    void* LookupPersistent(bool local, const char* key, int length);
    void RegisterPersistent(bool local, const char* key, int length, void* value,
                            zkPersistentDestructor destructor);
    int PersistentCount(bool local) const;

    // The cache slot of this program and a builtin (one per descriptor row).
    void** CacheSlot(const void* row) { return &cache_slots_[row]; }

    // Script variables by scope ('l', 's' or 'g'). Lookup takes "l.name", "s.name" or "g.name"
    // (also "local.", "system.", "global."); a name without a scope is local. Borrowed.
    Variable* SetVariable(char scope, const std::string& name, const std::string& value);
    Variable* LookupVariable(const char* name, int length);
    int ListVariables(char scope, VariableList* list);

    // Script functions, found without regard to case.
    void DefineFunction(const std::string& name, ScriptFunction function);
    bool RunFunction(const char* name, int length, const std::vector<Variable*>& arguments,
                     Variable* result);

    void SetExpressionCompiler(ExpressionCompiler compiler) { compiler_ = std::move(compiler); }
    zkDynamicExpression CompileExpression(const char* text, int length, std::string* error);
    bool EvaluateExpression(zkDynamicExpression expression, bool* truth);
    int ExpressionsCompiled() const { return static_cast<int>(expressions_.size()); }

    // HTTP requests are answered from this table by URL; other URLs go to the network through
    // the network client, with OpenSSL for TLS.
    void SetHttpReply(const std::string& url, HttpReply reply) { http_[url] = std::move(reply); }
    // The network client's settings (by their ids) in the program's configuration. Unless set,
    // CONFIG_SSL_FLAGS asks for the address check of servers reached by number.
    void SetSetting(uint32_t id, int32_t value);
    void SetSetting(uint32_t id, const std::string& value);
    // The certificates TLS servers are verified against (empty: the system's store); takes
    // effect before the program's first TLS connection.
    void SetTrustedCertificates(const std::string& ca_file) { ca_file_ = ca_file; }
    // Why the last HTTP request that went to the network gave no response.
    std::string network_error;
    // When set, requests for URLs not in the table get no response, as from an unreachable
    // server, and nothing goes to the network.
    bool offline = false;
    const HttpReply* FindHttpReply(const std::string& url) const;
    std::vector<HttpRequest>& HttpRequests() { return http_requests_; }
    // Host names answered by zkNetwork_Get_Host_Address.
    void SetHostAddress(const std::string& name, const std::string& address) {
        host_addresses_[name] = address;
    }
    const std::string* FindHostAddress(const std::string& name) const;

    // Outside libraries registered by name ("GD", "BZ2", "MYSQLCLIENT"); the module is loaded
    // on first use. The OpenSSL library serves zkProgram_SSL_Function.
    void RegisterSystemLibrary(const std::string& name, const std::string& path);
    void* SystemLibrary(const char* name);
    bool SystemLibraryIsRegistered(const char* name) const;
    void SetSSLLibrary(const std::string& path) { ssl_path_ = path; }
    // Answers zkProgram_SSL_Function in place of the library, for tests of how a builtin
    // library binds OpenSSL.
    void SetSSLLookup(std::function<void*(const char* name)> lookup) {
        ssl_lookup_ = std::move(lookup);
    }
    void* SSLFunction(const char* name);

    // Files opened through the host and not yet closed; closed when the program ends.
    void FileOpened(TestFileHandle* file) { open_files_.push_back(file); }
    void FileClosed(TestFileHandle* file);
    int OpenFiles() const { return static_cast<int>(open_files_.size()); }
    // The text zkFile_Error answers for a null file: the last failure of a file function.
    void SetFileError(const String& text) { file_error_ = text; }
    const String& FileError() const { return file_error_; }
    // What zkFile_Exists and zkFile_IsDirectory answer for yes (1 unless set): an engine may
    // answer any non-zero value.
    void SetFileYes(int yes) { file_yes_ = yes; }
    int FileYes() const { return file_yes_; }

    // What builtins asked of the engine.
    std::string process_name;
    std::vector<std::string> fatal_errors;
    std::vector<int> sleeps;
    struct AsyncSleep {
        int until;
        int location;
        std::string path;
    };
    std::vector<AsyncSleep> async_sleeps;
    int timeout_resets = 0;
    // Names of deprecated builtins the program refuses; all others are enabled.
    std::vector<std::string> disabled_deprecated;
    int session_ids = 0;
    // How many more blocks zkProgram_Allocate grants the program before it answers null; -1
    // for no limit. Tests of allocation failures set it.
    int allocations_left = -1;

    // ZirkApplication.
    void* EngineSlot1() override { return nullptr; }
    FileManager* GetFileManager() override;
    ExternalLibraryManager* GetExternalLibraryManager() override { return nullptr; }
    Configuration* GetConfiguration() override;
    const char* ProgramName() override { return "testhost"; }
    const char* HostName() override { return "localhost"; }
    const char* SystemErrorText() override;
    Output* GetOutput() override { return output_target_; }
    Output* SetOutput(Output* output) override;
    int EngineSlot5() override { return 0; }
    int EngineSlot6() override { return 0; }
    uint32_t ProcessID() override;
    uint32_t ThreadID() override;
    const char* LockIdentity() override { return "testhost"; }
    int LockTimeout() override { return 0; }
    void Sleep(int milliseconds) override { sleeps.push_back(milliseconds); }
    int EngineSlot7() override { return 0; }
    int CreateTLSContext(void* parameters) override;
    int EngineSlot10() override { return 0; }
    // The engine's watchdog marks a program timed out once the deadline set by ResetTimeout
    // (SETTING_TIMEOUT seconds) has passed; here each question checks it.
    int IsTimedOut() override;

   private:
    struct PersistentEntry {
        std::string key;
        void* value;
        zkPersistentDestructor destructor;
    };
    using PersistentStore = std::vector<PersistentEntry>;

    PersistentStore& Store(bool local) { return local ? local_persistent_ : persistent_; }
    void EndStore(PersistentStore& store);
    std::map<std::string, Variable*>& Scope(char scope);

    TestHost* host_;
    std::unique_ptr<Win32FileManager> files_;
    std::string script_directory_;
    std::string data_directory_;
    TestOutput output_;
    Output* output_target_;
    PersistentStore persistent_;
    PersistentStore local_persistent_;
    std::map<const void*, void*> cache_slots_;
    std::map<std::string, Variable*> locals_;
    std::map<std::string, Variable*> systems_;
    std::map<std::string, Variable*> globals_;
    std::map<std::string, ScriptFunction> functions_;
    ExpressionCompiler compiler_;
    std::vector<std::unique_ptr<DynamicExpression>> expressions_;
    std::map<std::string, HttpReply> http_;
    std::vector<HttpRequest> http_requests_;
    std::map<std::string, std::string> host_addresses_;
    std::map<std::string, std::string> system_library_paths_;
    std::map<std::string, void*> system_libraries_;
    std::string ssl_path_;
    void* ssl_library_ = nullptr;
    std::function<void*(const char* name)> ssl_lookup_;
    std::vector<TestFileHandle*> open_files_;
    String file_error_;
    int file_yes_ = 1;
    std::unique_ptr<Configuration> configuration_;
    std::unique_ptr<OpenSSLLibrary> openssl_;
    std::string ca_file_;

    friend class TestHost;
};
