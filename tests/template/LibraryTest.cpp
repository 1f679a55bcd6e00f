// ZKBTemplate end to end: the library loaded by the test host, its builtins called the way the
// engine calls them, compiled files in the program's script storage.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/MD5.h"
#include "hostbinding/HostProvider.h"
#include "tests/assembler/CompiledFileChecker.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "values/Variable.h"

namespace {

// Turns a Variable into the C API's opaque handle for the zkVariable_ calls.
zkVariable Handle(Variable* variable) { return reinterpret_cast<zkVariable>(variable); }

// Reads the value by its length, so embedded NULs survive.
std::string Text(Variable* variable) {
    const String& text = variable->Value();
    return std::string(text.Text(), static_cast<size_t>(text.Length()));
}

// An owned variable holding a text.
struct Value {
    // Release in the destructor drops the test's reference. Copying is deleted so that each
    // variable is released exactly once.
    explicit Value(const std::string& text = "")
        : variable(new Variable("", 0, text.data(), static_cast<int32_t>(text.size()))) {}
    ~Value() { variable->Release(); }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    // Both conversions let a Value appear wherever a Variable* is expected, as in the argument
    // lists passed to Call.
    Variable* operator->() const { return variable; }
    operator Variable*() const { return variable; }
    Variable* variable;
};

class TemplateLibraryTest : public ::testing::Test {
   protected:
    // Loads the template library, failing the test with the host's reason if it cannot, then
    // starts a program over two fresh storages.
    void SetUp() override {
        std::string error;
        ASSERT_NE(host_.Load(ZKB_TEMPLATE_LIBRARY, &error), nullptr) << error;
        program_ = host_.StartProgram(scripts_.Path(), data_.Path());
    }
    // Calls a builtin; its integer result.
    int Call(const std::string& name, std::initializer_list<Variable*> arguments) {
        Variable* result = host_.Call(program_, name, arguments);
        // A missing result is a test failure and yields -1, which no case expects as a verdict.
        EXPECT_NE(result, nullptr) << name;
        if (result == nullptr) return -1;
        int value = result->ValueInteger();
        // The result belongs to the caller and is released once its integer has been read.
        result->Release();
        return value;
    }
    // Fills elements 1, 2, ... in the order given; array indices start at 1.
    static void SetItems(Variable* items, std::initializer_list<const char*> names) {
        int index = 0;
        for (const char* name : names) {
            zkVariable element = zkVariable_Array_Element(++index, Handle(items), 1);
            zkVariable_SetValue(element, name, -1);
        }
    }
    // Reads elements 1 through Array_Max, each taken by its returned length.
    static std::vector<std::string> Items(Variable* items) {
        std::vector<std::string> names;
        int count = zkVariable_Array_Max(Handle(items));
        for (int i = 1; i <= count; i++) {
            zkVariable element = zkVariable_Array_Element(i, Handle(items), 0);
            int length = 0;
            char* text = zkVariable_Value(element, &length);
            names.emplace_back(text, static_cast<size_t>(length));
        }
        return names;
    }

    TempDir scripts_;
    TempDir data_;
    TestHost host_;
    TestProgram* program_ = nullptr;
};

// Walks the library's exported table: three entries in this order, each with its name, name
// length, parameters and entry point, followed by an entry with a null name.
TEST_F(TemplateLibraryTest, DescriptorTable) {
    const BuiltinFunctionTable* table = host_.Libraries().front()->table;
    EXPECT_EQ(table->version, 1u);
    const struct {
        const char* name;
        std::vector<std::pair<std::string, uint32_t>> parameters;
    } rows[] = {
        {"zirk_template_compile",
         {{"signat", 0}, {"source", 1}, {"sourceitems", 1}, {"target", 0}, {"errors", 1}}},
        {"zirk_template_compile_itemlist",
         {{"signat", 0}, {"source", 1}, {"sourceitems", 1}, {"target", 0}, {"errors", 1}}},
        {"zirk_template_compile_dump", {{"source", 1}, {"errors", 1}}},
    };
    // Entries are read in sequence, each row checked against the next entry in the table.
    const BuiltinFunctionEntry* entry = table->functions;
    for (const auto& row : rows) {
        ASSERT_NE(entry->name, nullptr);
        EXPECT_STREQ(entry->name, row.name);
        EXPECT_EQ(entry->name_length, std::strlen(row.name));
        ASSERT_EQ(entry->parameter_count, row.parameters.size());
        for (size_t i = 0; i < row.parameters.size(); i++) {
            EXPECT_EQ(entry->parameters[i].name, row.parameters[i].first);
            EXPECT_EQ(entry->parameters[i].name_length, row.parameters[i].first.size());
            EXPECT_EQ(entry->parameters[i].flags, row.parameters[i].second);
        }
        EXPECT_NE(entry->entry, nullptr);
        entry++;
    }
    // The entry after the third row must have a null name, so the table holds exactly these three.
    EXPECT_EQ(entry->name, nullptr);
}

TEST_F(TemplateLibraryTest, CompileChecksItemsAgainstTheList) {
    Value signat("v1"), source("Hello <b>world</b>"), items, target("page.zkc"), errors("old");
    EXPECT_EQ(Call("zirk_template_compile", {signat, source, items, target, errors}), 1);
    // A success leaves errors as it was.
    EXPECT_EQ(Text(errors), "old");
    std::string bytes = TempDir::Read(scripts_ / "page.zkc");
    // The file must hold at least 24 bytes, because bytes 8 through 23 are compared with the MD5
    // digest of the signat text "v1".
    ASSERT_GE(bytes.size(), 24u);
    unsigned char digest[MD5::kDigestSize];
    MD5::Digest("v1", 2, digest);
    EXPECT_EQ(bytes.substr(8, 16), std::string(reinterpret_cast<char*>(digest), 16));
    EXPECT_EQ(CheckCompiledFile(scripts_ / "page.zkc"), "function 5 does not end with retn\n");

    // An item must appear in the items list. With the list empty, price is refused; once PRICE is
    // listed in capitals, the lowercase use compiles, so the check ignores case.
    Value with_item("<zkt:item name=\"price\"/>");
    EXPECT_EQ(Call("zirk_template_compile", {signat, with_item, items, target, errors}), 0);
    EXPECT_EQ(Text(errors), "price is not in the list of valid items");
    SetItems(items, {"NAME", "PRICE"});
    EXPECT_EQ(Call("zirk_template_compile", {signat, with_item, items, target, errors}), 1);
}

// The itemlist variant replaces items with the names the template uses, ordered by first use. "B"
// repeats "b" in other capitals and is not added again, and the entity &zkt:c:d; adds c. The
// earlier "old" entry is gone.
TEST_F(TemplateLibraryTest, ItemListNamesTheItemsInTheOrderOfFirstUse) {
    Value signat("s"), items, target("list.zkc"), errors;
    SetItems(items, {"old"});
    Value source("<zkt:item name=\"b\"/><zkt:item name=\"a\"/><zkt:item name=\"B\"/>&zkt:c:d;");
    EXPECT_EQ(Call("zirk_template_compile_itemlist", {signat, source, items, target, errors}), 1);
    EXPECT_EQ(Items(items), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(TempDir::Exists(scripts_ / "list.zkc"));

    // On failure the list keeps its old value.
    Value broken("<zkt:item name=\"x\">");
    EXPECT_EQ(Call("zirk_template_compile_itemlist", {signat, broken, items, target, errors}), 0);
    EXPECT_EQ(Text(errors), "At 1:1-1:18 - ZKT:ITEM with no matching end");
    EXPECT_EQ(Items(items), (std::vector<std::string>{"b", "a", "c"}));
}

// Every case must fail with 0. Only the start of errors is compared, because the file cases end
// with a reason from the system.
TEST_F(TemplateLibraryTest, Errors) {
    const struct {
        const char* source;
        const char* target;
        std::string error;
    } cases[] = {
        {"<zkt:foo/>", "x.zkc", "At 1:6-1:8 - syntax error, unexpected IDENTIFIER"},
        {"<zkt:do />", "x.zkc", "Missing required attribute FILE for ZKT:DO"},
        {"a\n<zkt:eval expr=\"f(1)\"/>", "x.zkc",
         "Line 2: Expression compilation failed: Unable to find function 'f'"},
        {"&zkt:items[0];", "x.zkc", "Line 1: Array index must be positive"},
        // An empty index would leave elem one operand short.
        {"<zkt:eval expr=\"a[]\"/>", "x.zkc",
         "Line 1: Expression compilation failed: Argument expected in Expression"},
        {"<zkt:eval expr=\"a[ ]\"/>", "x.zkc",
         "Line 1: Expression compilation failed: Argument expected in Expression"},
        {"x", "no/such/dir/x.zkc", "Cannot create file no/such/dir/x.zkc: "},
        {"x", "../outside.zkc", "Cannot create file ../outside.zkc: "},
        {"x", "sub/", "Cannot create file sub/: "},
    };
    // sub exists as a directory, so the target "sub/" names it.
    std::filesystem::create_directory(scripts_ / "sub");
    for (const auto& c : cases) {
        Value signat("s"), source(c.source), items, target(c.target), errors;
        EXPECT_EQ(Call("zirk_template_compile_itemlist", {signat, source, items, target, errors}),
                  0)
            << c.source;
        EXPECT_EQ(Text(errors).substr(0, c.error.size()), c.error) << c.source;
    }
    // None of the failing cases left the target, or a file outside the storage.
    EXPECT_FALSE(TempDir::Exists(scripts_ / "x.zkc"));
    EXPECT_FALSE(TempDir::Exists(scripts_.Path() + "/../outside.zkc"));
    // The file written first, beside the target, is gone again.
    EXPECT_FALSE(TempDir::Exists(scripts_ / "sub.0"));
}

// A target that names a directory is refused as POSIX refuses to create it (python3's open,
// run in a copy of the storage, gives the verdict and the reason), not written as the file its
// directory part names.
TEST_F(TemplateLibraryTest, TargetsNamingADirectoryAreRefused) {
    // peer gets the same a.zkc and sub as the script storage. python3 tries the targets there in
    // the same order the library does, so its verdicts match the layout the library sees.
    TempDir peer;
    for (const TempDir* storage : {&scripts_, &peer}) {
        storage->Write("a.zkc", "old");
        std::filesystem::create_directory(*storage / "sub");
    }
    const std::vector<std::string> targets = {"nosuch/", "a.zkc/", "sub/",    "sub//",
                                              "sub/.",   "sub/..", "new.zkc", "sub/new.zkc"};
    // One line per target: "ok", or the reason python's open gives.
    std::string command = "cd " + ShellQuote(peer.Path()) +
                          " && python3 -c 'import sys\n"
                          "for target in sys.argv[1:]:\n"
                          " try:\n  open(target, \"w\")\n  print(\"ok\")\n"
                          " except OSError as e:\n  print(e.strerror)'";
    // Each target is single-quoted onto the command line; none of them contains a quote.
    for (const std::string& target : targets) command += " '" + target + "'";
    std::string output;
    // RunShell must succeed. Its output holds one verdict line per target, in order.
    ASSERT_EQ(RunShell(command, &output), 0);
    std::istringstream verdicts(output);
    for (const std::string& target : targets) {
        std::string verdict;
        ASSERT_TRUE(std::getline(verdicts, verdict)) << target;
        Value signat("s"), source("x"), items, target_value(target), errors;
        int compiled =
            Call("zirk_template_compile_itemlist", {signat, source, items, target_value, errors});
        // Where python can open the target, the compile must succeed. Otherwise the error must end
        // with python's reason text.
        if (verdict == "ok") {
            EXPECT_EQ(compiled, 1) << target << ": " << Text(errors);
        } else {
            EXPECT_EQ(compiled, 0) << target;
            EXPECT_EQ(Text(errors), "Cannot create file " + target + ": " + verdict);
        }
    }
    // Afterwards: no nosuch directory was made, a.zkc kept "old" even after "a.zkc/" was refused,
    // no sub.0 file stayed beside sub, and sub is still a directory.
    EXPECT_FALSE(TempDir::Exists(scripts_ / "nosuch"));
    EXPECT_EQ(TempDir::Read(scripts_ / "a.zkc"), "old");
    EXPECT_FALSE(TempDir::Exists(scripts_ / "sub.0"));
    EXPECT_TRUE(std::filesystem::is_directory(scripts_ / "sub"));
}

// test_echo comes from the host test library loaded here, not from the template library. The
// compile resolves it through the host and succeeds.
TEST_F(TemplateLibraryTest, ExpressionsCallBuiltinsOfOtherLibraries) {
    std::string error;
    ASSERT_NE(host_.Load(ZKB_HOST_TEST_LIBRARY, &error), nullptr) << error;
    Value signat("s"), source("<zkt:eval expr=\"test_echo('a', l.x)\"/>"), items, target("e.zkc"),
        errors;
    EXPECT_EQ(Call("zirk_template_compile", {signat, source, items, target, errors}), 1)
        << Text(errors);
    EXPECT_EQ(CheckCompiledFile(scripts_ / "e.zkc"), "function 5 does not end with retn\n");
}

// The dump goes to the program's page, and a success leaves errors as it was. zirk output="off"
// shows as its setting line after the literal.
TEST_F(TemplateLibraryTest, DumpWritesTheTreeToThePage) {
    Value source("Hi <zkt:zirk output=\"off\"/>"), errors("old");
    EXPECT_EQ(Call("zirk_template_compile_dump", {source, errors}), 1);
    EXPECT_EQ(
        program_->Page(),
        "--- Starting literal ------    1 -------\nHi \n--- Ending literal --------    1 -------\n"
        "--- Output disabled --------------------\n");
    EXPECT_EQ(Text(errors), "old");

    // The page is cleared so the failing call can be checked for writing nothing at all.
    program_->Page().clear();
    Value broken("<zkt:if expr=\"x\">");
    EXPECT_EQ(Call("zirk_template_compile_dump", {broken, errors}), 0);
    EXPECT_EQ(program_->Page(), "");
    EXPECT_EQ(Text(errors), "At 1:1-1:8 - ZKT:IF with no matching end");
}

}  // namespace
