// The stop words of keyword extraction ("the", "and", "of", single digits, ...): a perfect-hash
// table of 43 words found through the case-insensitive lookup2 hash with its own seed and a
// displacement table.
#pragma once

// True when the text is a stop word, compared without regard to case.
bool KeywordExclusionLookup(const char* text, int length);

// The table's words in slot order, for tests: the count, and the word of a slot.
int KeywordExclusionCount();
const char* KeywordExclusionWord(int slot);
