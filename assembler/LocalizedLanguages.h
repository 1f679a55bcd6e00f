// LocalizedLanguages: the languages of a program's localized texts, found by name without
// regard to case, each with its LocalizedIndex of keys. A lookup takes a key from the
// application's current language and falls back to its default language. While a program is
// built every language has its index; a table read from a compiled file loads a language's
// index from that file the first time the language is asked for. The table owns the indexes;
// the application, the dictionary and the file are not owned.
#pragma once

#include <cstdint>
#include <vector>

#include "assembler/HashChains.h"
#include "assembler/LocalizedIndex.h"
#include "core/String.h"

class Dictionary;
class TaggedFile;
class ZirkApplication;

class LocalizedLanguages {
   public:
    static constexpr int32_t kGrowth = 8;

    struct Language {
        int32_t name;           // dictionary index of the language's name
        LocalizedIndex* index;  // null until loaded from the file
    };

    LocalizedLanguages(ZirkApplication* application, Dictionary* dictionary, TaggedFile* file,
                       int32_t bucket_bits, int32_t capacity);
    // A copy with every index; indexes the other has not loaded are read from its file (an
    // index that cannot be read stays empty). The copy has no file.
    LocalizedLanguages(ZirkApplication* application, Dictionary* dictionary,
                       LocalizedLanguages& other);
    LocalizedLanguages(const LocalizedLanguages&) = delete;
    LocalizedLanguages& operator=(const LocalizedLanguages&) = delete;
    virtual ~LocalizedLanguages();
    virtual int32_t Count() const { return static_cast<int32_t>(languages_.size()); }
    virtual const String& Error() const { return error_; }
    virtual void SetError(const String& error) { error_ = error; }

    // The new language's number, or -1 when the name index has no text.
    int32_t AddLanguage(int32_t name);
    // The language (found by its name's text, or added) gets the key; the entry's index in
    // the language's index, or -1.
    int32_t AddEntry(int32_t language_name, int32_t key, int32_t chain_head);
    // Adds the language text, then the key text, to the dictionary, then AddEntry.
    int32_t AddLocalized(const char* language, int32_t language_length, const char* key,
                         int32_t key_length, int32_t chain_head);
    // The language of that name, loading its index on first use; null when there is none or
    // its index cannot be read.
    Language* FindLanguage(const char* text, int32_t length);
    // The key's entry in that language, adding the language (empty) when it is unknown.
    const LocalizedIndex::Entry* LookupInLanguage(int32_t language_name, int32_t key);
    // The key's entry in the current language, else in the default language, else null.
    const LocalizedIndex::Entry* Lookup(int32_t key);
    Language* LanguageAt(int32_t number) {
        return number >= 0 && number < Count() ? &languages_[static_cast<size_t>(number)] : nullptr;
    }

    // Writes "locl", then the language indexes: one per language under 'L','X' and the
    // language number when `version` is 1.8 or later, else only the first language's, under a
    // tag of four zero bytes.
    bool Write(TaggedFile& file, uint32_t version);
    // Replaces the table with the attached file's "locl" section; the languages come back
    // without their indexes.
    bool Read();

    // 'L', 'X', then the language number as a little-endian u16.
    static uint32_t LanguageTag(int32_t number);

   private:
    const char* NameText(int32_t number, int32_t* length) const;
    int32_t FindNumber(const char* text, int32_t length) const;
    int32_t CachedLanguage(const String& name, int32_t changes, int32_t& cached_changes,
                           int32_t& cached);
    void Clear();

    HashChains chains_;
    int32_t capacity_;
    std::vector<Language> languages_;
    ZirkApplication* application_;
    Dictionary* dictionary_;
    TaggedFile* file_;
    int32_t current_ = -1;
    int32_t current_changes_ = 0;
    int32_t default_ = -1;
    int32_t default_changes_ = 0;
    String error_;
};
