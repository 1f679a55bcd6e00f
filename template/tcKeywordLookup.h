// The keywords of the zkt: template language ("zkt", "if", "foreach", ...) by perfect hash:
// lookup2 of the lower-cased word (initial value 256) picks a bucket by its top six bits, the
// bucket's displacement byte XOR the low five bits picks one of 55 slots, and the slot's row is
// the answer when its keyword equals the word without regard to case. The tables are generated
// by tools/gen_keyword_table.py for exactly these keywords.
#pragma once

#include <cstdint>

class tcKeywordLookup {
   public:
    struct KeywordRow {
        int32_t token;
        int32_t length;
        const char* text;  // lower case
    };
    static constexpr int kSlots = 55;

    // The row of the keyword equal to the text (length -1: NUL-terminated), or null.
    const KeywordRow* Lookup(const char* text, int32_t length) const;

   private:
    static const KeywordRow kRows[kSlots];
    static const unsigned char kDisplacement[64];
};
