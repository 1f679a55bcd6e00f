// Loading builtin libraries once per name, registering them with the host, reading their
// descriptor tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/BuiltinFunctionTable.h"
#include "core/win32/Win32ExternalLibrary.h"
#include "core/win32/Win32ExternalLibraryManager.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Both fixtures sit in the fixture directory; the plain one loads without a register entry, and
// its function table lists no functions.
const std::string kFixtures = ZIRK_FIXTURE_DIR;
const std::string kRegistering = kFixtures + "/zirk_fixture_registering.so";
const std::string kPlain = kFixtures + "/zirk_fixture_plain.so";

// Casts GetSymbol's result to the caller's function type, so the caller must name the right
// signature; a missing symbol gives nullptr.
template <class Function>
Function Symbol(ExternalLibrary* library, const char* name) {
    return reinterpret_cast<Function>(library->GetSymbol(name));
}

// Calls the library's table entry and takes its function array, which ends at an entry with a null
// name; nullptr when that entry is absent.
const BuiltinFunctionEntry* Functions(ExternalLibrary* library) {
    auto table = Symbol<BuiltinFunctionTableEntryPoint>(library, "zirk_function_table");
    return table != nullptr ? table()->functions : nullptr;
}

TEST(ExternalLibrary, LoadsOnceAndRegistersWithTheHost) {
    Win32ExternalLibraryManager manager;
    ExternalLibrary* library = manager.Get(kRegistering.c_str(), 0);
    ASSERT_NE(nullptr, library) << manager.Error().Text();
    auto calls = Symbol<int (*)()>(library, "fixture_register_calls");
    // A count of at least one shows Get ran the register entry on loading. The second Get, with
    // kind 7, returns the same pointer, leaves the count unchanged and keeps kind 0 from the first
    // load.
    int registered = calls();
    EXPECT_GE(registered, 1);
    EXPECT_EQ(library, manager.Get(kRegistering.c_str(), 7));  // cached, whatever the kind
    EXPECT_EQ(registered, calls());
    EXPECT_EQ(0, library->Kind());
    EXPECT_STREQ(kRegistering.c_str(), library->Name().Text());
    EXPECT_EQ(manager.HostModule(), Symbol<void* (*)()>(library, "fixture_host_module")());
    EXPECT_NE(nullptr, manager.HostModule());
}

TEST(ExternalLibrary, DescriptorTablesShareParameterArrays) {
    Win32ExternalLibraryManager manager;
    const BuiltinFunctionEntry* functions = Functions(manager.Get(kRegistering.c_str(), 0));
    ASSERT_NE(nullptr, functions);
    EXPECT_STREQ("first", functions[0].name);
    EXPECT_STREQ("second", functions[1].name);
    EXPECT_EQ(nullptr, functions[2].name);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(2u, functions[i].parameter_count);
        EXPECT_STREQ("result", functions[i].parameters[1].name);
        EXPECT_EQ(BuiltinParameterEntry::kByReference, functions[i].parameters[1].flags);
    }
}

TEST(ExternalLibrary, LibraryWithoutRegisterEntryStillLoads) {
    Win32ExternalLibraryManager manager;
    ExternalLibrary* library = manager.Get(kPlain.c_str(), 0);
    ASSERT_NE(nullptr, library) << manager.Error().Text();
    const BuiltinFunctionEntry* functions = Functions(library);
    ASSERT_NE(nullptr, functions);
    EXPECT_EQ(nullptr, functions[0].name);  // no functions
}

TEST(ExternalLibrary, MissingSymbolAndMissingFile) {
    Win32ExternalLibraryManager manager;
    ExternalLibrary* library = manager.Get(kPlain.c_str(), 0);
    ASSERT_NE(nullptr, library);
    EXPECT_EQ(nullptr, library->GetSymbol("zirk_missing_entry"));
    // The library's error is a prefix naming the symbol followed by the loader's own message,
    // while the manager's error below is the loader's message alone.
    std::string expected =
        "Unknown symbol 'zirk_missing_entry': " + kPlain + ": undefined symbol: zirk_missing_entry";
    EXPECT_EQ(expected, library->Error().Text());
    std::string missing = kFixtures + "/no_such_library.so";
    EXPECT_EQ(nullptr, manager.Get(missing.c_str(), 0));
    EXPECT_EQ(missing + ": cannot open shared object file: No such file or directory",
              manager.Error().Text());
    // A failed load is not cached: the next request tries again.
    EXPECT_EQ(nullptr, manager.Get(missing.c_str(), 0));
}

TEST(ExternalLibrary, NamesAreCachedExactly) {
    TempDir dir;
    fs::copy_file(kPlain, dir / "lib.so");
    fs::copy_file(kPlain, dir / "LIB.so");
    Win32ExternalLibraryManager manager;
    // Two copies whose names differ only in case load as two libraries, so the cache compares
    // names exactly.
    ExternalLibrary* lower = manager.Get((dir / "lib.so").c_str(), 0);
    ExternalLibrary* upper = manager.Get((dir / "LIB.so").c_str(), 0);
    ASSERT_NE(nullptr, lower);
    ASSERT_NE(nullptr, upper);
    EXPECT_NE(lower, upper);
}

TEST(ExternalLibrary, BareNameIsLookedForInTheCurrentDirectory) {
    fs::path previous = fs::current_path();
    fs::current_path(kFixtures);
    Win32ExternalLibraryManager manager;
    ExternalLibrary* library = manager.Get("zirk_fixture_plain.so", 0);
    // The directory is restored before any ASSERT can return, so a failed load cannot leave later
    // tests in the fixture directory. The name is kept as given, not expanded to a path.
    fs::current_path(previous);
    ASSERT_NE(nullptr, library) << manager.Error().Text();
    EXPECT_STREQ("zirk_fixture_plain.so", library->Name().Text());
}

TEST(ExternalLibrary, ManagersLoadAndUnloadIndependently) {
    {
        Win32ExternalLibraryManager manager;
        ASSERT_NE(nullptr, manager.Get(kRegistering.c_str(), 5));
        ASSERT_NE(nullptr, manager.Get(kPlain.c_str(), 1));
    }
    // The first manager was destroyed at the end of the block, before this one loads the same
    // library and reads its table again.
    Win32ExternalLibraryManager manager;
    ExternalLibrary* library = manager.Get(kRegistering.c_str(), 0);
    ASSERT_NE(nullptr, library);
    EXPECT_NE(nullptr, Functions(library));
}

}  // namespace
