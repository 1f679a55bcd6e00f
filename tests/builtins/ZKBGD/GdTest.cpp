#include "tests/builtins/ZKBGD/GdTest.h"

#include "hostbinding/HostProvider.h"

void GdTest::SetUp() {
    std::string error;
    ASSERT_NE(host_.Load(ZKB_GD_LIBRARY, &error), nullptr) << error;
    program_ = host_.StartProgram(scripts_.Path(), data_.Path());
    program_->RegisterSystemLibrary("GD", LIBGD_PATH);
    calls_ = std::make_unique<BuiltinCall>(&host_, program_);
}

int GdTest::Create(int width, int height, bool truecolor) {
    Result r =
        Call(truecolor ? "gdImageCreateTrueColor" : "gdImageCreate", {Int(width), Int(height)});
    EXPECT_GT(r.Integer(), 0);
    return r.Integer();
}

std::string GdTest::Png(int handle) {
    Variable* output = Var();
    EXPECT_TRUE(Call("gdImagePngMem", {Int(handle), output}).Unset());
    return Text(output);
}

GdImage GdTest::Snapshot(int handle) {
    std::string png = Png(handle);
    return GdImage(gdImageCreateFromPngPtr(static_cast<int>(png.size()), png.data()));
}

std::string GdTest::StoredError() const {
    auto* text = static_cast<const char*>(
        zkProgram_Lookup_Persistent(ProgramHandle(), "Zirk-LIBGD-Error", 16));
    return text ? text : "";
}

bool GdTest::HasStoredError() const {
    return zkProgram_Lookup_Persistent(ProgramHandle(), "Zirk-LIBGD-Error", 16) != nullptr;
}

// libgd 2.3.3 loses a few blocks of libavif's when it decodes AVIF, and fontconfig keeps its
// parsed configuration for the life of the process; neither is this library's to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libavif.so\n"
           "leak:libfontconfig.so\n";
}
