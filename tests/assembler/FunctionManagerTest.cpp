// The function table: chains without regard to case, growth, parameter lists, the func
// section written and read back, and the reader's refusals of crafted sections.
#include <gtest/gtest.h>

#include <string>

#include "assembler/FunctionManager.h"
#include "tests/support/MemoryFile.h"
#include "tests/values/StoreTestSupport.h"
#include "values/Dictionary.h"
#include "values/TaggedFile.h"

namespace {

constexpr uint32_t kFunc = TaggedFile::Tag("func");

// Writes the table as the only section of a compiled file and returns the section's bytes.
Bytes WrittenSection(MemoryFileManager& files, FunctionManager& table) {
    // Creating out.zkc anew replaces the previous file, so this helper can be called repeatedly
    // with the same manager.
    TaggedFile writer(&files);
    EXPECT_TRUE(writer.Create("out.zkc", nullptr, 0));
    EXPECT_TRUE(table.Write(writer));
    EXPECT_TRUE(writer.Finish());
    const Bytes& file = files.Contents("out.zkc");
    // With a single section written, the first directory entry is the func section; its offset and
    // size cut that section out of the file bytes.
    const TaggedFile::DirectoryEntry* entry = writer.Directory();
    return Bytes(file.begin() + entry->offset, file.begin() + entry->offset + entry->size);
}

TEST(FunctionManager, FindsWithoutRegardToCase) {
    Dictionary dictionary;
    FunctionManager table(&dictionary, 8);
    // DeclareExternal adds flag 0x01 to the flags it is given and leaves segment and offset at -1,
    // as the checks below show.
    Function* alpha = table.DefineFunction(1, 0, "Alpha", -1, nullptr, 0, 0);
    Function* beta = table.DeclareExternal("beta", -1, 0x20);
    // A length of -1 measures the name up to its NUL. Names must match over their full length, so
    // neither a prefix nor a longer name is found.
    EXPECT_EQ(table.Find("ALPHA", -1), alpha);
    EXPECT_EQ(table.Find("alpha", 5), alpha);
    EXPECT_EQ(table.Find("BeTa", -1), beta);
    EXPECT_EQ(table.Find("alph", -1), nullptr);
    EXPECT_EQ(table.Find("alphas", -1), nullptr);
    EXPECT_EQ(beta->Flags(), 0x21);
    EXPECT_EQ(beta->Segment(), -1);
    EXPECT_EQ(beta->Offset(), -1);
    int32_t length = 0;
    // The dictionary keeps the name exactly as given, case included.
    EXPECT_EQ(std::string(dictionary.Get(beta->NameIndex(), &length), 4), "beta");
}

TEST(FunctionManager, GrowsBy64AndKeepsIndexesDense) {
    Dictionary dictionary;
    FunctionManager table(&dictionary, 8);
    for (int i = 0; i < 65; ++i) {
        std::string name = "f" + std::to_string(i);
        EXPECT_EQ(table.DefineFunction(i + 1, 0, name.c_str(), -1, nullptr, 0, 0)->Index(), i);
    }
    // Capacity grows in steps of 64, so the 65th function takes it from 64 to 128; indexes follow
    // insertion order with no gaps.
    EXPECT_EQ(table.Capacity(), 128);
    // Looking up in upper case checks that every function is still reachable through its chain
    // after the growth.
    for (int i = 0; i < 65; ++i) {
        std::string name = "F" + std::to_string(i);
        ASSERT_NE(table.Find(name.c_str(), -1), nullptr);
        EXPECT_EQ(table.Find(name.c_str(), -1)->Index(), i);
    }
}

struct ParameterCase {
    const char* text;
    const char* expected;  // name:by_reference items
};

TEST(FunctionManager, ParameterLists) {
    // A trailing "var" in any case makes the last parameter by reference and "val" makes it by
    // value. An empty item between commas is kept, a trailing empty item is dropped, and
    // whitespace, including tabs and line breaks, before a comma is skipped.
    const ParameterCase cases[] = {
        {"", ""},
        {"a, b var", "a:0 :0"},
        {"a,b var", "a:0 b:1"},
        {"a,b VAR", "a:0 b:1"},
        {"a,b val", "a:0 b:0"},
        {"a,b,", "a:0 b:0"},
        {"a,,b", "a:0 :0 b:0"},
        {"a \t\r\n,b var  ", "a:0 b:1"},
    };
    for (const ParameterCase& c : cases) {
        Dictionary dictionary;
        FunctionManager table(&dictionary, 8);
        Function* function =
            table.DefineFunction(1, 0, "f", -1, c.text, static_cast<int32_t>(strlen(c.text)), 0);
        std::string items;
        List<FunctionParameter>& parameters = function->Parameters();
        for (FunctionParameter* p = parameters.First(); p != nullptr; p = parameters.Next()) {
            if (!items.empty()) items += ' ';
            items += std::string(p->Name().Text()) + ":" + std::to_string(p->ByReference());
        }
        EXPECT_EQ(items, c.expected) << c.text;
    }
}

TEST(FunctionManager, EmptyTableWritesHeaderOnly) {
    MemoryFileManager files;
    Dictionary dictionary;
    FunctionManager table(&dictionary, 8);
    // Seven bytes: a 16-bit bucket count of 0, bucket bits of 8 and a 32-bit function count of 0,
    // with no bucket or function records after them.
    EXPECT_EQ(WrittenSection(files, table), (Bytes{0, 0, 8, 0, 0, 0, 0}));
}

TEST(FunctionManager, RoundTrip) {
    MemoryFileManager files;
    Dictionary dictionary;
    FunctionManager table(&dictionary, 8);
    // A defined function with flags, two parameters and a local; an external with one parameter;
    // and 40 more externals, so the section holds many records.
    Function* f = table.DefineFunction(1, 0, "render", -1, nullptr, 0, 0x12);
    f->AddParameter(0, "a", -1);
    f->AddParameter(1, "b", -1);
    f->Locals().InsertId(dictionary.Add("local", -1));
    Function* e = table.DeclareExternal("Helper", -1, 0);
    e->AddParameter(1, "x", -1);
    for (int i = 0; i < 40; ++i) table.DeclareExternal(("g" + std::to_string(i)).c_str(), -1, 0);
    WrittenSection(files, table);

    // Reads into a new table that shares the same dictionary, so name indexes resolve to the same
    // texts.
    TaggedFile reader(&files);
    ASSERT_TRUE(reader.Open("out.zkc", FileManager::kOpenRead));
    FunctionManager copy(&dictionary, 8);
    ASSERT_TRUE(copy.Read(reader)) << copy.Error().Text();
    ASSERT_EQ(copy.Count(), table.Count());
    for (int32_t i = 0; i < table.Count(); ++i) {
        Function* a = table.At(i);
        Function* b = copy.At(i);
        EXPECT_STREQ(a->Name().Text(), b->Name().Text());
        EXPECT_EQ(a->Flags(), b->Flags());
        EXPECT_EQ(a->Segment(), b->Segment());
        EXPECT_EQ(a->Offset(), b->Offset());
        EXPECT_EQ(a->Parameters().Count(), b->Parameters().Count());
        EXPECT_EQ(a->Locals().Entries(), b->Locals().Entries());
        // Find on the copy must return the copy's own function, which shows that its chains were
        // rebuilt from the section.
        EXPECT_EQ(copy.Find(a->Name().Text(), -1), b);
    }
    FunctionParameter* second = copy.At(0)->Parameters().Last();
    EXPECT_STREQ(second->Name().Text(), "b");
    EXPECT_EQ(second->ByReference(), 1);
    EXPECT_EQ(second->LocalIndex(), 1);
    Variable* local = nullptr;
    // Looking up a local ignores case, as it does for function names.
    EXPECT_TRUE(copy.At(0)->Locals().Lookup(&local, "LOCAL", -1, false));
    EXPECT_EQ(copy.Find("helper", -1), copy.At(1));
}

// A table filled by inserts makes its chains at once when written; a table that was read
// first links each function as it comes. Both give the same section.
TEST(FunctionManager, ChainsMadeAtOnceEqualChainsMadeOneByOne) {
    // Writing and then reading back an empty table puts one_by_one in its read state before any
    // insert.
    MemoryFileManager files;
    Dictionary empty_dictionary;
    FunctionManager empty(&empty_dictionary, 8);
    WrittenSection(files, empty);
    TaggedFile reader(&files);
    ASSERT_TRUE(reader.Open("out.zkc", FileManager::kOpenRead));
    Dictionary one_by_one_dictionary;
    FunctionManager one_by_one(&one_by_one_dictionary, 8);
    ASSERT_TRUE(one_by_one.Read(reader));

    Dictionary at_once_dictionary;
    FunctionManager at_once(&at_once_dictionary, 8);
    // Many more names than buckets, of a few lengths and mixed case, so chains are long and
    // hold names equal but for case.
    for (int i = 0; i < 3000; ++i) {
        // 7919 and 1000 share no factor, so the 3000 iterations reach each number below 1000
        // exactly three times. Every third name starts with an upper-case F and every fifth ends
        // in "_x", so names repeat and some differ only in case.
        std::string name = "f" + std::to_string(i * 7919 % 1000);
        if (i % 3 == 0) name = "F" + name.substr(1);
        if (i % 5 == 0) name += "_x";
        for (FunctionManager* table : {&at_once, &one_by_one}) {
            // Every fourth name is declared external and the rest are defined; both tables receive
            // the same calls in the same order.
            if (i % 4 == 0) {
                table->DeclareExternal(name.c_str(), -1, 0);
            } else {
                table->DefineFunction(i, 0, name.c_str(), -1, nullptr, 0, 0);
            }
        }
    }
    // Every name finds the same (first) function either way, in any case.
    for (int i = 0; i < one_by_one.Count(); ++i) {
        std::string name = one_by_one.At(i)->Name().Text();
        for (char& c : name) {
            // XOR with 0x20 swaps the case of an ASCII letter, so each lookup uses the opposite
            // case of the stored name.
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
        }
        Function* expected = one_by_one.Find(name.c_str(), -1);
        ASSERT_NE(expected, nullptr) << name;
        EXPECT_EQ(at_once.Find(name.c_str(), -1)->Index(), expected->Index()) << name;
    }
    // The numbers stay below 1000, so f1000 was never added.
    EXPECT_EQ(at_once.Find("f1000", -1), nullptr);
    EXPECT_EQ(WrittenSection(files, at_once), WrittenSection(files, one_by_one));
    // A copy made before the chains were needed has them too.
    FunctionManager copy(&at_once_dictionary, at_once);
    EXPECT_EQ(WrittenSection(files, copy), WrittenSection(files, one_by_one));
}

struct ReaderCase {
    const char* what;
    Bytes section;
    const char* message;
};

TEST(FunctionManager, ReaderRefusals) {
    // Header layout: 16-bit bucket entries, 8-bit bucket bits, then a 32-bit function count.
    auto header = [](uint32_t buckets, uint32_t bits, uint32_t count) {
        return ByteWriter().U16(buckets).U8(bits).U32(count);
    };
    // One function named by dictionary index 0 ("f"), no parameters, an empty locals table.
    auto function = [](uint32_t name, uint32_t parameters) {
        return ByteWriter().U32(name).U32(parameters).U32(0).U32(1).U32(0);
    };
    // An empty locals table, written in the same layout as the function table header.
    const Bytes locals = ByteWriter().U16(0).U8(8).U32(0);
    // Bits of 0xFC are negative when read as signed. A count of 0x10000000 fails the range check,
    // while 0x0FFFFFFF passes it and fails on the missing bytes. With 8 bucket bits, bucket
    // indexes 0xFFFF and 256 fall outside 0..255. With one function, a first or next of 1 is out
    // of range, and 0xFFFFFFFF ends a chain. Name indexes 7 and 9 lie past the dictionary, which
    // holds only "f".
    const ReaderCase cases[] = {
        {"short header", ByteWriter().U16(0).U8(8), "Unexpected end of file"},
        {"bits 33", header(0, 33, 0), "function_list_header.bucket_bits out of range"},
        {"negative bits", header(0, 0xFC, 0), "function_list_header.bucket_bits out of range"},
        {"bits 29", header(0, 29, 0), "read_bucket_size out of range"},
        {"count", header(0, 8, 0x10000000), "function_list_header.function_count out of range"},
        {"buckets", header(0x8000, 8, 0), "function_list_header.bucket_entries out of range"},
        {"bucket -1", ByteWriter().Raw(header(1, 8, 1)).U16(0xFFFF).U32(0),
         "function_hash_bucket.index out of range"},
        {"bucket 256", ByteWriter().Raw(header(1, 8, 1)).U16(256).U32(0),
         "function_hash_bucket.index out of range"},
        {"first", ByteWriter().Raw(header(1, 8, 1)).U16(3).U32(1),
         "function_hash_bucket.first out of range"},
        {"next", ByteWriter().Raw(header(0, 8, 1)).U32(1), "function_list.next out of range"},
        {"name", ByteWriter().Raw(header(0, 8, 1)).U32(0xFFFFFFFF).Raw(function(7, 0)),
         "Invalid function header name index"},
        {"parameters",
         ByteWriter().Raw(header(0, 8, 1)).U32(0xFFFFFFFF).Raw(function(0, 0x0AAAAAAB)),
         "function_header.parameter_count out of range"},
        {"parameter name",
         ByteWriter().Raw(header(0, 8, 1)).U32(0xFFFFFFFF).Raw(function(0, 1)).U32(9).U32(0).U32(0),
         "Invalid function parameter name index"},
        {"parameter local",
         ByteWriter()
             .Raw(header(0, 8, 1))
             .U32(0xFFFFFFFF)
             .Raw(function(0, 1))
             .U32(0)
             .U32(0)
             .U32(0)
             .Raw(locals),
         "function_parameter.local out of range"},
        {"huge count, few bytes", header(0, 8, 0x0FFFFFFF), "Unexpected end of file"},
        {"truncated function", ByteWriter().Raw(header(0, 8, 1)).U32(0xFFFFFFFF).U32(0),
         "Unexpected end of file"},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileManager files;
        TaggedFile reader(&files);
        ASSERT_TRUE(OpenBytes(files, reader, CompiledFile({{"func", c.section}})));
        Dictionary dictionary;
        dictionary.Add("f", -1);
        FunctionManager table(&dictionary, 8);
        // The table is seeded with "kept" so the final count shows that a refused read leaves the
        // earlier contents in place.
        table.DeclareExternal("kept", -1, 0);
        EXPECT_FALSE(table.Read(reader));
        EXPECT_STREQ(table.Error().Text(), c.message);
        EXPECT_EQ(table.Count(), 1);  // the table stays as it was
    }
}

// Bucket bits of 32 are accepted, unlike 29 and 33 in the refusals, and the single bucket then
// reaches the one function.
TEST(FunctionManager, ReadsBucketBits32AsOneBucket) {
    MemoryFileManager files;
    TaggedFile reader(&files);
    // The bytes are a header with one bucket entry, 32 bits and one function; a bucket of index 0
    // pointing at function 0; the end-of-chain next 0xFFFFFFFF; the function record naming
    // dictionary index 0 with no parameters; and its empty locals table.
    Bytes section = ByteWriter()
                        .U16(1)
                        .U8(32)
                        .U32(1)
                        .U16(0)
                        .U32(0)
                        .U32(0xFFFFFFFF)
                        .U32(0)
                        .U32(0)
                        .U32(0)
                        .U32(1)
                        .U32(0)
                        .U16(0)
                        .U8(8)
                        .U32(0);
    ASSERT_TRUE(OpenBytes(files, reader, CompiledFile({{"func", section}})));
    Dictionary dictionary;
    dictionary.Add("f", -1);
    FunctionManager table(&dictionary, 8);
    ASSERT_TRUE(table.Read(reader)) << table.Error().Text();
    EXPECT_NE(table.Find("F", -1), nullptr);
}

}  // namespace
