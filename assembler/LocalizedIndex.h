// LocalizedIndex: the keys of one language, each with the first piece of its text in the
// LocalizedDictionary. Keys are dictionary indexes matched by their texts without regard to
// case; two entries may share a key, and a search finds the first. Written as one section per
// language and read back from it.
#pragma once

#include <cstdint>
#include <vector>

#include "assembler/HashChains.h"
#include "core/String.h"

class Dictionary;
class TaggedFile;

class LocalizedIndex {
   public:
    static constexpr int32_t kBucketBits = 12;
    static constexpr int32_t kGrowth = 128;

    struct Entry {
        int32_t key;         // dictionary index of the key
        int32_t chain_head;  // first piece of the text, -1 for an empty text
    };

    LocalizedIndex(Dictionary* dictionary, int32_t language_number, int32_t bucket_bits,
                   int32_t capacity);
    LocalizedIndex(Dictionary* dictionary, const LocalizedIndex& other);
    LocalizedIndex(const LocalizedIndex&) = delete;
    LocalizedIndex& operator=(const LocalizedIndex&) = delete;
    virtual ~LocalizedIndex() = default;
    virtual int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    virtual const String& Error() const { return error_; }
    virtual void SetError(const String& error) { error_ = error; }

    // The new entry's index, or -1 when the key index has no text in the dictionary.
    int32_t Add(int32_t key, int32_t chain_head);
    // The first entry whose key has the same text, or null.
    const Entry* Find(int32_t key) const;
    const Entry* EntryAt(int32_t index) const {
        return index >= 0 && index < Count() ? &entries_[static_cast<size_t>(index)] : nullptr;
    }
    int32_t Next(int32_t index) const { return chains_.Next(index); }
    int32_t LanguageNumber() const { return language_number_; }
    int32_t Capacity() const { return capacity_; }

    // Writes the index as a section of its own under the 4-byte tag.
    bool Write(TaggedFile& file, uint32_t tag);
    // Reads the section under the tag; a file older than version 1.8 holds only its first
    // language's index, under a tag of four zero bytes, which is then taken for any language.
    bool Read(TaggedFile& file, uint32_t tag);

   private:
    const char* KeyText(int32_t index, int32_t* length) const;

    int32_t language_number_;
    HashChains chains_;
    int32_t capacity_;
    std::vector<Entry> entries_;
    Dictionary* dictionary_;
    String error_;
};
