// The row sweep: every row of every builtin library, as its own table lists them, is called with
// extreme values of each argument in turn (the integer bounds, -1 and 0, NaN and the infinities
// as texts and as decimals, 1e300, the empty text, a text with a NUL, a 1 MB text, and every other
// kind of value the host's value model has: an unset variable, the NULL value, a locked constant,
// arrays with gaps and one with the index 2147483647, a structure, an array that holds itself
// and a reference) while the other arguments hold an ordinary value. Each call runs in a child
// process under a memory bound and generous bounds on processor time and on time spent waiting
// (ChildCalls), and must return without a crash, a sanitizer report, an exception, a hang or
// taking memory beyond the bound.
//
// Nothing leaves the scratch directory: the files a row reads, writes or deletes lie in the
// program's script and data directories under it, HTTP requests are answered from the
// program's table and never reach the network (the program is offline), host names from its
// table, and the system log is a socket of the sweep's own under the scratch directory.
//
// `row_sweep_tests --full` is the longer sweep for running by hand: more values, every pair of
// arguments swept together, and each call made twice in the same child. `--rows=PREFIX` sweeps
// only the rows whose name starts with PREFIX.
#include <gtest/gtest.h>
#include <mpdecimal.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Configuration.h"
#include "tests/builtins/support/BuiltinCall.h"
#include "tests/builtins/support/ChildCalls.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/SocketName.h"
#include "tests/support/TempDir.h"
#include "values/AggregateKey.h"
#include "values/ImmutableVariable.h"
#include "values/NULLVariable.h"
#include "values/ReferenceVariable.h"
#include "values/Variable.h"

namespace {

bool full_sweep = false;
// Only the rows whose name starts with it (--rows=PREFIX), for a run by hand.
std::string row_prefix;
// About how many calls one child makes.
constexpr size_t kBatch = 400;

struct LibraryCase {
    const char* name;
    const char* path;
};

const LibraryCase kLibraries[] = {
    {"ZKBString", ZKB_STRING_LIBRARY},
    {"ZKBSystem", ZKB_SYSTEM_LIBRARY},
    {"ZKBFile", ZKB_FILE_LIBRARY},
    {"ZKBMath", ZKB_MATH_LIBRARY},
    {"ZKBTime", ZKB_TIME_LIBRARY},
    {"ZKBLogging", ZKB_LOGGING_LIBRARY},
    {"ZKBcmark", ZKB_CMARK_LIBRARY},
    {"ZKBRedis", ZKB_REDIS_LIBRARY},
    {"ZKBsystemd", ZKB_SYSTEMD_LIBRARY},
    {"ZKBCrypto", ZKB_CRYPTO_LIBRARY},
    {"ZKBTemplate", ZKB_TEMPLATE_LIBRARY},
    {"ZKBArchive", ZKB_ARCHIVE_LIBRARY},
    {"ZKBGD", ZKB_GD_LIBRARY},
};

void PrintTo(const LibraryCase& library, std::ostream* out) { *out << library.name; }

// The URL every ordinary HTTP request goes to, answered from the program's table.
constexpr char kUrl[] = "http://sweep.invalid/a.xml";
constexpr char kXml[] = "<a x=\"1\"><b>text &amp; more</b><c/></a>";

Variable* NewText(const std::string& text) {
    return new Variable("", 0, text.data(), static_cast<int32_t>(text.size()));
}

Variable* NewDecimal(const char* text) {
    mpd_context_t context;
    mpd_maxcontext(&context);
    mpd_t* number = mpd_new(&context);
    uint32_t status = 0;
    mpd_qset_string(number, text, &context, &status);
    Variable* variable = new Variable("", 0, number);
    mpd_del(number);
    return variable;
}

// An array holding the texts at the given indexes.
Variable* NewArray(const std::vector<std::pair<int32_t, std::string>>& elements) {
    Variable* array = new Variable();
    array->MakeAggregate(Variable::kArray);
    for (const auto& [index, text] : elements) {
        Variable* element = NewText(text);
        array->SetElement(AggregateKey(index), element);
        element->Release();
    }
    return array;
}

Variable* NewStructure(const std::vector<std::pair<std::string, std::string>>& members) {
    Variable* structure = new Variable();
    structure->MakeAggregate(Variable::kStructure);
    for (const auto& [name, text] : members) {
        Variable* member = NewText(text);
        structure->SetElement(AggregateKey(name.data(), static_cast<int32_t>(name.size())), member);
        member->Release();
    }
    return structure;
}

struct Extreme {
    std::string label;
    std::function<Variable*()> make;
};

std::vector<Extreme> Extremes() {
    static const std::string kMegabyte = [] {
        // Markup, entities, separators, digits and a two-byte character, over and over.
        const std::string piece = "9<a href=\"x\">&amp;%;,\\' \n\xC3\xA9";
        std::string text;
        while (text.size() < (1u << 20)) text += piece;
        text.resize(1u << 20);
        return text;
    }();
    std::vector<Extreme> extremes = {
        {"INT_MIN", [] { return new Variable("", 0, int32_t{INT32_MIN}); }},
        {"INT_MAX", [] { return new Variable("", 0, int32_t{INT32_MAX}); }},
        {"-1", [] { return new Variable("", 0, int32_t{-1}); }},
        {"0", [] { return new Variable("", 0, int32_t{0}); }},
        {"\"nan\"", [] { return NewText("nan"); }},
        {"\"inf\"", [] { return NewText("inf"); }},
        {"\"-inf\"", [] { return NewText("-inf"); }},
        {"\"1e300\"", [] { return NewText("1e300"); }},
        {"decimal NaN", [] { return NewDecimal("NaN"); }},
        {"decimal -Infinity", [] { return NewDecimal("-Infinity"); }},
        {"\"\"", [] { return NewText(""); }},
        {"a text with a NUL", [] { return NewText(std::string("a\0b", 3)); }},
        {"a 1 MB text", [] { return NewText(kMegabyte); }},
        {"an unset variable", [] { return new Variable(); }},
        {"the NULL value", [] { return new NULLVariable(); }},
        {"a locked constant", [] { return new ImmutableVariable("", 0, "1", 1, true); }},
        {"an array with gaps",
         [] {
             return NewArray({{1, "b"}, {3, "a"}, {1000, "c"}});
         }},
        {"an array with the index 2147483647",
         [] {
             return NewArray({{1, "a"}, {INT32_MAX, "z"}});
         }},
        {"a structure",
         [] {
             return NewStructure({{"x", "1"}, {"y", "b"}});
         }},
        {"an array holding itself",
         [] {
             Variable* array = NewArray({{1, "a"}});
             array->SetElement(AggregateKey(2), array);
             return array;
         }},
        {"a reference",
         [] {
             Variable* target = NewText("1");
             Variable* reference = new ReferenceVariable("", 0, target);
             target->Release();
             return reference;
         }},
    };
    if (full_sweep) {
        const std::vector<Extreme> more = {
            {"\"-2147483649\"", [] { return NewText("-2147483649"); }},
            {"\"4294967296\"", [] { return NewText("4294967296"); }},
            {"\"-1e300\"", [] { return NewText("-1e300"); }},
            {"\"1e-300\"", [] { return NewText("1e-300"); }},
            {"decimal Infinity", [] { return NewDecimal("Infinity"); }},
            {"decimal 1E+300", [] { return NewDecimal("1E+300"); }},
            {"\" \"", [] { return NewText(" "); }},
            {"a 1 MB text of one byte", [] { return NewText(std::string(1u << 20, 'a')); }},
            {"an empty array", [] { return NewArray({}); }},
            {"an array of arrays",
             [] {
                 Variable* outer = NewArray({{1, "a"}});
                 Variable* inner = NewArray({{1, "b"}, {2, "c"}});
                 outer->SetElement(AggregateKey(2), inner);
                 inner->Release();
                 return outer;
             }},
        };
        extremes.insert(extremes.end(), more.begin(), more.end());
    }
    return extremes;
}

class RowSweepTest : public ::testing::TestWithParam<LibraryCase> {
   protected:
    void SetUp() override {
        OpenSystemLog();
        std::string error;
        library_ = host_.Load(GetParam().path, &error);
        ASSERT_NE(library_, nullptr) << error;
        StartProgram(scratch_ / "parent");
    }

    // A program of its own for this process, whose script and data directories lie under
    // `base`: each child starts one on its first call, so that no child meets the files and
    // locks another left behind.
    void StartProgram(const std::string& base) {
        owner_ = getpid();
        const std::string scripts = base + "/scripts", data = base + "/data";
        for (const std::string& directory : {base, scripts, data}) {
            std::filesystem::create_directory(directory);
        }
        program_ = host_.StartProgram(scripts, data);
        program_->RegisterSystemLibrary("GD", LIBGD_PATH);
        program_->RegisterSystemLibrary("BZ2", LIBBZ2_PATH);
        program_->SetSSLLibrary(LIBCRYPTO_PATH);
        program_->offline = true;
        // A call waiting for a lock gives up after the request's time, as in the engine.
        program_->SetSetting(SETTING_TIMEOUT, 1);
        program_->SetHttpReply(kUrl, {200, kXml, -1});
        program_->SetHostAddress("sweep.invalid", "192.0.2.1");
        // Script functions and filter expressions answer at once.
        for (const char* name : {"sweep_compare", "sweep_callback"}) {
            program_->DefineFunction(
                name, [](TestProgram&, const std::vector<Variable*>&, Variable* result) {
                    result->SetValueInteger(0);
                    return true;
                });
        }
        program_->SetExpressionCompiler(
            [](const std::string&, std::string*) -> TestProgram::DynamicExpression {
                return [](TestProgram&, bool* truth) {
                    *truth = true;
                    return true;
                };
            });
        for (const std::string& directory : {scripts, data}) {
            std::ofstream(directory + "/sweep.txt") << "a,b\n1,2\n";
            std::ofstream(directory + "/sweep.xml") << kXml;
            std::ofstream(directory + "/sweep.tpl") << "<p>[[x]]</p>";
        }
        calls_ = std::make_unique<BuiltinCall>(&host_, program_);
        ordinary_.clear();
        Prepare(GetParam().name);
    }

    void TearDown() override {
        calls_.reset();
        if (log_drain_ > 0) {
            kill(log_drain_, SIGKILL);
            waitpid(log_drain_, nullptr, 0);
        }
        if (log_socket_ >= 0) close(log_socket_);
        if (saved_log_socket_) {
            setenv("ZIRK_SYSLOG_SOCKET", saved_log_socket_->c_str(), 1);
        } else {
            unsetenv("ZIRK_SYSLOG_SOCKET");
        }
    }

    // The system log is a datagram socket under the scratch directory, read and dropped by a
    // process of its own, so that no record reaches the machine's log and no writer waits. Not a
    // thread: the children are forked from this process, which must have no other thread then
    // (ChildCalls).
    void OpenSystemLog() {
        if (const char* saved = std::getenv("ZIRK_SYSLOG_SOCKET")) saved_log_socket_ = saved;
        const std::string path = log_name_.Path();
        setenv("ZIRK_SYSLOG_SOCKET", path.c_str(), 1);
        log_socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(log_socket_, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(bind(log_socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        std::fflush(nullptr);
        const pid_t sweep = getpid();
        log_drain_ = fork();
        ASSERT_GE(log_drain_, 0);
        if (log_drain_ == 0) {
            // Ends with the sweep, also when the sweep is killed.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != sweep) _exit(0);
            char record[9000];
            while (recv(log_socket_, record, sizeof record, 0) >= 0 || errno == EINTR) {
            }
            _exit(0);
        }
    }

    // Handles and other values a library's rows take, made once in the parent; the children
    // inherit them.
    void Prepare(const std::string& library) {
        if (library == "ZKBGD") {
            const int palette = Call("gdImageCreate", {Int(16), Int(16)}).Integer();
            Call("gdImageColorAllocate", {Int(palette), Int(255), Int(0), Int(0)});
            const int truecolor = Call("gdImageCreateTrueColor", {Int(16), Int(16)}).Integer();
            for (const char* name : {"im", "im1", "dst", "previm", "brush", "tile"}) {
                SetOrdinary(name, palette);
            }
            for (const char* name : {"im2", "src"}) SetOrdinary(name, truecolor);
            Variable* png = calls_->Var();
            Call("gdImagePngMem", {Int(truecolor), png});
            ordinary_["data"] = [text = Text(png)] { return NewText(text); };
        } else if (library == "ZKBCrypto") {
            Variable* rsa = calls_->Var();
            Variable* pubkey = calls_->Var();
            Variable* privkey = calls_->Var();
            Call("rsa_generate_keypair_mem",
                 {pubkey, privkey, Int(1024), Int(65537), calls_->Var()});
            Call("rsa_load_privatekey_mem", {privkey, rsa, calls_->Var()});
            SetOrdinary("rsa", rsa->ValueInteger());
            ordinary_["pubkey"] = [text = Text(pubkey)] { return NewText(text); };
            ordinary_["privkey"] = [text = Text(privkey)] { return NewText(text); };
            ordinary_["bits"] = [] { return new Variable("", 0, int32_t{512}); };
        } else if (library == "ZKBLogging") {
            Call("zirk_openlog", {calls_->Var("sweep"), Int(0), Int(8)});
        } else if (library == "ZKBSystem") {
            for (const char* name : {"aggregate", "array", "source", "dest", "haystack", "var",
                                     "members", "data", "input"}) {
                ordinary_[name] = [] { return NewArray({{1, "b"}, {2, "a"}, {3, "c"}}); };
            }
        }
    }

    Result Call(const std::string& name, std::initializer_list<Variable*> arguments) {
        return (*calls_)(name, arguments);
    }
    Variable* Int(int value) { return calls_->Int(value); }
    void SetOrdinary(const char* name, int handle) {
        ordinary_[name] = [handle] { return new Variable("", 0, int32_t{handle}); };
    }

    // An ordinary value for a parameter, by its name.
    Variable* Ordinary(const std::string& parameter) const {
        auto found = ordinary_.find(parameter);
        if (found != ordinary_.end()) return found->second();
        static const std::map<std::string, std::string> kByName = {
            {"location", "data"},
            {"file_location", "data"},
            {"directory_location", "data"},
            {"semlocation", "data"},
            {"path", "sweep.txt"},
            {"file", "sweep.txt"},
            {"filename", "sweep.txt"},
            {"filepath", "sweep.xml"},
            {"source", "sweep.txt"},
            {"destination", "copy.txt"},
            {"target", "sweep.tpl"},
            {"directory", "out"},
            {"pubkey_file", "public.pem"},
            {"privkey_file", "private.pem"},
            {"url", kUrl},
            {"callback", "sweep_callback"},
            {"compare_callback", "sweep_compare"},
            {"combine_callback", "sweep_callback"},
            {"callback_function", "sweep_callback"},
            {"filter_expr", "1"},
            {"digestname", "sha256"},
            {"ciphername", "aes-128-cbc"},
            {"key", "0123456789abcdef"},
            {"iv", "0123456789abcdef"},
            {"format", "hex"},
            {"name", "sweep"},
            {"var", kXml},
            {"text", "*a* [b](c) d"},
            {"string", "a, b <i>c</i> &amp; d"},
            {"ip", "127.0.0.1"},
        };
        auto named = kByName.find(parameter);
        return NewText(named != kByName.end() ? named->second : "1");
    }

    // Calls the row once with the given values at the given parameters and ordinary values
    // elsewhere; an exception that leaves the row ends the child.
    void CallRow(const BuiltinFunctionEntry* row,
                 const std::vector<std::pair<uint32_t, size_t>>& extremes_at) {
        if (owner_ != getpid()) StartProgram(scratch_ / ("child-" + std::to_string(getpid())));
        std::vector<Variable*> arguments;
        for (uint32_t i = 0; i < row->parameter_count; i++) {
            Variable* argument = nullptr;
            for (const auto& [at, value] : extremes_at) {
                if (at == i) argument = extremes_[value].make();
            }
            if (argument == nullptr) {
                std::string parameter(row->parameters[i].name, row->parameters[i].name_length);
                // A lock row's ordinary lock is a file of its own: a lock on a file that is no
                // lock is waited for until the request's time runs out.
                const bool lock =
                    std::string(row->name, row->name_length).find("lock") != std::string::npos;
                argument =
                    lock && parameter == "path" ? NewText("sweep.lock") : Ordinary(parameter);
            }
            arguments.push_back(argument);
        }
        for (int repeat = 0; repeat < (full_sweep ? 2 : 1); repeat++) {
            program_->ResetTimeout();
            try {
                host_.Call(program_, row, arguments)->Release();
            } catch (...) {
                std::fputs("an exception left the row\n", stderr);
                _exit(98);
            }
        }
        for (Variable* argument : arguments) argument->Release();
    }

    TempDir scratch_;
    SocketName log_name_{scratch_.Path(), "log"};
    pid_t owner_ = -1;  // the process whose program program_ is
    TestHost host_;
    TestProgram* program_ = nullptr;
    const TestHost::Library* library_ = nullptr;
    std::unique_ptr<BuiltinCall> calls_;
    std::map<std::string, std::function<Variable*()>> ordinary_;
    std::vector<Extreme> extremes_ = Extremes();
    int log_socket_ = -1;
    pid_t log_drain_ = -1;  // the process that reads the system log
    std::optional<std::string> saved_log_socket_;
};

TEST_P(RowSweepTest, EveryRowReturnsWithinItsBounds) {
    // One call: a row, and which value goes to which parameter.
    struct Planned {
        const BuiltinFunctionEntry* row;
        std::vector<std::pair<uint32_t, size_t>> extremes_at;
    };
    ChildCalls children(scratch_ / "report-");
    std::vector<std::string> labels;
    auto plan = std::make_shared<std::vector<Planned>>();
    size_t calls = 0;
    // A child makes a batch of calls, row after row: a fork of a sanitized process is slow.
    auto run = [&] {
        calls += labels.size();
        children.Run(std::move(labels),
                     [this, plan](size_t i) { CallRow((*plan)[i].row, (*plan)[i].extremes_at); });
        labels.clear();
        plan = std::make_shared<std::vector<Planned>>();
    };
    for (const BuiltinFunctionEntry* row = library_->table->functions; row->name; row++) {
        const std::string name(row->name, row->name_length);
        if (name.rfind(row_prefix, 0) != 0) continue;
        auto parameter = [row](uint32_t i) {
            return std::string(row->parameters[i].name, row->parameters[i].name_length);
        };
        if (row->parameter_count == 0) {
            labels.push_back(name + "()");
            plan->push_back({row, {}});
        }
        // Each argument in turn through every value.
        for (uint32_t at = 0; at < row->parameter_count; at++) {
            for (size_t v = 0; v < extremes_.size(); v++) {
                labels.push_back(name + "(" + parameter(at) + " = " + extremes_[v].label + ")");
                plan->push_back({row, {{at, v}}});
            }
        }
        if (full_sweep) {
            for (uint32_t a = 0; a < row->parameter_count; a++) {
                for (uint32_t b = a + 1; b < row->parameter_count; b++) {
                    for (size_t v = 0; v < extremes_.size(); v++) {
                        for (size_t w = 0; w < extremes_.size(); w++) {
                            labels.push_back(name + "(" + parameter(a) + " = " +
                                             extremes_[v].label + ", " + parameter(b) + " = " +
                                             extremes_[w].label + ")");
                            plan->push_back({row, {{a, v}, {b, w}}});
                        }
                    }
                }
            }
        }
        if (labels.size() >= kBatch) run();
    }
    if (!labels.empty()) run();
    for (const std::string& failure : children.Finish()) ADD_FAILURE() << failure;
    EXPECT_TRUE(calls > 0 || !row_prefix.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryLibrary, RowSweepTest, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--full") == 0) full_sweep = true;
        if (std::strncmp(argv[i], "--rows=", 7) == 0) row_prefix = argv[i] + 7;
    }
    return RUN_ALL_TESTS();
}
