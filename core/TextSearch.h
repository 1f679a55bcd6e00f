// Substring searches over counted byte buffers: naive, Boyer-Moore (bad-character rule only)
// and Rabin-Karp, forward and backward, exact or without regard to ASCII case. Each takes
// (pattern, pattern length, text, text length) and returns the offset of the first occurrence
// (forward) or the start of the last one (backward), or -1. Neither buffer needs a NUL, and
// nothing outside the given bytes is read. An empty pattern, or one longer than the text,
// gives -1. Callers take the naive case-insensitive search for spans of up to
// kNaiveSearchSpan bytes and the Boyer-Moore one above.
#pragma once

constexpr int kNaiveSearchSpan = 300;

int SearchText(const char* pattern, int m, const char* text, int n);
int SearchTextReverse(const char* pattern, int m, const char* text, int n);
int SearchTextNoCase(const char* pattern, int m, const char* text, int n);
int SearchTextReverseNoCase(const char* pattern, int m, const char* text, int n);
int SearchTextBoyerMoore(const char* pattern, int m, const char* text, int n);
int SearchTextBoyerMooreReverse(const char* pattern, int m, const char* text, int n);
int SearchTextBoyerMooreNoCase(const char* pattern, int m, const char* text, int n);
int SearchTextBoyerMooreReverseNoCase(const char* pattern, int m, const char* text, int n);
int SearchTextRabinKarp(const char* pattern, int m, const char* text, int n);
int SearchTextRabinKarpNoCase(const char* pattern, int m, const char* text, int n);
