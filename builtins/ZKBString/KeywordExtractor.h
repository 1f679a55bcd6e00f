// Turns text (typically HTML) into keywords in a KeywordTable: the words outside markup,
// lower-cased, stripped of ASCII punctuation, without stop words and reduced to their stems.
// With weight 0 a stem is kept once; with a weight, a stem gathers weight and keeps the
// unstemmed forms it was found as as sub-keywords.
#pragma once

#include "builtins/ZKBString/Keyword.h"
#include "builtins/ZKBString/PorterStemmer.h"

class KeywordExtractor {
   public:
    explicit KeywordExtractor(KeywordTable* table) : table_(table) {}

    // Adds every word of the text that lies outside tags (quoted attribute values included).
    void AddText(const char* text, int length, int weight);

   private:
    void AddWord(const char* word, int length, int weight);
    // A new keyword from the word: its bytes that are not punctuation, A-Z mapped to a-z.
    // Null when no memory could be had.
    static Keyword* MakeKeyword(const char* word, int length, int weight);

    KeywordTable* table_;
    PorterStemmer stemmer_;
};
