// The image library in a host that does not link libgd and unloads "GD" when each program ends,
// as a server may: libgd's messages still reach each program's last-error text, and unloading
// the library afterwards is clean.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/builtins/support/BuiltinCall.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"

namespace {

std::string StoredError(TestProgram* program) {
    auto* text = static_cast<const char*>(
        zkProgram_Lookup_Persistent(reinterpret_cast<zkProgram>(program), "Zirk-LIBGD-Error", 16));
    return text ? text : "";
}

bool LibgdLoaded() {
    void* handle = dlopen(LIBGD_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

TEST(GdUnloadTest, ProgramsThatUnloadLibgdThenTheLibrary) {
    ASSERT_FALSE(LibgdLoaded()) << "this test's host must not link libgd";
    TempDir scripts, data;
    auto host = std::make_unique<TestHost>();
    std::string error;
    ASSERT_NE(host->Load(ZKB_GD_LIBRARY, &error), nullptr) << error;
    for (int round = 1; round <= 3; round++) {
        TestProgram* program = host->StartProgram(scripts.Path(), data.Path());
        program->RegisterSystemLibrary("GD", LIBGD_PATH);
        {
            BuiltinCall call(host.get(), program);
            Result im = call("gdImageCreateTrueColor", {call.Int(8), call.Int(8)});
            ASSERT_EQ(im.Integer(), 1) << "round " << round;
            Variable* png = call.Var();
            call("gdImagePngMem", {call.Int(1), png});
            // The header chunk's check value (after the signature, length, type and data).
            std::string damaged = Text(png);
            damaged[29] = static_cast<char>(damaged[29] ^ 0xFF);
            testing::internal::CaptureStderr();
            Result loaded = call("gdImageCreateFromPngMem", {call.Var(damaged)});
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "round " << round;
            EXPECT_EQ(loaded.Integer(), 0) << "round " << round;
            // libgd's first message says why; its last only that it gave up.
            EXPECT_EQ(StoredError(program), "gd-png: fatal libpng error: IHDR: CRC error")
                << "round " << round;
        }
        host->EndProgram(program);
        EXPECT_TRUE(LibgdLoaded()) << "the library holds libgd while it is loaded";
    }
    host.reset();
    EXPECT_FALSE(LibgdLoaded()) << "the library lets libgd go when it is unloaded";
}

}  // namespace
