// The host binding seen from a host: binding by name, the descriptor table a library publishes,
// the calling convention, and the names a built library exports.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hostbinding/HostProvider.h"
#include "platform/WinLibrary.h"
#include "tests/hostbinding/DynamicSymbols.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/hostbinding/TestHostLog.h"
#include "values/Variable.h"

namespace {

const std::string kTestLibrary = ZKB_HOST_TEST_LIBRARY;
const std::string kEmptyLibrary = ZKB_HOST_EMPTY_LIBRARY;

// How many host functions the test library's binding found.
int Bound(const TestHost::Library* library) {
    // The export is looked up in the loaded module itself; -1 means the module has no
    // bi_test_bound, which is distinct from 0 bound functions.
    auto bound = reinterpret_cast<int (*)()>(
        reinterpret_cast<void*>(GetProcAddress(library->module, "bi_test_bound")));
    return bound ? bound() : -1;
}

std::string Text(Variable* variable) {
    const String& text = variable->Value();
    return std::string(text.Text(), static_cast<size_t>(text.Length()));
}

// A row as "name(parameter, by-reference parameter*)", reading only the row's own count.
std::string Describe(const BuiltinFunctionEntry& row) {
    // The name is copied by its stored length rather than up to a terminator, so name_length alone
    // decides what is compared.
    std::string text(row.name, row.name_length);
    text += "(";
    for (uint32_t i = 0; i < row.parameter_count; i++) {
        if (i > 0) text += ", ";
        text.append(row.parameters[i].name, row.parameters[i].name_length);
        if (row.parameters[i].flags & BuiltinParameterEntry::kByReference) text += "*";
    }
    return text + ")";
}

std::vector<const BuiltinFunctionEntry*> Rows(const BuiltinFunctionTable* table) {
    std::vector<const BuiltinFunctionEntry*> rows;
    // Stops at the first row with a null name, the end row, which is left out.
    for (const BuiltinFunctionEntry* row = table->functions; row->name; row++) rows.push_back(row);
    return rows;
}

TEST(HostBinding, BindsEveryFunctionTheHostExports) {
    TestHost host;
    std::string error;
    const TestHost::Library* library = host.Load(kTestLibrary, &error);
    ASSERT_NE(library, nullptr) << error;
    // Loaded against the default host, every host function the library looks for must resolve.
    EXPECT_EQ(Bound(library), kHostFunctionCount);
}

TEST(HostBinding, HostWithoutTheNamesBindsNothingAndTheTableStillReads) {
    TestHost host;
    std::string error;
    const TestHost::Library* empty = host.Load(kEmptyLibrary, &error);
    ASSERT_NE(empty, nullptr) << error;
    // As zkc1 does: a module that exports none of the 194 names, and no module at all.
    for (void* module : {empty->module, static_cast<void*>(nullptr)}) {
        TestHost other;
        // With a module exporting none of the host functions, or with none, binding finds nothing,
        // yet all 9 rows still read, so the table does not depend on binding.
        const TestHost::Library* library = other.Load(kTestLibrary, module, &error);
        ASSERT_NE(library, nullptr) << error;
        EXPECT_EQ(Bound(library), 0);
        EXPECT_EQ(Rows(library->table).size(), 9u);
    }
}

TEST(HostBinding, BindingAgainOverwritesEverySlot) {
    TestHost host;
    std::string error;
    const TestHost::Library* library = host.Load(kTestLibrary, &error);
    ASSERT_NE(library, nullptr) << error;
    auto reg = reinterpret_cast<void (*)(void*)>(
        reinterpret_cast<void*>(GetProcAddress(library->module, "zirk_register_library")));
    ASSERT_NE(reg, nullptr);
    // Registering with null leaves 0 bound and registering with the host module again gives the
    // full count, so each registration replaces every slot instead of adding to the last.
    reg(nullptr);
    EXPECT_EQ(Bound(library), 0);
    reg(TestHost::HostModule());
    EXPECT_EQ(Bound(library), kHostFunctionCount);
}

TEST(DescriptorTable, RowsAsPublished) {
    TestHost host;
    std::string error;
    const TestHost::Library* library = host.Load(kTestLibrary, &error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(library->table->version, 1u);
    const std::vector<std::string> expected = {
        "test_echo(value, copy*)", "test_noparams()",
        "test_shared_one(a)",      "test_shared_three(a, b, c*)",
        "test_chars(text)",        "test_remember(key, value)",
        "test_recall(key)",        "test_count_calls()",
        "test_build(out*)"};
    std::vector<std::string> described;
    for (const BuiltinFunctionEntry* row : Rows(library->table)) {
        described.push_back(Describe(*row));
        // A row has a parameter array exactly when its count is non-zero.
        EXPECT_EQ(row->parameter_count == 0, row->parameters == nullptr) << row->name;
        EXPECT_NE(row->entry, nullptr) << row->name;
    }
    EXPECT_EQ(described, expected);
    // The rows that share one parameter array and one entry.
    const BuiltinFunctionEntry* one = host.FindFunction("TEST_SHARED_ONE", -1);
    const BuiltinFunctionEntry* three = host.FindFunction("test_shared_three", -1);
    ASSERT_TRUE(one && three);
    EXPECT_EQ(one->parameters, three->parameters);
    EXPECT_EQ(one->entry, three->entry);
    // What a running program's lookup answers for a builtin name.
    TestProgram* program = host.StartProgram();
    // The lookup takes an explicit length; a prefix such as "test_ech" with length 8 finds no row.
    EXPECT_EQ(
        zkProgram_Lookup_ExternalFunction(reinterpret_cast<zkProgram>(program), "Test_Echo", 9),
        host.FindFunction("test_echo", 9));
    EXPECT_EQ(
        zkProgram_Lookup_ExternalFunction(reinterpret_cast<zkProgram>(program), "test_ech", 8),
        nullptr);
    // The end row is all zero.
    const BuiltinFunctionEntry& end = library->table->functions[expected.size()];
    EXPECT_EQ(end.name, nullptr);
    EXPECT_EQ(end.name_length, 0u);
    EXPECT_EQ(end.parameter_count, 0u);
    EXPECT_EQ(end.parameters, nullptr);
    EXPECT_EQ(end.entry, nullptr);
    // Every request gives the same table.
    auto table = reinterpret_cast<BuiltinFunctionTableEntryPoint>(
        reinterpret_cast<void*>(GetProcAddress(library->module, "zirk_function_table")));
    // Calling the entry point again gives the same pointer the host stored at load.
    EXPECT_EQ(table(), library->table);
}

TEST(DescriptorTable, LibraryWithoutBuiltinsHasOnlyTheEndRow) {
    TestHost host;
    std::string error;
    const TestHost::Library* library = host.Load(kEmptyLibrary, &error);
    ASSERT_NE(library, nullptr) << error;
    EXPECT_TRUE(Rows(library->table).empty());
    EXPECT_EQ(library->table->functions[0].entry, nullptr);
}

TEST(DescriptorTable, BuiltLibrariesExportOnlyTheirEntryPoints) {
    // Names are compared as whole sets, so any extra export fails the check as well as a missing
    // one.
    const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
        {kTestLibrary,
         {"zirk_register_library", "zirk_function_table", "bi_test_echo", "bi_test_noparams",
          "bi_test_shared", "bi_test_chars", "bi_test_remember", "bi_test_count_calls",
          "bi_test_build", "bi_test_bound"}},
        {kEmptyLibrary, {"zirk_register_library", "zirk_function_table"}},
    };
    for (const auto& [path, expected] : cases) {
        std::set<std::string> names;
        std::string error;
        ASSERT_TRUE(ReadExportedSymbols(path, &names, &error)) << error;
        EXPECT_EQ(names, expected) << path;
    }
}

class CallingConvention : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string error;
        ASSERT_NE(host_.Load(kTestLibrary, &error), nullptr) << error;
        program_ = host_.StartProgram();
    }
    // Calls a builtin and gives its result as text.
    std::string Call(const std::string& name, std::initializer_list<Variable*> arguments) {
        // A missing builtin becomes a text that fails the comparison instead of a null
        // dereference; the result is released after its text is copied.
        Variable* result = host_.Call(program_, name, arguments);
        if (result == nullptr) return "<no such builtin>";
        std::string text = Text(result);
        result->Release();
        return text;
    }

    TestHost host_;
    TestProgram* program_ = nullptr;
};

TEST_F(CallingConvention, CharactersAreWidenedAsTheHostDeclaresThem) {
    Variable text("", 0, "\xE9", 1);
    // The single byte 0xE9 is 233 as an unsigned char and 233 - 256 = -23 as a signed one; the two
    // logged values show which width each host function receives.
    EXPECT_EQ(Call("test_chars", {&text}), "\xE9|E9");
    EXPECT_EQ(TestHostLog::last_concat_char, -23);
    EXPECT_EQ(TestHostLog::last_concat_hex_char, 233);
}

TEST_F(CallingConvention, ByReferenceParametersAreTheCallersVariables) {
    Variable value("", 0, "abc", 3);
    Variable copy("", 0, "old", 3);
    // The "3" is the length of value, and copy, passed by reference, now holds "abc".
    EXPECT_EQ(Call("test_echo", {&value, &copy}), "3");
    EXPECT_EQ(Text(&copy), "abc");
    // A by-value parameter is a copy: the builtin cannot reach the caller's variable.
    EXPECT_EQ(Call("test_noparams", {}), "42");
    EXPECT_EQ(Call("test_shared_three", {&value}), "abc");
}

TEST_F(CallingConvention, CacheSlotBelongsToOneProgramAndFunction) {
    // The count lives in a per-program cache slot: a second program starts again at 1, and ending
    // it leaves the first, which goes on at 3.
    EXPECT_EQ(Call("test_count_calls", {}), "1");
    EXPECT_EQ(Call("test_count_calls", {}), "2");
    TestProgram* first = program_;
    program_ = host_.StartProgram();
    EXPECT_EQ(Call("test_count_calls", {}), "1");
    host_.EndProgram(program_);
    program_ = first;
    EXPECT_EQ(Call("test_count_calls", {}), "3");
    EXPECT_NE(*first->CacheSlot(host_.FindFunction("test_count_calls", -1)), nullptr);
}

TEST_F(CallingConvention, PersistentValuesAreReplacedAndFreedByTheHost) {
    Variable key("", 0, "k", 1);
    Variable first("", 0, "one", 3);
    Variable second("", 0, "two", 3);
    // Remembering under the same key twice replaces the value, leaving one persistent entry that
    // reads back as the second.
    EXPECT_EQ(Call("test_remember", {&key, &first}), "1");
    EXPECT_EQ(Call("test_remember", {&key, &second}), "1");
    EXPECT_EQ(Call("test_recall", {&key}), "two");
    EXPECT_EQ(program_->PersistentCount(false), 1);
    // The leak checker sees that both copies were freed: the first on replace, the second when
    // the program ends with the host.
}

TEST_F(CallingConvention, ContainersKeepTheVariablesStoredInThem) {
    Variable out;
    EXPECT_EQ(Call("test_build", {&out}), "3");
    // The builtin turns the caller's empty variable into a structure whose stored values stay
    // readable after the call.
    EXPECT_EQ(out.AggregateType(), Variable::kStructure);
    EXPECT_EQ(Text(&out), "10,20,30,built");
}

}  // namespace
