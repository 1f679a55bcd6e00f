/*
 * Tests a VariableHash written as, and read back from, one tagged-file section. As the expected
 * bytes show, the section is a header of used-bucket count (U16), bucket bits (U8) and entry count
 * (U32), then a bucket index and first entry for each used bucket in ascending order, then a name
 * id and next entry for each entry, 0xFFFFFFFF ending a chain. A read checks every field against
 * the section and the dictionary, adopts the written bucket bits, and on failure leaves the old
 * layout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/values/StoreTestSupport.h"
#include "values/Dictionary.h"
#include "values/VariableHash.h"

namespace {

constexpr uint32_t kGlbl = TaggedFile::Tag("glbl");

class VariableHashFileTest : public ::testing::Test {
   protected:
    // Ids 0 to 4 in this order, "Alpha" apart from "alpha"; id 5 is the first unknown one.
    VariableHashFileTest() {
        for (const char* name : {"alpha", "beta", "gamma", "delta", "Alpha"}) {
            dictionary_.Add(name, -1);
        }
    }

    // Writes the table as the "glbl" section and returns the section's bytes.
    Bytes WriteTable(VariableHash& table) {
        TaggedFile writer(&files_);
        EXPECT_TRUE(writer.Create("out.zkc", nullptr, 0));
        EXPECT_TRUE(table.WriteSection(&writer, kGlbl)) << table.Error().Text();
        EXPECT_TRUE(writer.Finish());
        const Bytes& file = files_.Contents("out.zkc");
        // Skips the 32-byte file header and stops at the directory, so just the section remains.
        return Bytes(file.begin() + 32, file.begin() + writer.DirectoryOffset());
    }

    // Reads a "glbl" section made of the bytes into the table; the table's
    // error text on failure, else "".
    std::string ReadTable(VariableHash& table, const Bytes& section) {
        TaggedFile reader(&files_);
        if (!OpenBytes(files_, reader, CompiledFile({{"glbl", section}}))) {
            return std::string("open: ") + reader.Error().Text();
        }
        return table.ReadSection(&reader, kGlbl) ? "" : table.Error().Text();
    }

    MemoryFileManager files_;
    Dictionary dictionary_;
};

TEST_F(VariableHashFileTest, AnEmptyTableIsItsHeader) {
    VariableHash table(&dictionary_, 12, 4, 0);
    // No used buckets, 12 bits, no entries: seven bytes.
    EXPECT_EQ(WriteTable(table), ByteWriter().U16(0).U8(12).U32(0).bytes());
}

// The three names are asserted to fall in three buckets, so each chain holds one entry ending in
// the end mark, and bucket records follow ascending bucket index, not insertion order.
TEST_F(VariableHashFileTest, BucketsAreWrittenInAscendingOrder) {
    VariableHash table(&dictionary_, 12, 4, 0);
    for (int32_t id : {0, 1, 2}) table.InsertId(id);
    std::vector<std::pair<int32_t, int32_t>> buckets;  // bucket, entry
    for (int32_t id : {0, 1, 2}) {
        int32_t length = 0;
        const char* name = dictionary_.Get(id, &length);
        buckets.push_back({table.Hash(name, length), id});
    }
    std::sort(buckets.begin(), buckets.end());
    ASSERT_NE(buckets[0].first, buckets[1].first);
    ASSERT_NE(buckets[1].first, buckets[2].first);
    ByteWriter expected;
    expected.U16(3).U8(12).U32(3);
    for (auto [bucket, entry] : buckets) expected.U16(uint32_t(bucket)).U32(uint32_t(entry));
    for (int32_t id : {0, 1, 2}) expected.U32(uint32_t(id)).U32(0xFFFFFFFF);
    EXPECT_EQ(WriteTable(table), expected.bytes());
}

TEST_F(VariableHashFileTest, ATableReadBackFindsTheSameNames) {
    VariableHash table(&dictionary_, 1, 4, 0);  // two buckets: chains of several names
    for (int32_t id : {0, 1, 2, 3, 4}) table.InsertId(id);
    const Bytes section = WriteTable(table);

    // The table read into starts with 8 bits and an entry of its own; both are replaced, leaving 5
    // entries and 1 bit, and writing it again gives the same bytes.
    VariableHash loaded(&dictionary_, 8, 4, 0);
    loaded.InsertId(3);
    ASSERT_EQ(ReadTable(loaded, section), "");
    EXPECT_EQ(loaded.Entries(), 5);
    EXPECT_EQ(loaded.BucketBits(), 1);
    // Lookups ignore case, so "ALPHA" and "Delta" must land where the written table puts them.
    for (const char* name : {"alpha", "beta", "gamma", "delta", "ALPHA", "Delta"}) {
        EXPECT_EQ(loaded.Find(-1, name, -1, nullptr), table.Find(-1, name, -1, nullptr)) << name;
    }
    EXPECT_EQ(loaded.Find(-1, "epsilon", -1, nullptr), -1);
    EXPECT_EQ(WriteTable(loaded), section);
}

// A read table indexes its long chains as inserts would: it finds the same entries, and entries
// inserted after reading go where they would in the written table.
TEST_F(VariableHashFileTest, ALongChainReadBackIsSearchedAndExtendedInOrder) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 3 * VariableHash::kIndexedChainLength; ++i) {
        ids.push_back(dictionary_.Add(("name" + std::to_string(i * 7 % 97)).c_str(), -1));
    }
    // With bucket bits 0 every name chains in one bucket; the second half inserted into both
    // tables must get the same indexes, and NAME0 to NAME99, hits and misses alike, must match.
    VariableHash table(&dictionary_, 0, 4, 0);  // one bucket
    for (size_t i = 0; i < ids.size() / 2; ++i) table.InsertId(ids[i]);
    VariableHash loaded(&dictionary_, 8, 4, 0);
    ASSERT_EQ(ReadTable(loaded, WriteTable(table)), "");
    for (size_t i = ids.size() / 2; i < ids.size(); ++i) {
        EXPECT_EQ(loaded.InsertId(ids[i]), table.InsertId(ids[i]));
    }
    EXPECT_EQ(WriteTable(loaded), WriteTable(table));
    for (int i = 0; i < 100; ++i) {
        const std::string name = "NAME" + std::to_string(i);
        EXPECT_EQ(loaded.Find(-1, name.c_str(), -1, nullptr),
                  table.Find(-1, name.c_str(), -1, nullptr))
            << name;
    }
}

// Builds a section by hand: header, then (bucket index, first entry) records, then (name id, next)
// records.
Bytes Table(int32_t bucket_entries, int32_t bits, uint32_t count,
            std::vector<std::pair<uint32_t, uint32_t>> buckets,
            std::vector<std::pair<uint32_t, uint32_t>> entries) {
    ByteWriter bytes;
    bytes.U16(uint32_t(bucket_entries)).U8(uint32_t(bits)).U32(count);
    for (auto [index, first] : buckets) bytes.U16(index).U32(first);
    for (auto [name, next] : entries) bytes.U32(name).U32(next);
    return bytes;
}

// Each case reads into a table holding "gamma" as entry 0, which must still be there after any
// failure.
TEST_F(VariableHashFileTest, ReaderChecks) {
    const uint32_t kEnd = 0xFFFFFFFF;
    const char* kBits = "variable_hash_header.bucket_bits out of range";
    const char* kBucketSize = "read_bucket_size out of range";
    const char* kIndex = "variable_hash_bucket.index out of range";
    const char* kShort = "Unexpected end of file";
    struct Case {
        const char* name;
        Bytes section;
        std::string error;
    };
    // 32 bucket bits is still accepted as one bucket, but 33 and 0xFF fail; 29 and 16 pass that
    // check but fail the bucket-size one. Bucket entries of 0x8000 and a count of 0x8000000 are
    // refused outright, while 0x7FFFFFF passes and then runs out of bytes. A chain coming back to
    // entry 0 fails like a link past the end, and name id 5 is past the five fixture names.
    const std::vector<Case> cases = {
        {"two names in one chain", Table(1, 4, 2, {{3, 0}}, {{0, 1}, {1, kEnd}}), ""},
        {"32 bits is one bucket", Table(1, 32, 1, {{0, 0}}, {{0, kEnd}}), ""},
        {"33 bits", Table(0, 33, 0, {}, {}), kBits},
        {"negative bits", Table(0, 0xFF, 0, {}, {}), kBits},
        {"29 bits", Table(0, 29, 0, {}, {}), kBucketSize},
        {"more buckets than a record can name", Table(0, 16, 0, {}, {}), kBucketSize},
        {"too many variables", Table(0, 8, 0x8000000, {}, {}),
         "variable_hash_header.variable_count out of range"},
        {"negative bucket entries", Table(0x8000, 8, 0, {}, {}),
         "variable_hash_header.bucket_entries out of range"},
        {"negative bucket index", Table(1, 8, 1, {{0x8000, 0}}, {{0, kEnd}}), kIndex},
        {"bucket index past the buckets", Table(1, 2, 1, {{4, 0}}, {{0, kEnd}}), kIndex},
        {"head past the entries", Table(1, 4, 1, {{3, 1}}, {{0, kEnd}}),
         "variable_hash_bucket.first out of range"},
        {"link past the entries", Table(1, 4, 2, {{3, 0}}, {{0, 2}, {1, kEnd}}),
         "variable_hash_entry.next out of range"},
        {"chain that loops", Table(1, 4, 2, {{3, 0}}, {{0, 1}, {1, 0}}),
         "variable_hash_entry.next out of range"},
        {"name the dictionary lacks", Table(1, 4, 1, {{3, 0}}, {{5, kEnd}}),
         "variable_hash_entry.name_id out of range"},
        {"records cut short", Bytes(Table(1, 4, 2, {{3, 0}}, {{0, 1}})), kShort},
        {"header cut short", ByteWriter().U16(0).U8(4), kShort},
        {"count far beyond the section", Table(0, 4, 0x7FFFFFF, {}, {}), kShort},
    };
    for (const Case& c : cases) {
        VariableHash table(&dictionary_, 8, 4, 0);
        table.InsertId(2);
        EXPECT_EQ(ReadTable(table, c.section), c.error) << c.name;
        if (!c.error.empty()) {  // a failed read leaves the old layout
            EXPECT_EQ(table.Entries(), 1) << c.name;
            EXPECT_EQ(table.Find(-1, "gamma", -1, nullptr), 0) << c.name;
        }
    }
}

// A long chain out of the order inserts make (a damaged file) is walked as it stands: a lookup
// stops at the first greater name, as it always did.
TEST_F(VariableHashFileTest, ALongChainOutOfOrderIsWalked) {
    const uint32_t kEnd = 0xFFFFFFFF;
    const uint32_t count = 2 * VariableHash::kIndexedChainLength;
    // The first id after the five fixture names.
    const uint32_t first_id = uint32_t(dictionary_.Count());
    std::vector<std::pair<uint32_t, uint32_t>> entries;  // descending: n63, n62, ...
    for (uint32_t i = 0; i < count; ++i) {
        dictionary_.Add(("n" + std::to_string(10 + i)).c_str(), -1);
        entries.push_back({first_id + i, i == 0 ? kEnd : i - 1});
    }
    VariableHash table(&dictionary_, 8, 4, 0);
    // One bucket (0 bits) whose head is the last entry, so the chain runs from the greatest name
    // down to n10.
    ASSERT_EQ(ReadTable(table, Table(1, 0, count, {{0, count - 1}}, entries)), "");
    EXPECT_EQ(table.Find(-1, ("N" + std::to_string(10 + count - 1)).c_str(), -1, nullptr),
              int32_t(count - 1));
    // n10 is in the chain but after greater names, so the walk stops at the head and misses it.
    EXPECT_EQ(table.Find(-1, "n10", -1, nullptr), -1);
    EXPECT_EQ(table.Find(-1, "n9", -1, nullptr), -1);
}

TEST_F(VariableHashFileTest, AMissingSectionReportsTheContainer) {
    TaggedFile reader(&files_);
    ASSERT_TRUE(OpenBytes(files_, reader, CompiledFile({})));
    VariableHash table(&dictionary_, 8, 4, 0);
    // The file has no sections, so the error text is the file layer's.
    EXPECT_FALSE(table.ReadSection(&reader, TaggedFile::Tag("syst")));
    EXPECT_STREQ(table.Error().Text(), "Invalid section");
}

TEST_F(VariableHashFileTest, AFailedWriteKeepsTheContainersText) {
    TaggedFile writer(&files_);
    ASSERT_TRUE(writer.Create("out.zkc", nullptr, 0));
    // The 9-byte budget runs out before the section is complete, and WriteSection passes on the
    // file layer's text.
    files_.last_file()->SetWriteBudget(9);
    VariableHash table(&dictionary_, 8, 4, 0);
    table.InsertId(0);
    EXPECT_FALSE(table.WriteSection(&writer, kGlbl));
    EXPECT_STREQ(table.Error().Text(), "Incomplete write");
}

}  // namespace
