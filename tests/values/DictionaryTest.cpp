/*
 * Tests the dictionary, a pool of texts where each Add returns a new entry index and points it at
 * bytes in the newest data block, reusing bytes already there when the text occurs in them.
 * Compact rebuilds the pool into one block and places every text by the search rule that
 * ReferenceOffsets restates, so the randomized tests compare real offsets with that rule. The
 * "dict" tests write a section through TaggedFile, read it back, check its exact layout, and check
 * that a bad section fails with a fixed error text and leaves the old entries in place.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/values/StoreTestSupport.h"
#include "values/Dictionary.h"

namespace {

// Turns an entry into a string, or "<null>" when Get finds no entry, so a failed lookup shows up
// readably in an assertion.
std::string Text(const Dictionary& dictionary, int32_t index) {
    int32_t length = -1;
    const char* bytes = dictionary.Get(index, &length);
    return bytes == nullptr ? std::string("<null>") : std::string(bytes, size_t(length));
}

const DictionaryDataBlock* LastBlock(Dictionary& dictionary) { return dictionary.Blocks().Last(); }

TEST(Dictionary, SharesBytesInsideTheCurrentBlock) {
    Dictionary dictionary;
    // A length of -1 makes Add measure the text itself; "abc" gives 3 used bytes below.
    EXPECT_EQ(dictionary.Add("abc", -1), 0);
    // "bc" occurs at offset 1 of the current block, so no bytes are added and Used stays 3.
    EXPECT_EQ(dictionary.Add("bc", 2), 1);
    int32_t length = 0;
    EXPECT_EQ(dictionary.Get(1, &length), dictionary.Get(0, nullptr) + 1);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(LastBlock(dictionary)->Used(), 3);

    // Every Add is a new entry, also for a text added before; "" is one too.
    EXPECT_EQ(dictionary.Add("abc", 3), 2);
    // The repeat finds the leftmost occurrence, which is entry 0's own bytes.
    EXPECT_EQ(dictionary.Get(2, nullptr), dictionary.Get(0, nullptr));
    EXPECT_EQ(dictionary.Add("", 0), 3);
    EXPECT_EQ(Text(dictionary, 3), "");
    EXPECT_EQ(dictionary.Count(), 4);
}

TEST(Dictionary, GetOutsideTheEntriesGivesNull) {
    Dictionary dictionary;
    dictionary.Add("x", 1);
    // Index 1 equals Count, so it is already past the last entry.
    for (int32_t index : {-1, 1, 1000}) {
        // Starting at 7 proves that Get writes 0 into the length even when it returns null.
        int32_t length = 7;
        EXPECT_EQ(dictionary.Get(index, &length), nullptr) << index;
        EXPECT_EQ(length, 0);
    }
}

TEST(Dictionary, ABigTextGetsItsOwnBlockAndOnlyTheNewestBlockIsSearched) {
    Dictionary dictionary;
    dictionary.Add("needle", -1);
    const std::string big(10000, 'b');
    dictionary.Add(big.c_str(), int32_t(big.size()));
    EXPECT_EQ(dictionary.Blocks().Count(), 2);
    // The 10000-byte text does not fit beside "needle", so a second block of 16384 bytes is made
    // for it.
    EXPECT_EQ(LastBlock(dictionary)->Size(), 16384);
    dictionary.Add("needle", -1);  // lives in the first block only: copied again
    // 10000 bytes of 'b' plus a fresh 6-byte copy of "needle" gives 10006.
    EXPECT_EQ(LastBlock(dictionary)->Used(), 10006);
    EXPECT_EQ(Text(dictionary, 2), "needle");
}

TEST(Dictionary, RowsGrowGeometrically) {
    Dictionary dictionary;
    dictionary.Add("a", 1);
    // The row table starts at 128 entries and doubles each time it fills: 129 entries need 256,
    // 257 entries need 512.
    EXPECT_EQ(dictionary.Capacity(), 128);
    for (int i = 0; i < 128; ++i) dictionary.Add("a", 1);
    EXPECT_EQ(dictionary.Capacity(), 256);
    for (int i = 0; i < 128; ++i) dictionary.Add("a", 1);
    EXPECT_EQ(dictionary.Capacity(), 512);
}

TEST(Dictionary, CompactSharesAcrossFormerBlocks) {
    Dictionary dictionary;
    dictionary.Add("hello world", -1);
    const std::string big(9000, 'q');
    dictionary.Add(big.c_str(), int32_t(big.size()));
    dictionary.Add("world", -1);  // a new copy: the first block is no longer searched
    dictionary.Compact();
    EXPECT_EQ(dictionary.Blocks().Count(), 1);
    // After compaction "world" is found inside "hello world" at offset 6 and is not copied again.
    EXPECT_EQ(dictionary.Get(2, nullptr), dictionary.Get(0, nullptr) + 6);
    // Only "hello world" and the big text take bytes; the second copy of "world" is gone.
    EXPECT_EQ(dictionary.Blocks().First()->Used(), 11 + 9000);
    EXPECT_EQ(Text(dictionary, 1), big);
}

TEST(Dictionary, CompactGrowsItsBlockWhenSharingCannotBeKept) {
    // "bcdef" was found across "ab", "cd" and "ef" of the second block; once
    // "cd" and "ef" are placed at the start it must be copied, one byte past
    // the old total.
    Dictionary dictionary;
    const std::string xs(8188, 'x');
    for (const std::string& text : {std::string("cd"), std::string("ef"), xs, std::string("ab"),
                                    std::string("cd"), std::string("ef"), std::string("bcdef")}) {
        dictionary.Add(text.c_str(), int32_t(text.size()));
    }
    // The first block holds "cd", "ef" and the x's (8192 bytes); "ab", "cd", "ef" go to a second
    // block as "abcdef", where "bcdef" is found at offset 1, 8198 bytes in all.
    EXPECT_EQ(dictionary.Blocks().Count(), 2);
    dictionary.Compact();
    const DictionaryDataBlock* block = dictionary.Blocks().First();
    // Compacted: "cd" at 0, "ef" at 2, x's at 4, "ab" at 8192; "cd" and "ef" are found at the
    // start, but "bcdef" occurs nowhere, so 5 bytes are appended: 8194 + 5 = 8199.
    EXPECT_EQ(block->Used(), 8199);
    EXPECT_GE(block->Size(), block->Used());
    const std::vector<std::string> expected = {"cd", "ef", xs, "ab", "cd", "ef", "bcdef"};
    for (int32_t i = 0; i < int32_t(expected.size()); ++i)
        EXPECT_EQ(Text(dictionary, i), expected[i]);
}

// Compaction places each text at its leftmost occurrence among the bytes
// placed before it, else at the end.
std::vector<int32_t> ReferenceOffsets(const std::vector<std::string>& texts) {
    std::string placed;
    std::vector<int32_t> offsets;
    for (const std::string& text : texts) {
        // An empty text is found at offset 0, so every "" gets offset 0.
        size_t at = placed.find(text);
        if (at == std::string::npos) {
            at = placed.size();
            placed += text;
        }
        offsets.push_back(int32_t(at));
    }
    return offsets;
}

TEST(Dictionary, CompactPlacesEveryTextLikeTheSearchRule) {
    // Small alphabets make texts of every length meet each other, across the
    // seams between placed texts too; lengths cover every search path.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        // Alphabets of 2 to 5 letters and lengths up to 12 or 80, empty texts included, make texts
        // often occur inside others.
        const int alphabet = 2 + round % 4;
        const int longest = round % 2 == 0 ? 12 : 80;
        std::vector<std::string> texts;
        for (int i = 0; i < 400; ++i) {
            std::string text(size_t(random() % (longest + 1)), 'a');
            for (char& c : text) c = char('a' + random() % alphabet);
            texts.push_back(text);
        }
        Dictionary dictionary;
        for (const std::string& text : texts) dictionary.Add(text.c_str(), int32_t(text.size()));
        dictionary.Compact();
        const std::vector<int32_t> expected = ReferenceOffsets(texts);
        // Pointers are compared relative to entry 0's bytes, so only offsets inside the one
        // compacted block matter.
        const char* base = dictionary.Get(0, nullptr) - expected[0];
        for (size_t i = 0; i < texts.size(); ++i) {
            // ASSERT stops at the first differing text so a bad round reports one line, not
            // hundreds.
            ASSERT_EQ(dictionary.Get(int32_t(i), nullptr) - base, expected[i])
                << "round " << round << " text " << i << " '" << texts[i] << "'";
            ASSERT_EQ(Text(dictionary, int32_t(i)), texts[i]);
        }
    }
}

TEST(Dictionary, CompactPlacesLongTextsCutFromEachOtherLikeTheSearchRule) {
    // Texts cut from one random string, mostly found in texts placed before
    // them (often across the seam of two), sometimes found only once the
    // rest of an occurrence is placed, plus exact repeats. The last rounds use
    // a wide alphabet, where most slices of a text occur nowhere else.
    std::mt19937 random(11);
    for (int round = 0; round < 16; ++round) {
        const int alphabet = round < 12 ? 2 + round % 3 : 26;
        std::string source(3000, 'a');
        for (char& c : source) c = char('a' + random() % alphabet);
        std::vector<std::string> texts;
        for (int i = 0; i < 300; ++i) {
            // Every third text is up to 400 bytes long, the rest up to 40; start keeps the slice
            // inside the source.
            const size_t length = 1 + random() % (i % 3 == 0 ? 400 : 40);
            const size_t start = random() % (source.size() - length);
            // About one text in ten repeats an earlier text exactly.
            texts.push_back(i > 0 && random() % 10 == 0 ? texts[random() % texts.size()]
                                                        : source.substr(start, length));
        }
        Dictionary dictionary;
        for (const std::string& text : texts) dictionary.Add(text.c_str(), int32_t(text.size()));
        dictionary.Compact();
        const std::vector<int32_t> expected = ReferenceOffsets(texts);
        const char* base = dictionary.Get(0, nullptr) - expected[0];
        for (size_t i = 0; i < texts.size(); ++i) {
            ASSERT_EQ(dictionary.Get(int32_t(i), nullptr) - base, expected[i])
                << "round " << round << " text " << i << " of length " << texts[i].size();
        }
    }
}

// Without sharing, Add appends every text; the compacted pool is the same as with it.
TEST(Dictionary, CompactOfAnUnsharedPoolIsTheSame) {
    std::mt19937 random(5);
    std::vector<std::string> texts = {"xaa", "aaa", "aaa", "ab", "ab", "b", ""};
    for (int i = 0; i < 3000; ++i) {
        std::string text(size_t(random() % 20), 'a');
        for (char& c : text) c = char('a' + random() % 3);
        // Every fourth text repeats an earlier one, including the fixed texts in front, so exact
        // repeats and overlapping texts meet.
        texts.push_back(i % 4 == 0 ? texts[random() % texts.size()] : text);
    }
    Dictionary shared;
    Dictionary unshared;
    unshared.SetSharing(false);
    for (const std::string& text : texts) {
        shared.Add(text.data(), int32_t(text.size()));
        unshared.Add(text.data(), int32_t(text.size()));
    }
    EXPECT_EQ(Text(unshared, 1), "aaa");
    EXPECT_NE(unshared.Get(2, nullptr), unshared.Get(1, nullptr));  // appended again
    shared.Compact();
    unshared.Compact();
    const std::vector<int32_t> expected = ReferenceOffsets(texts);
    // The first "aaa" is appended; its repeat is found earlier, across the seam of the two.
    EXPECT_EQ(expected[1], 3);
    EXPECT_EQ(expected[2], 1);
    // Both pools must match the rule offset by offset, so the rule does not depend on how Add laid
    // the bytes out.
    for (Dictionary* dictionary : {&shared, &unshared}) {
        const char* base = dictionary->Get(0, nullptr);
        for (size_t i = 0; i < texts.size(); ++i) {
            ASSERT_EQ(dictionary->Get(int32_t(i), nullptr) - base, expected[i]) << i;
        }
    }
}

TEST(Dictionary, CompactOfNothingLeavesOneEmptyBlock) {
    Dictionary dictionary;
    dictionary.Compact();
    // Compacting an empty pool still leaves one block, so a later Add has somewhere to put its
    // bytes.
    EXPECT_EQ(dictionary.Blocks().Count(), 1);
    EXPECT_EQ(dictionary.Add("after", -1), 0);
    EXPECT_EQ(Text(dictionary, 0), "after");
}

TEST(Dictionary, CopyIsDeepAndStartsWithoutFlags) {
    Dictionary dictionary;
    dictionary.Add("shared text", -1);
    dictionary.Add("text", -1);
    dictionary.SetFlags(Dictionary::kDisableLogging);
    Dictionary copy(dictionary);
    EXPECT_EQ(copy.Count(), 2);
    // The copy starts with no flags even though the source has kDisableLogging set.
    EXPECT_EQ(copy.Flags(), 0u);
    // Different pointers for entry 0 show the copy owns its own bytes.
    EXPECT_NE(copy.Get(0, nullptr), dictionary.Get(0, nullptr));
    // "text" still lies 7 bytes into "shared text" in the copy, so sharing inside the block is
    // kept.
    EXPECT_EQ(copy.Get(1, nullptr), copy.Get(0, nullptr) + 7);
    EXPECT_EQ(copy.Add("shared", -1), 2);  // the copy's current block is searched
    EXPECT_EQ(copy.Get(2, nullptr), copy.Get(0, nullptr));
}

// ---------------------------------------------------------------- "dict" section

bool WriteDictionary(MemoryFileManager& files, Dictionary& dictionary) {
    TaggedFile writer(&files);
    // The && chain stops at the first step that fails and returns false.
    return writer.Create("out.zkc", nullptr, 0) && dictionary.Write(writer) && writer.Finish();
}

TEST(DictionaryFile, WriteAndReadGiveTheSameTextsAndFlags) {
    // Writes both an uncompacted pool, which spans two blocks because of the 9000-byte text, and a
    // compacted one.
    for (bool compact : {false, true}) {
        MemoryFileManager files;
        Dictionary dictionary;
        const std::string big(9000, 'z');
        for (const std::string& text : {std::string("alpha"), std::string("ph"), std::string(""),
                                        big, std::string("alpha")}) {
            dictionary.Add(text.c_str(), int32_t(text.size()));
        }
        dictionary.SetFlags(Dictionary::kDisableLogging);
        if (compact) dictionary.Compact();
        ASSERT_TRUE(WriteDictionary(files, dictionary));

        TaggedFile reader(&files);
        ASSERT_TRUE(reader.Open("out.zkc", FileManager::kOpenRead)) << reader.Error().Text();
        Dictionary loaded;
        // "replaced" must be dropped by Read, since the check below expects exactly the five
        // written entries.
        loaded.Add("replaced", -1);
        ASSERT_TRUE(loaded.Read(reader)) << loaded.Error().Text();
        ASSERT_EQ(loaded.Count(), 5);
        for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Text(loaded, i), Text(dictionary, i));
        EXPECT_EQ(loaded.Flags(), Dictionary::kDisableLogging);
        // Whatever the blocks before writing, the read pool sits in one block.
        EXPECT_EQ(loaded.Blocks().Count(), 1);
    }
}

TEST(DictionaryFile, WritesTheSectionByteForByte) {
    MemoryFileManager files;
    Dictionary dictionary;
    dictionary.Add("Hi", -1);
    ASSERT_TRUE(WriteDictionary(files, dictionary));
    // Section layout: entry count 1, data size 2, a zero word, then one row of offset 0 and size
    // 2, then the data "Hi".
    const Bytes expected = ByteWriter().U32(1).U32(2).U32(0).U32(0).U32(2).Text("Hi").bytes();
    const Bytes& file = files.Contents("out.zkc");
    // The section starts at byte 32 of the file, after the container's header.
    ASSERT_GE(file.size(), 32 + expected.size());
    EXPECT_EQ(Bytes(file.begin() + 32, file.begin() + 32 + long(expected.size())), expected);
}

TEST(DictionaryFile, AnAllEmptyPoolReadsBack) {
    MemoryFileManager files;
    Dictionary dictionary;
    dictionary.Add("", 0);
    dictionary.Add("", 0);
    dictionary.Compact();
    // Even with no data bytes, an empty entry gets a non-null pointer.
    EXPECT_NE(dictionary.Get(1, nullptr), nullptr);
    ASSERT_TRUE(WriteDictionary(files, dictionary));
    TaggedFile reader(&files);
    ASSERT_TRUE(reader.Open("out.zkc", FileManager::kOpenRead));
    Dictionary loaded;
    ASSERT_TRUE(loaded.Read(reader)) << loaded.Error().Text();
    EXPECT_EQ(loaded.Count(), 2);
    EXPECT_EQ(Text(loaded, 1), "");
}

struct DictCase {
    const char* name;
    Bytes section;
    // Null means the read is expected to succeed.
    const char* error;  // null: the read succeeds
};

Bytes Dict(uint32_t entries, uint32_t data_size, std::vector<std::pair<uint32_t, uint32_t>> rows,
           const std::string& data) {
    ByteWriter bytes;
    bytes.U32(entries).U32(data_size).U32(0);
    for (auto [offset, size] : rows) bytes.U32(offset).U32(size);
    return bytes.Text(data);
}

TEST(DictionaryFile, ReaderRejectsBadSections) {
    const char* kOffset = "dictionary_entry.offset out of range";
    const char* kEnd = "dictionary_entry.offset + dictionary_entry.size out of range";
    const char* kBlocks = "( dictionary_header.data_size / TF_DATA_BLOCK_SIZE ) + 1 out of range";
    const char* kShort = "Unexpected end of file";
    // 0x7FFFFFF entries pass the limit check and 0x8000000 fail it; likewise 0x7FFFDFFF bytes of
    // data pass the block-count check and 0x7FFFE000 fail it. 0xFFFFFFFF counts as negative;
    // offsets must lie below the data size, except that with no data at all offset 0 is accepted;
    // offset plus size must stay within the data without overflowing.
    const std::vector<DictCase> cases = {
        {"fine", Dict(2, 5, {{0, 5}, {4, 1}}, "hello"), nullptr},
        {"entries too many", Dict(0x8000000, 0, {}, ""), "dictionary_header.entries out of range"},
        {"entries at the limit, section short", Dict(0x7FFFFFF, 0, {}, ""), kShort},
        {"largest data size, section short", Dict(0, 0x7FFFDFFF, {}, ""), kShort},
        {"data size one block too big", Dict(0, 0x7FFFE000, {}, ""), kBlocks},
        {"negative data size", Dict(0, 0xFFFFFFFF, {}, ""), kBlocks},
        {"offset at the data size", Dict(1, 5, {{5, 0}}, "hello"), kOffset},
        {"negative offset", Dict(1, 5, {{0xFFFFFFFF, 1}}, "hello"), kOffset},
        {"negative size", Dict(1, 5, {{4, 0xFFFFFFFE}}, "hello"), kEnd},
        {"past the data", Dict(1, 5, {{3, 3}}, "hello"), kEnd},
        {"sum overflows", Dict(1, 5, {{4, 0x7FFFFFFF}}, "hello"), kEnd},
        {"no data, one entry", Dict(1, 0, {{1, 0}}, ""), kOffset},
        {"no data, empty entries", Dict(2, 0, {{0, 0}, {0, 0}}, ""), nullptr},
        {"data cut short", Dict(1, 5, {{0, 5}}, "hel"), kShort},
        {"header cut short", ByteWriter().U32(1).U32(0), kShort},
    };
    for (const DictCase& c : cases) {
        MemoryFileManager files;
        TaggedFile reader(&files);
        ASSERT_TRUE(OpenBytes(files, reader, CompiledFile({{"dict", c.section}}))) << c.name;
        Dictionary dictionary;
        dictionary.Add("kept", -1);
        const bool read = dictionary.Read(reader);
        if (c.error == nullptr) {
            EXPECT_TRUE(read) << c.name << ": " << dictionary.Error().Text();
            continue;
        }
        EXPECT_FALSE(read) << c.name;
        EXPECT_STREQ(dictionary.Error().Text(), c.error) << c.name;
        EXPECT_EQ(Text(dictionary, 0), "kept") << c.name;  // the old content stays
    }
}

TEST(DictionaryFile, ReaderWithoutASectionReportsTheContainer) {
    MemoryFileManager files;
    TaggedFile reader(&files);
    ASSERT_TRUE(OpenBytes(files, reader, CompiledFile({{"segs", ByteWriter().U32(0)}})));
    Dictionary dictionary;
    EXPECT_FALSE(dictionary.Read(reader));
    // With no "dict" section, the error is the container's "Invalid section" text.
    EXPECT_STREQ(dictionary.Error().Text(), "Invalid section");
}

TEST(DictionaryFile, WriteFailureKeepsTheContainersText) {
    MemoryFileManager files;
    TaggedFile writer(&files);
    ASSERT_TRUE(writer.Create("out.zkc", nullptr, 0));
    // After 4 bytes, writes fail, so the dictionary's section cannot be written whole.
    files.last_file()->SetWriteBudget(4);
    files.last_file()->SetFailWrites(true);
    Dictionary dictionary;
    dictionary.Add("text", -1);
    EXPECT_FALSE(dictionary.Write(writer));
    // The dictionary reports the file layer's own error text.
    EXPECT_STREQ(dictionary.Error().Text(), "No space left on device");
}

}  // namespace
