// The attribute (URL form) encoding. Both functions take a counted text (length
// -1: NUL-terminated) and return a new NUL-terminated block (array new) that the
// caller owns, with its length and capacity through the out-parameters.
#pragma once

// Space becomes '+'; '*', '-', '.', digits, '@', letters and '_' are copied;
// every other byte becomes '%' and two uppercase hexadecimal digits.
char* AttributeEncode(const char* text, int length, int* outLength, int* capacity);

// '%' with two hexadecimal digits (either case) becomes the byte, '+' a space;
// anything else, a lone '%' included, is copied. The block has length + 1 bytes.
char* AttributeDecode(const char* text, int length, int* outLength, int* capacity);
