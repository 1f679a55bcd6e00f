// Builtin function lookup: descriptor tables loaded through a library
// manager, found by name without regard to case, calls with their reused
// result and persistent slot, and the named persistent data.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compiler/ExternalCallManager.h"
#include "core/ExternalLibrary.h"
#include "core/ExternalLibraryManager.h"
#include "values/Variable.h"

namespace {

// Libraries held in memory: each name maps to the address that its
// "zirk_function_table" symbol answers (null: the symbol is missing).
class MemoryLibrary : public ExternalLibrary {
   public:
    MemoryLibrary(const char* name, void* table_symbol)
        : ExternalLibrary(name, 0), table_symbol_(table_symbol) {}
    int Load(const char*) override { return 1; }
    void* GetSymbol(const char* name) override {
        if (table_symbol_ != nullptr && std::string(name) == "zirk_function_table")
            return table_symbol_;
        error_.Assign((std::string("Unknown symbol '") + name + "': not exported").c_str());
        return nullptr;
    }

   private:
    void* table_symbol_;
};

class MemoryLibraryManager : public ExternalLibraryManager {
   public:
    void Add(const std::string& name, void* table_symbol) { symbols_[name] = table_symbol; }
    ExternalLibrary* CreateLibrary(const char* name, int) override {
        auto it = symbols_.find(name);
        if (it == symbols_.end()) {
            error_.Assign((std::string(name) + ": cannot open shared object file").c_str());
            return nullptr;
        }
        return new MemoryLibrary(name, it->second);
    }

   private:
    std::map<std::string, void*> symbols_;
};

// The calls a builtin received, for the call tests.
struct Received {
    void* program;
    void* parameters;
    Variable* result;
};
std::vector<Received> g_received;

void RecordingBuiltin(void* program, void* parameters, Variable* result, void** persistent) {
    g_received.push_back({program, parameters, result});
    if (result == nullptr) {
        // The call is being destroyed: free the state.
        delete static_cast<int*>(*persistent);
        *persistent = nullptr;
        return;
    }
    if (*persistent == nullptr) *persistent = new int(0);
    int* calls = static_cast<int*>(*persistent);
    ++*calls;
    result->SetValueInteger(*calls);
}

void* Entry() { return reinterpret_cast<void*>(&RecordingBuiltin); }

const BuiltinParameterEntry kTwoParameters[] = {{"a", 1, 0},
                                                {"b", 1, BuiltinParameterEntry::kByReference}};

// Table of the library "main": lower-case names, a duplicate, a prefix pair.
const BuiltinFunctionEntry kMainRows[] = {
    {"myfunc", 6, 2, kTwoParameters, Entry()}, {"dup", 3, 0, nullptr, Entry()},
    {"dup", 3, 1, kTwoParameters, Entry()},    {"length_of", 9, 0, nullptr, Entry()},
    {nullptr, 0, 0, nullptr, nullptr},
};
const BuiltinFunctionTable kMainTable = {BuiltinFunctionTable::kVersion, 0, kMainRows};
const BuiltinFunctionTable* MainTable() { return &kMainTable; }

// Table of the library "second": shares a name with "main".
const BuiltinFunctionEntry kSecondRows[] = {
    {"MyFunc", 6, 5, nullptr, Entry()},
    {"only_second", 11, 0, nullptr, Entry()},
    {nullptr, 0, 0, nullptr, nullptr},
};
const BuiltinFunctionTable kSecondTable = {BuiltinFunctionTable::kVersion, 0, kSecondRows};
const BuiltinFunctionTable* SecondTable() { return &kSecondTable; }

const BuiltinFunctionTable* NullTable() { return nullptr; }

const BuiltinFunctionTable kNoRows = {BuiltinFunctionTable::kVersion, 0, nullptr};
const BuiltinFunctionTable* TableWithoutRows() { return &kNoRows; }

// A table per number: one function named "fn<N>".
template <int N>
const BuiltinFunctionTable* NumberedTable() {
    static const std::string name = "fn" + std::to_string(N);
    static const BuiltinFunctionEntry rows[] = {
        {name.c_str(), static_cast<uint32_t>(name.size()), 0, nullptr, Entry()},
        {nullptr, 0, 0, nullptr, nullptr},
    };
    static const BuiltinFunctionTable table = {BuiltinFunctionTable::kVersion, 0, rows};
    return &table;
}

template <int... N>
std::vector<void*> NumberedTables(std::integer_sequence<int, N...>) {
    return {reinterpret_cast<void*>(&NumberedTable<N>)...};
}

void* Symbol(const BuiltinFunctionTable* (*entry)()) { return reinterpret_cast<void*>(entry); }

class ExternalCallManagerTest : public testing::Test {
   protected:
    void SetUp() override {
        libraries_.Add("main.so", Symbol(&MainTable));
        libraries_.Add("second.so", Symbol(&SecondTable));
        libraries_.Add("null.so", Symbol(&NullTable));
        libraries_.Add("rowless.so", Symbol(&TableWithoutRows));
        libraries_.Add("plain.so", nullptr);
        g_received.clear();
    }

    MemoryLibraryManager libraries_;
};

TEST_F(ExternalCallManagerTest, FindsByNameWithoutRegardToCaseInLoadOrder) {
    ExternalCallManager calls(&libraries_);
    ASSERT_EQ(calls.LoadLibrary("main.so"), 1);
    ASSERT_EQ(calls.LoadLibrary("second.so"), 1);

    ExternalCall* found = calls.Find("MyFunc", 6);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Row(), &kMainRows[0]);                 // the library loaded first wins
    EXPECT_EQ(calls.Find("MYFUNC", 6), found);              // from the cache
    EXPECT_EQ(calls.Find("dup", 3)->Row(), &kMainRows[1]);  // the first row of a table wins
    EXPECT_EQ(calls.Find("ONLY_second", 11)->Row(), &kSecondRows[1]);

    // Length decides before the bytes: a prefix or a longer name is another name.
    EXPECT_EQ(calls.Find("myfun", 5), nullptr);
    EXPECT_EQ(calls.Find("length_of_x", 11), nullptr);
    EXPECT_EQ(calls.Find("length", 6), nullptr);
    EXPECT_EQ(calls.Find("missing", 7), nullptr);
    EXPECT_EQ(calls.LibraryCount(), 2);
}

TEST_F(ExternalCallManagerTest, LoadFailuresLeaveTheirReason) {
    ExternalCallManager calls(&libraries_);
    struct Case {
        const char* path;
        std::string error;
    } cases[] = {
        {"absent.so", "absent.so: cannot open shared object file"},
        {"plain.so", "Unknown symbol 'zirk_function_table': not exported"},
        {"null.so", "Unable to retrieve function descriptor table"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calls.LoadLibrary(c.path), 0) << c.path;
        EXPECT_EQ(calls.Error(), c.error) << c.path;
    }
    EXPECT_EQ(calls.LibraryCount(), 0);

    // A table without rows loads and adds no function.
    EXPECT_EQ(calls.LoadLibrary("rowless.so"), 1);
    EXPECT_EQ(calls.Find("myfunc", 6), nullptr);
}

TEST_F(ExternalCallManagerTest, TheLibraryArrayGrowsAndKeepsEveryTable) {
    std::vector<void*> tables = NumberedTables(std::make_integer_sequence<int, 17>());
    for (size_t i = 0; i < tables.size(); i++)
        libraries_.Add("lib" + std::to_string(i) + ".so", tables[i]);
    ExternalCallManager calls(&libraries_);
    for (size_t i = 0; i < tables.size(); i++) {
        EXPECT_EQ(calls.LoadLibrary(("lib" + std::to_string(i) + ".so").c_str()), 1);
        EXPECT_EQ(calls.LibraryCapacity(), i < 16 ? 16 : 32);
    }
    for (size_t i = 0; i < tables.size(); i++) {
        std::string name = "FN" + std::to_string(i);
        EXPECT_NE(calls.Find(name.c_str(), static_cast<int>(name.size())), nullptr) << name;
    }

    // A second manager built from the first loads the same libraries in order.
    ExternalCallManager copy(&libraries_, &calls);
    EXPECT_EQ(copy.LibraryCount(), 17);
    EXPECT_NE(copy.Find("fn16", 4), nullptr);
}

TEST_F(ExternalCallManagerTest, CallsReuseTheirResultUnlessACallerHoldsIt) {
    ExternalCallManager calls(&libraries_);
    ASSERT_EQ(calls.LoadLibrary("main.so"), 1);
    ExternalCall* call = calls.Find("myfunc", 6);
    ASSERT_NE(call, nullptr);
    int program = 0;
    int parameters = 0;

    EXPECT_EQ(call->Call(&program, &parameters), 1);
    Variable* first = call->Result();
    EXPECT_EQ(first->ValueInteger(), 1);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].program, &program);
    EXPECT_EQ(g_received[0].parameters, &parameters);
    EXPECT_EQ(g_received[0].result, first);

    // Nobody else holds the result: it is cleared and reused.
    call->Call(&program, &parameters);
    EXPECT_EQ(call->Result(), first);
    EXPECT_EQ(first->ValueInteger(), 2);

    // A caller keeps the result: the call moves on to a new variable.
    first->Retain();
    call->Call(&program, &parameters);
    EXPECT_NE(call->Result(), first);
    EXPECT_EQ(first->ValueInteger(), 2);
    EXPECT_EQ(call->Result()->ValueInteger(), 3);
    first->Release();
}

TEST_F(ExternalCallManagerTest, DestroyingACallLetsTheFunctionFreeItsState) {
    {
        ExternalCallManager calls(&libraries_);
        ASSERT_EQ(calls.LoadLibrary("main.so"), 1);
        calls.Find("myfunc", 6)->Call(nullptr, nullptr);
        calls.Find("dup", 3);  // never called: no state, no final call
    }
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[1].program, nullptr);
    EXPECT_EQ(g_received[1].parameters, nullptr);
    EXPECT_EQ(g_received[1].result, nullptr);
}

std::vector<std::pair<void*, std::string>> g_freed;

void FreeText(void* owner, void* data) {
    g_freed.emplace_back(owner, *static_cast<std::string*>(data));
    delete static_cast<std::string*>(data);
}

TEST_F(ExternalCallManagerTest, PersistentDataIsReplacedAndFreedByItsCallback) {
    g_freed.clear();
    int owner = 0;
    {
        ExternalCallManager calls(&libraries_);
        calls.SetPersistent(&owner, "Key", -1, new std::string("first"), &FreeText);
        calls.SetPersistent(&owner, "key", 3, new std::string("second"), &FreeText);
        ASSERT_EQ(g_freed.size(), 1u);
        EXPECT_EQ(g_freed[0].first, &owner);
        EXPECT_EQ(g_freed[0].second, "first");
        void* data = calls.FindPersistent("KEY", 3);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(*static_cast<std::string*>(data), "second");
        EXPECT_EQ(calls.FindPersistent("ke", 2), nullptr);

        // Without a callback the data goes back to the allocator.
        calls.SetPersistent(nullptr, "raw", 3, malloc(16), nullptr);
    }
    ASSERT_EQ(g_freed.size(), 2u);
    EXPECT_EQ(g_freed[1].second, "second");
}

}  // namespace
