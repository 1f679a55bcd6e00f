// Base64 (RFC 4648 alphabet, padded, no line breaks) over counted byte texts.
// A length of -1 means NUL-terminated. Neither function writes a terminator.
// String::Base64Encoded and String::Base64Decoded are defined with them.
#pragma once

// Writes 4 * ceil(length / 3) characters to |output| and returns that count.
int Base64Encode(const unsigned char* input, char* output, int length);

// Decodes without rejecting anything: up to two '=' at the very end are
// dropped, every byte outside the alphabet counts as the value 0, and a final
// group of 1 to 3 values gives 1, 1 or 2 bytes. Writes at most
// length * 3 / 4 + 2 bytes to |output| and returns the count.
int Base64Decode(const char* input, unsigned char* output, int length);
