// Compiled template files written through the host: the container's layout and sections, the
// readers' view of them, reproducibility, and failures that leave earlier files alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builtins/ZKBTemplate/APIFileManager.h"
#include "core/MD5.h"
#include "template/tcCompileContext.h"
#include "template/tcParser.h"
#include "tests/assembler/CompiledFileChecker.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "values/Dictionary.h"

namespace {

// What the compiled-file checker finds in a sound compiled template: it expects every function
// to end with retn, and template_items (function 5) ends by returning its count with ret.
constexpr const char* kSound = "function 5 does not end with retn\n";

// Reads four bytes at |at| as a little-endian number: the loop starts at the highest byte, so
// bytes 07 00 01 00 give 0x10007.
uint32_t U32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Compiled files go into scripts_, which Files lists; the program is started with both
// directories, and the file manager built in Write goes through it.
class WriterTest : public ::testing::Test {
   protected:
    void SetUp() override { program_ = host_.StartProgram(scripts_.Path(), data_.Path()); }

    // Compiles and writes the template; the error text (with its line prefix) when it fails.
    std::string Write(const std::string& text, const std::string& target,
                      const std::string& signat = "sig") {
        APIFileManager files(reinterpret_cast<zkProgram>(program_));
        Dictionary dictionary;
        tcCompileContext context(target.c_str(), &files, &dictionary, nullptr, 0);
        tcParser parser;
        parser.SetSource(text.data(), static_cast<int32_t>(text.size()));
        // Parse and compile errors come from the parser; generation and write errors come from the
        // context, with a "Line n: " prefix.
        if (!parser.Parse() || !parser.Compile(&context)) return parser.Error().Text();
        unsigned char signature[MD5::kDigestSize];
        MD5::Digest(signat.data(), signat.size(), signature);
        // Write runs only when no tag is left unclosed, because || stops at the first failure. The
        // signature is the MD5 of |signat|, and it lands in header bytes 8 to 23.
        if (!context.CheckUnclosed() || !context.Write(signature)) {
            return context.ErrorText(nullptr, true);
        }
        return "";
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(scripts_.Path())) {
            names.push_back(entry.path().filename().string());
        }
        // Directory iteration order is unspecified, so the names are sorted before any comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir scripts_;
    TempDir data_;
    TestHost host_;
    TestProgram* program_ = nullptr;
};

TEST_F(WriterTest, SectionsAndHeader) {
    ASSERT_EQ(Write("", "empty.zkc"), "");
    std::string path = scripts_ / "empty.zkc";
    EXPECT_EQ(CheckCompiledFile(path), kSound);
    std::string bytes = TempDir::Read(path);
    // The header reads up to byte 31 (the entry count at 28), so at least 32 bytes must be present
    // before any field is read.
    ASSERT_GE(bytes.size(), 32u);
    EXPECT_EQ(bytes.substr(0, 4), "Zirk");
    EXPECT_EQ(U32(bytes, 4), 0x10007u);
    unsigned char signature[MD5::kDigestSize];
    MD5::Digest("sig", 3, signature);
    EXPECT_EQ(bytes.substr(8, 16), std::string(reinterpret_cast<char*>(signature), 16));
    uint32_t directory = U32(bytes, 24);
    uint32_t entries = U32(bytes, 28);
    ASSERT_EQ(entries, 7u);
    std::string tags;
    // Directory entries are 12 bytes apart, each starting with its 4-byte tag, from the offset
    // stored at byte 24.
    for (uint32_t i = 0; i < entries; i++) tags += bytes.substr(directory + 12 * i, 4) + " ";
    EXPECT_EQ(tags, "dict glbl syst func segs locl locd ");
    // Only the target is left in the directory, with no other file beside it.
    EXPECT_EQ(Files(), (std::vector<std::string>{"empty.zkc"}));
}

TEST_F(WriterTest, EveryKindOfFragmentMakesASoundFile) {
    std::string text =
        "<zkt:item name=\"a\">x &zkt:a:b; &zkta:global:g[1];</zkt:item>"
        "<zkt:fragment code=\"f\" share=\"s:t\"/>"
        "<zkt:if expr=\"l.x EQ 1\">1<zkt:elseif expr=\"l.x\">2<zkt:else>3</zkt:if>"
        "<zkt:foreach iterator=\"p\" array=\"rows\"><zkt:foreachcontinue/>&zkts:p:name;"
        "<zkt:foreachstop/></zkt:foreach>"
        "<zkt:while expr=\"l.i LT 3\"><zkt:assign name=\"l.i\" value=\"l.i + 1\"/><zkt:whilestop/>"
        "</zkt:while><zkt:zirk compresswhitespace=\"off\"/><zkt:eval expr=\"l.i\"/>"
        "<zkt:do file=\"'x.zkc'\" value=\"run()\" name=\"l.r\"/>"
        "<zkt:call action=\"'http://x'\" method=\"'GET'\" flags=\"2\">b<zkt:callstop/></zkt:call>"
        "<zkt:capture variable=\"l.c\">c</zkt:capture><zkt:exit/>";
    ASSERT_EQ(Write(text, "all.zkc"), "");
    // Every fragment kind in one template must still pass the checker with nothing but the retn
    // finding.
    EXPECT_EQ(CheckCompiledFile(scripts_ / "all.zkc"), kSound);
}

TEST_F(WriterTest, SameInputSameBytes) {
    std::string text = "<zkt:fragment code=\"menu\"/>Hello";
    ASSERT_EQ(Write(text, "one.zkc"), "");
    std::string first = TempDir::Read(scripts_ / "one.zkc");
    ASSERT_EQ(Write(text, "one.zkc"), "");
    // Writing the same text to the same target twice must give identical bytes.
    EXPECT_EQ(TempDir::Read(scripts_ / "one.zkc"), first);
    // Another target changes the fragment's scratch variable and so the dictionary.
    ASSERT_EQ(Write(text, "two.zkc"), "");
    EXPECT_NE(TempDir::Read(scripts_ / "two.zkc"), first);
    EXPECT_EQ(Files(), (std::vector<std::string>{"one.zkc", "two.zkc"}));
}

TEST_F(WriterTest, FailuresLeaveEarlierFilesAlone) {
    std::string error = Write("x", "missing/page.zkc");
    // rfind with position 0 is a prefix test; the check after it requires some reason text after
    // the prefix.
    EXPECT_EQ(error.rfind("Cannot create file missing/page.zkc: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("Cannot create file missing/page.zkc: ").size());

    ASSERT_EQ(Write("good", "page.zkc"), "");
    std::string good = TempDir::Read(scripts_ / "page.zkc");
    // Generation fails before anything is written: the earlier file stays as it was.
    EXPECT_EQ(Write("<zkt:eval expr=\"nothing()\"/>", "page.zkc"),
              "Line 1: Expression compilation failed: Unable to find function 'nothing'");
    // The failed generation left the earlier file as it was, and the directory listing below shows
    // no stray file.
    EXPECT_EQ(TempDir::Read(scripts_ / "page.zkc"), good);
    EXPECT_EQ(Files(), (std::vector<std::string>{"page.zkc"}));
}

}  // namespace
