// The localization tables: languages and keys matched without regard to case, lookups
// through the current and the default language, the sections written by file version and
// read back, and the readers' refusals.
#include <gtest/gtest.h>

#include <string>

#include "assembler/LocalizedDictionary.h"
#include "assembler/LocalizedIndex.h"
#include "assembler/LocalizedLanguages.h"
#include "core/ConsoleApplication.h"
#include "core/JenkinsHash.h"
#include "tests/support/MemoryFile.h"
#include "tests/values/StoreTestSupport.h"
#include "values/Dictionary.h"
#include "values/TaggedFile.h"

namespace {

// ConsoleApplication takes an argument count and array. The name lives in a writable array because
// the array holds char pointers, and the array ends with a null entry.
char program_name[] = "test";
char* arguments[] = {program_name, nullptr};

// An application whose language settings drive the lookups.
class LanguageApplication : public ConsoleApplication {
   public:
    // The option handlers do nothing and report 0. The application is here only for its current
    // and default language settings.
    LanguageApplication() : ConsoleApplication(1, arguments) {}
    int LongOptionTakesArgument(const char*) override { return 0; }
    int ShortOptionTakesArgument(char) override { return 0; }
    int HandleShortOption(char, const char*) override { return 0; }
    int HandleLongOption(const char*, const char*) override { return 0; }
    const char* SystemErrorText() override { return ""; }
};

class Localization : public ::testing::Test {
   protected:
    LanguageApplication application_;
    Dictionary dictionary_;
    // With a null reader the set starts empty and is built in memory through AddLocalized. The
    // last two numbers are passed on as the other tests use them.
    LocalizedLanguages languages_{&application_, &dictionary_, nullptr, 12, 8};

    // The -1 lengths have the callee measure the terminated texts. The result is 0 for a new key
    // in that language and 1 when the key is already there, in which case the first head is kept.
    int32_t Add(const char* language, const char* key, int32_t head) {
        return languages_.AddLocalized(language, -1, key, -1, head);
    }
    // -99 stands for a missed lookup; it differs from every chain head these tests store.
    int32_t Head(const LocalizedIndex::Entry* entry) { return entry ? entry->chain_head : -99; }
    // Lookups take dictionary ids, not texts, so each key or language name is first added to the
    // shared dictionary to get its id.
    int32_t Key(const char* text) { return dictionary_.Add(text, -1); }
};

TEST_F(Localization, LanguagesAndKeysIgnoreCase) {
    EXPECT_EQ(Add("en", "greeting", 1), 0);
    // Same language and key in other case: reported as a duplicate (1), and the lookup below still
    // finds the first head, 1.
    EXPECT_EQ(Add("EN", "GREETING", 2), 1);
    EXPECT_EQ(Add("de", "greeting", 3), 0);
    EXPECT_EQ(languages_.Count(), 2);
    EXPECT_EQ(Head(languages_.LookupInLanguage(Key("En"), Key("Greeting"))), 1);
    EXPECT_EQ(Head(languages_.LookupInLanguage(Key("de"), Key("greeting"))), 3);
    EXPECT_EQ(Head(languages_.LookupInLanguage(Key("fr"), Key("greeting"))), -99);
    // The lookup in "fr" found nothing but still added that language, which raises the count from
    // 2 to 3.
    EXPECT_EQ(languages_.Count(), 3);  // an unknown language is added, empty
}

// Current language "DE" and default "en". "a" is found in de (3), "b" is missing in de and falls
// back to en (2), and "c" is in neither (-99). Switching the current language to en then finds
// en's "a" (1).
TEST_F(Localization, LookupFallsBackToTheDefaultLanguage) {
    Add("en", "a", 1);
    Add("en", "b", 2);
    Add("de", "a", 3);
    application_.SetLanguage("DE", -1);
    application_.SetDefaultLanguage("en", -1);
    EXPECT_EQ(Head(languages_.Lookup(Key("a"))), 3);
    EXPECT_EQ(Head(languages_.Lookup(Key("b"))), 2);
    EXPECT_EQ(Head(languages_.Lookup(Key("c"))), -99);
    application_.SetLanguage("en", -1);
    EXPECT_EQ(Head(languages_.Lookup(Key("a"))), 1);
}

// Written sections by their tags, in order, as text ("LX" indexes with their number).
std::string SectionTags(const TaggedFile& writer) {
    // Index sections carry "LX" in the low 16 bits of the tag and the language number in the high
    // 16 bits, so "LX" plus number names them. A zero tag is shown as "0". Any other tag is shown
    // as its four bytes from the lowest up.
    std::string tags;
    for (uint32_t i = 0; i < writer.DirectoryEntries(); ++i) {
        uint32_t tag = writer.Directory()[i].tag;
        if (!tags.empty()) tags += ' ';
        if ((tag & 0xFFFF) == TaggedFile::Tag("LX\0\0")) {
            tags += "LX" + std::to_string(tag >> 16);
        } else if (tag == 0) {
            tags += "0";
        } else {
            for (int b = 0; b < 4; ++b) tags += static_cast<char>(tag >> (8 * b));
        }
    }
    return tags;
}

// Expected sections by file version. With no language only "locl" is written. Up to 0x10007 a
// single index section with tag 0 follows, even for two languages. From 0x10008 on, each language
// gets its own LX section, numbered from 0 in the order the languages were added.
TEST_F(Localization, IndexSectionsFollowTheFileVersion) {
    struct Case {
        uint32_t version;
        int languages;
        const char* tags;
    } cases[] = {
        {0x10001, 0, "locl"},   {0x10001, 1, "locl 0"},       {0x10001, 2, "locl 0"},
        {0x10007, 2, "locl 0"}, {0x10008, 2, "locl LX0 LX1"}, {0x1000C, 1, "locl LX0"},
    };
    for (const Case& c : cases) {
        MemoryFileManager files;
        Dictionary dictionary;
        LocalizedLanguages languages(&application_, &dictionary, nullptr, 12, 8);
        const char* names[] = {"en", "de"};
        // Explicit lengths: 2 for the language name and 1 for "k", with chain head 0.
        for (int i = 0; i < c.languages; ++i) languages.AddLocalized(names[i], 2, "k", 1, 0);
        TaggedFile writer(&files);
        ASSERT_TRUE(writer.Create("out.zkc", nullptr, c.version));
        ASSERT_TRUE(languages.Write(writer, c.version));
        ASSERT_TRUE(writer.Finish());
        EXPECT_EQ(SectionTags(writer), c.tags) << std::hex << c.version;
    }
}

// Languages are numbered in the order added, so en is 0 and de is 1. After Read each language's
// index stays null until a lookup in that language needs it.
TEST_F(Localization, ReadBackLoadsIndexesOnFirstUse) {
    Add("en", "a", 0);
    Add("de", "a", 1);
    Add("de", "b", 2);
    LocalizedDictionary pieces;
    MemoryFileManager files;
    {
        TaggedFile writer(&files);
        ASSERT_TRUE(writer.Create("out.zkc", nullptr, 0x1000C));
        ASSERT_TRUE(languages_.Write(writer, 0x1000C));
        ASSERT_TRUE(writer.Finish());
    }
    TaggedFile reader(&files);
    ASSERT_TRUE(reader.Open("out.zkc", FileManager::kOpenRead));
    LocalizedLanguages loaded(&application_, &dictionary_, &reader, 12, 8);
    ASSERT_TRUE(loaded.Read()) << loaded.Error().Text();
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.LanguageAt(1)->index, nullptr);
    // The case variants "DE" and "B" still match, and this first lookup in de is what loads its
    // index, as the next check shows.
    EXPECT_EQ(Head(loaded.LookupInLanguage(Key("DE"), Key("B"))), 2);
    EXPECT_NE(loaded.LanguageAt(1)->index, nullptr);
    EXPECT_EQ(Head(loaded.LookupInLanguage(Key("en"), Key("a"))), 0);

    // A set built from the loaded one answers the same lookup as the original would, here de's "a"
    // with head 1.
    LocalizedLanguages copy(&application_, &dictionary_, loaded);
    EXPECT_EQ(Head(copy.LookupInLanguage(Key("de"), Key("a"))), 1);
}

// Each case is one crafted locd section. Judging by the bytes, the section is a count followed by
// entries of kind, index and next, with 0xFFFFFFFF as an empty next. The list holds one entry
// beforehand, and Count stays 1 after every refusal, so a failed Read leaves the earlier content
// in place.
TEST(LocalizedDictionary, ReaderRefusals) {
    struct Case {
        const char* what;
        Bytes section;
        const char* message;
    } cases[] = {
        {"entries", ByteWriter().U32(0x0AAAAAAB), "loc_dictionary_header.entries out of range"},
        {"kind", ByteWriter().U32(1).U32(2).U32(0).U32(0xFFFFFFFF),
         "Invalid localized dictionary entry type"},
        {"next to itself", ByteWriter().U32(1).U32(1).U32(0).U32(0),
         "loc_dictionary_entry.next out of range"},
        {"text", ByteWriter().U32(1).U32(1).U32(5).U32(0xFFFFFFFF),
         "loc_dictionary_entry.index out of range"},
        {"short", ByteWriter().U32(2).U32(1).U32(0).U32(0xFFFFFFFF), "Unexpected end of file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileManager files;
        TaggedFile reader(&files);
        ASSERT_TRUE(OpenBytes(files, reader, CompiledFile({{"locd", c.section}})));
        Dictionary dictionary;
        // The dictionary holds a single text, so an entry index of 5 lies beyond it.
        dictionary.Add("x", -1);
        LocalizedDictionary pieces;
        pieces.Add(1, 0, -1);
        EXPECT_FALSE(pieces.Read(reader, &dictionary));
        EXPECT_STREQ(pieces.Error().Text(), c.message);
        EXPECT_EQ(pieces.Count(), 1);
    }
}

// Add(kind, index, next) returns the new entry's position. Two entries still fit in the first
// 128-entry capacity.
TEST(LocalizedDictionary, RoundTrip) {
    MemoryFileManager files;
    LocalizedDictionary pieces;
    EXPECT_EQ(pieces.Add(1, 4, -1), 0);
    EXPECT_EQ(pieces.Add(0, 5, 0), 1);
    EXPECT_EQ(pieces.Capacity(), 128);
    {
        TaggedFile writer(&files);
        ASSERT_TRUE(writer.Create("out.zkc", nullptr, 0));
        ASSERT_TRUE(pieces.Write(writer));
        ASSERT_TRUE(writer.Finish());
    }
    TaggedFile reader(&files);
    ASSERT_TRUE(reader.Open("out.zkc", FileManager::kOpenRead));
    LocalizedDictionary copy;
    ASSERT_TRUE(copy.Read(reader));
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.EntryAt(1)->kind, 0);
    EXPECT_EQ(copy.EntryAt(1)->index, 5);
    EXPECT_EQ(copy.EntryAt(1)->next, 0);
    // EntryAt gives null outside 0 to Count-1, on both sides.
    EXPECT_EQ(copy.EntryAt(2), nullptr);
    EXPECT_EQ(copy.EntryAt(-1), nullptr);
}

TEST(LocalizedIndex, ReaderRefusals) {
    // Index section header as these cases build it: a 16-bit bucket count, an 8-bit bucket bit
    // width, a 32-bit entry count and a 32-bit zero. Buckets and entries follow.
    auto header = [](uint32_t buckets, uint32_t bits, uint32_t count) {
        return ByteWriter().U16(buckets).U8(bits).U32(count).U32(0);
    };
    struct Case {
        const char* what;
        Bytes section;
        const char* message;
    } cases[] = {
        {"bits", header(0, 33, 0), "localized_index_header.bucket_bits out of range"},
        {"bucket size", header(0, 30, 0), "read_bucket_size out of range"},
        {"count", header(0, 12, 0x0AAAAAAB), "localized_index_header.index_count out of range"},
        {"buckets", header(0x8000, 12, 0), "localized_index_header.bucket_entries out of range"},
        {"bucket -1", ByteWriter().Raw(header(1, 12, 1)).U16(0xFFFF).U32(0),
         "localized_index_bucket.index out of range"},
        {"key", ByteWriter().Raw(header(0, 12, 1)).U32(9).U32(0xFFFFFFFF).U32(0),
         "localized_index_entry.key out of range"},
        {"next", ByteWriter().Raw(header(0, 12, 1)).U32(0).U32(1).U32(0),
         "localized_index_entry.next out of range"},
        {"first", ByteWriter().Raw(header(1, 12, 1)).U16(4).U32(1).U32(0).U32(0xFFFFFFFF).U32(0),
         "localized_index_entry.next out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileManager files;
        TaggedFile reader(&files);
        // The tag "LX\0\0" is what LanguageTag(0) asks for, so each failure comes from the
        // section's content and not from a tag mismatch.
        ASSERT_TRUE(OpenBytes(files, reader, CompiledFile({{"LX\0\0", c.section}})));
        Dictionary dictionary;
        // One dictionary text means only key 0 is valid, so key 9 is out of range.
        dictionary.Add("k", -1);
        LocalizedIndex index(&dictionary, 0, 12, 128);
        EXPECT_FALSE(index.Read(reader, LocalizedLanguages::LanguageTag(0)));
        EXPECT_STREQ(index.Error().Text(), c.message);
    }
}

TEST(LocalizedIndex, OlderFilesShareTheFirstIndex) {
    // The bucket is the case-blind Jenkins hash of "k" cut to 12 bits, the bucket bit width
    // written in the header. The one entry holds key 0, next 0xFFFFFFFF and chain head 7.
    uint32_t bucket = JenkinsHashNoCase("k", 1, 0) & 0xFFF;
    Bytes section =
        ByteWriter().U16(1).U8(12).U32(1).U32(0).U16(bucket).U32(0).U32(0).U32(0xFFFFFFFF).U32(7);
    for (uint32_t version : {0x10007u, 0x10008u}) {
        MemoryFileManager files;
        TaggedFile reader(&files);
        // The section carries tag 0, the single index that versions before 0x10008 write.
        ASSERT_TRUE(OpenBytes(files, reader, CompiledFile({{"\0\0\0\0", section}}, version)));
        Dictionary dictionary;
        int32_t key = dictionary.Add("k", -1);
        LocalizedIndex index(&dictionary, 1, 12, 128);
        bool read = index.Read(reader, LocalizedLanguages::LanguageTag(1));
        // Language 1 may read the shared tag-0 index only from files older than 0x10008. From that
        // version on it expects its own LX section and the read fails.
        EXPECT_EQ(read, version < 0x10008) << std::hex << version;
        if (read) {
            ASSERT_NE(index.Find(key), nullptr);
            EXPECT_EQ(index.Find(key)->chain_head, 7);
        }
    }
}

}  // namespace
