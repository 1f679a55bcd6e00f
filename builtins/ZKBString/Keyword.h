// Keyword: one keyword of the extraction rows. Its text is a NUL-terminated block of program
// memory (zkProgram_Allocate with a null program) that the keyword owns until ReleaseText hands
// it to a script variable. A stem kept with weights also owns the table of its sub-keywords:
// the unstemmed forms it was found as, each with the sum of its own weights.
//
// KeywordTable: the keyword tables of the library: hashed without regard to case but compared
// exactly (shorter texts first, then the bytes as unsigned values), walked in insertion order,
// owning their keywords.
#pragma once

#include "core/HashTable.h"

class KeywordTable;

class Keyword {
   public:
    // Takes over text: length + 1 bytes of program memory.
    Keyword(char* text, int length, int weight);
    ~Keyword();
    Keyword(const Keyword&) = delete;
    Keyword& operator=(const Keyword&) = delete;

    // Null once the text has been released.
    char* Text() const { return text_; }
    int Length() const { return length_; }
    // Cuts the text at length (stemming only shortens it).
    void SetLength(int length);
    int Weight() const { return weight_; }
    // Adds a sub-keyword and its weight to this keyword, taking sub over: a sub-keyword with
    // the same text gets the weight added instead and sub is deleted.
    void AddSubKeyword(Keyword* sub);
    KeywordTable* SubKeywords() const { return sub_keywords_; }
    // The text block, now the caller's (program memory); the keyword no longer holds a text.
    char* ReleaseText();
    void AddWeight(int weight);

   private:
    char* text_;
    int length_;
    int weight_;
    KeywordTable* sub_keywords_ = nullptr;
};

template <>
struct HashTableKey<Keyword> {
    static const char* Key(const Keyword* keyword, int* length) {
        *length = keyword->Length();
        return keyword->Text();
    }
    static constexpr HashKeyOrder kOrder = HashKeyOrder::kExact;
};

class KeywordTable : public HashTable<Keyword> {
   public:
    // 4096 buckets and room for 512 keywords to start with.
    KeywordTable() : HashTable<Keyword>(1, 1, 12, 512) {}
};
