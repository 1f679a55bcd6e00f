// Escaping of a counted byte text (length -1: NUL-terminated) for the inside of
// a JavaScript or JSON string literal. With the application's UTF-8 flag set,
// multi-byte sequences become \uXXXX escapes of their code point (a surrogate
// pair above U+FFFF); otherwise every byte outside the plain set becomes \u00XX.
#pragma once

class LinkBuffer;
class ZirkApplication;

// Appends the escaped text to |buffer|, or to a new LinkBuffer (owned by the
// caller) when |buffer| is null. Returns the buffer appended to.
LinkBuffer* JavaScriptStringEncode(ZirkApplication* application, const char* text, int length,
                                   LinkBuffer* buffer);

// The escaped text as a new NUL-terminated block (array new) owned by the
// caller, with its length and capacity through the out-parameters.
char* JavaScriptStringEncode(ZirkApplication* application, const char* text, int length,
                             int* outLength, int* capacity);
