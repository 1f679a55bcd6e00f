// HTML entity encoding of the six bytes '"', '&', '(', ')', '<' and '>', and
// its decoding. Counted texts (length -1: NUL-terminated); results are new
// NUL-terminated blocks (array new) owned by the caller, with length and
// capacity through the out-parameters.
#pragma once

class String;

char* EntityEncode(const char* text, int length, int* outLength, int* capacity);
// The same, adopted by a new String.
String EntityEncode(const String& text);

// Decodes "&lt;", "&gt;", "&amp;", "&quot;" (names in either case), "&#40;" and
// "&#41;"; a known name at the very end decodes without its ';'. Everything
// else, an entity cut short by white space included, is copied unchanged. The
// block has length + 1 bytes.
char* EntityDecode(const char* text, int length, int* outLength, int* capacity);
