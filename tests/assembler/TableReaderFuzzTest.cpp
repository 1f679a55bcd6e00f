// The readers of the function, localization and ident sections over every prefix of real
// compiled files and over randomly mutated copies: they must answer true or false, never
// crash or read outside their buffers (run under the address sanitizer).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "assembler/FunctionManager.h"
#include "assembler/IdentList.h"
#include "assembler/LocalizedDictionary.h"
#include "assembler/LocalizedLanguages.h"
#include "core/ConsoleApplication.h"
#include "tests/support/MemoryFile.h"
#include "values/Dictionary.h"
#include "values/TaggedFile.h"

namespace {

char program_name[] = "test";
char* arguments[] = {program_name, nullptr};

class QuietApplication : public ConsoleApplication {
   public:
    QuietApplication() : ConsoleApplication(1, arguments) {}
    int LongOptionTakesArgument(const char*) override { return 0; }
    int ShortOptionTakesArgument(char) override { return 0; }
    int HandleShortOption(char, const char*) override { return 0; }
    int HandleLongOption(const char*, const char*) override { return 0; }
    const char* SystemErrorText() override { return ""; }
};

Bytes Golden(const char* name) {
    std::ifstream in(std::string(ZIRK_TEST_GOLDEN) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads every table the assembler owns; a dictionary that does not load is replaced by a
// few texts so that the tables are still read against something.
void ReadAll(const Bytes& bytes) {
    static QuietApplication application;
    MemoryFileManager files;
    files.SetContents("f.zkc", bytes);
    TaggedFile file(&files);
    if (!file.Open("f.zkc", FileManager::kOpenRead)) return;
    Dictionary dictionary;
    if (!dictionary.Read(file)) {
        for (const char* text : {"a", "b", "en", "k"}) dictionary.Add(text, -1);
    }
    FunctionManager functions(&dictionary, 8);
    if (functions.Read(file)) {
        for (int32_t i = 0; i < functions.Count(); ++i) {
            const String& name = functions.At(i)->Name();
            functions.Find(name.Text(), name.Length());
        }
    }
    LocalizedDictionary pieces;
    pieces.Read(file, &dictionary);
    IdentList idents;
    if (idents.Read(file)) {
        int32_t length = 0;
        while (idents.Next(length) != nullptr) {
        }
    }
    LocalizedLanguages languages(&application, &dictionary, &file, 12, 8);
    if (languages.Read()) {
        for (int32_t n = 0; n < languages.Count(); ++n) {
            int32_t length = 0;
            const char* name = dictionary.Get(languages.LanguageAt(n)->name, &length);
            if (name != nullptr) languages.FindLanguage(name, length);
            for (int32_t key = 0; key < dictionary.Count() && key < 16; ++key) {
                languages.LookupInLanguage(languages.LanguageAt(n)->name, key);
            }
        }
    }
}

uint32_t Get32(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Every section cut short to each of its shorter sizes, and claiming more than there is.
TEST(TableReaderFuzz, EveryShortenedSection) {
    for (const char* name : {"program.zkc", "languages.zkc", "function.zkc"}) {
        Bytes whole = Golden(name);
        ASSERT_GE(whole.size(), 32u) << name;
        uint32_t directory = Get32(whole, 24);
        uint32_t entries = Get32(whole, 28);
        for (uint32_t e = 0; e < entries; ++e) {
            size_t size_at = directory + 12 * e + 8;
            uint32_t size = Get32(whole, size_at);
            for (uint32_t shorter = 0; shorter <= size; ++shorter) {
                Bytes cut = whole;
                Put32(cut, size_at, shorter);
                ReadAll(cut);
            }
            for (uint32_t longer : {size + 1, size + 1000, 0x7FFFFFFFu}) {
                Bytes claimed = whole;
                Put32(claimed, size_at, longer);
                ReadAll(claimed);
            }
        }
    }
}

TEST(TableReaderFuzz, RandomMutations) {
    std::mt19937 random(20240611);
    for (const char* name : {"program.zkc", "languages.zkc", "function.zkc"}) {
        Bytes whole = Golden(name);
        for (int round = 0; round < 3000; ++round) {
            Bytes mutated = whole;
            int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i) {
                // Keep the header and directory mostly intact so the sections get read.
                size_t at = 32 + random() % (mutated.size() - 32);
                mutated[at] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
            }
            ReadAll(mutated);
        }
    }
}

}  // namespace
