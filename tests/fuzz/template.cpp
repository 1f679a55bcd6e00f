// Templates through the ZKBTemplate library as a script calls it: the library loaded by the test
// host, the input the template text of a script variable. Each input is dumped (parse tree onto
// the page), compiled with zirk_template_compile_itemlist into the program's script storage (a
// scratch directory), and, when that succeeds, compiled again with zirk_template_compile against
// the item names the first compilation listed, which must then succeed as well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hostbinding/HostProvider.h"
#include "tests/fuzz/MallocLimit.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "values/Variable.h"

namespace {

// Compile time grows linearly with the template; larger inputs only repeat what small ones reach.
constexpr size_t kMaxInput = 256 * 1024;

struct Fixture {
    TempDir scripts;
    TestHost host;
    TestProgram* program = nullptr;
};

Fixture* fixture = nullptr;

// An owned variable holding a text.
struct Value {
    explicit Value(std::string_view text = std::string_view())
        : variable(new Variable("", 0, text.data(), static_cast<int32_t>(text.size()))) {}
    ~Value() { variable->Release(); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    operator Variable*() const { return variable; }
    Variable* variable;
};

int Call(const char* name, std::initializer_list<Variable*> arguments) {
    Variable* result = fixture->host.Call(fixture->program, name, arguments);
    if (result == nullptr) {
        std::fprintf(stderr, "No builtin %s\n", name);
        std::abort();
    }
    int value = result->ValueInteger();
    result->Release();
    return value;
}

std::string Text(Variable* variable) {
    const String& text = variable->Value();
    return std::string(text.Text(), static_cast<size_t>(text.Length()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    LimitMalloc(size_t(256) << 20);
    fixture = new Fixture;
    for (const char* library : {ZKB_TEMPLATE_LIBRARY, ZKB_HOST_TEST_LIBRARY}) {
        std::string error;
        if (fixture->host.Load(library, &error) == nullptr) {
            std::fprintf(stderr, "Cannot load %s: %s\n", library, error.c_str());
            std::abort();
        }
    }
    fixture->program = fixture->host.StartProgram(fixture->scripts.Path(), std::string());
    std::atexit([] { delete fixture; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    Value source(std::string_view(reinterpret_cast<const char*>(data), size));
    Value errors;
    Call("zirk_template_compile_dump", {source, errors});
    fixture->program->Page().clear();

    Value signat("fuzz"), items, target("t.zkc");
    if (Call("zirk_template_compile_itemlist", {signat, source, items, target, errors}) != 1) {
        return 0;
    }
    // Every name the template uses is now in items: validating against them must pass.
    if (Call("zirk_template_compile", {signat, source, items, target, errors}) != 1) {
        std::fprintf(stderr, "zirk_template_compile refused the items it listed: %s\n",
                     Text(errors).c_str());
        std::abort();
    }
    return 0;
}
