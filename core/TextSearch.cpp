/*
 * Finds a pattern in a counted text buffer by naive comparison, Boyer-Moore with only a
 * bad-character table, or Rabin-Karp hashing. Each algorithm is a template over a byte-folding
 * policy: Exact passes bytes through, and Lower maps only ASCII A-Z to a-z. The public functions
 * at the end only pick an algorithm and a policy, and every search first rejects its arguments
 * through Unsearchable.
 */
#include "core/TextSearch.h"

#include <cstdint>

namespace {

struct Exact {
    static unsigned char Byte(const char* p, int i) { return static_cast<unsigned char>(p[i]); }
};

struct Lower {
    static unsigned char Byte(const char* p, int i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
    }
};

bool Unsearchable(const char* pattern, int m, const char* text, int n) {
    // With m > n ruled out, n - m is never negative, so every loop below starts inside the text.
    return pattern == nullptr || text == nullptr || m <= 0 || m > n;
}

template <class Fold>
int Naive(const char* pattern, int m, const char* text, int n) {
    if (Unsearchable(pattern, m, text, n)) return -1;
    for (int s = 0; s <= n - m; s++) {
        int j = 0;
        while (j < m && Fold::Byte(text, s + j) == Fold::Byte(pattern, j)) j++;
        if (j == m) return s;
    }
    return -1;
}

template <class Fold>
int NaiveReverse(const char* pattern, int m, const char* text, int n) {
    if (Unsearchable(pattern, m, text, n)) return -1;
    // e is the last byte of a candidate window, walking down from the end, so the first full match
    // found is the last occurrence.
    for (int e = n - 1; e >= m - 1; e--) {
        int j = 0;
        while (j < m && Fold::Byte(text, e - j) == Fold::Byte(pattern, m - 1 - j)) j++;
        if (j == m) return e - m + 1;
    }
    return -1;
}

// Bad-character rule: each byte's table entry is its distance from the pattern's end at its
// last occurrence (m when absent).
template <class Fold>
int BoyerMoore(const char* pattern, int m, const char* text, int n) {
    if (Unsearchable(pattern, m, text, n)) return -1;
    int table[256];
    for (int& entry : table) entry = m;
    // Later positions overwrite earlier ones, so for "abcab" (m 5) a gets 1, b 0, c 2 and every
    // other byte 5.
    for (int j = 0; j < m; j++) table[Fold::Byte(pattern, j)] = m - 1 - j;
    int i = m - 1;
    int j = m - 1;
    while (j >= 0) {
        unsigned char c = Fold::Byte(text, i);
        if (c == Fold::Byte(pattern, j)) {
            i--;
            j--;
            continue;
        }
        // Taking at least m - j puts i one byte past where this window's comparison began, so the
        // window always moves right; an absent byte at j = m - 1 moves i by m.
        i += table[c] > m - j ? table[c] : m - j;
        if (i >= n) return -1;
        j = m - 1;
    }
    return i + 1;
}

// The mirror image: entries hold each byte's first position in the pattern.
template <class Fold>
int BoyerMooreReverse(const char* pattern, int m, const char* text, int n) {
    if (Unsearchable(pattern, m, text, n)) return -1;
    int table[256];
    for (int& entry : table) entry = m;
    for (int j = m - 1; j >= 0; j--) table[Fold::Byte(pattern, j)] = j;
    int s = n - m;
    int j = 0;
    while (j < m) {
        unsigned char c = Fold::Byte(text, s + j);
        if (c == Fold::Byte(pattern, j)) {
            j++;
            continue;
        }
        // Aligns the first copy of c in the pattern with text position s + j, moving left by at
        // least one place; an absent byte (m) puts the window wholly before s + j.
        s = s + j - (table[c] > j + 1 ? table[c] : j + 1);
        if (s < 0) return -1;
        j = 0;
    }
    return s;
}

constexpr uint64_t kRabinKarpBase = 32;
constexpr uint64_t kRabinKarpModulus = 33554393;  // 0x1FFFFD9, a prime below 2^25

template <class Fold>
int RabinKarp(const char* pattern, int m, const char* text, int n) {
    if (Unsearchable(pattern, m, text, n)) return -1;
    uint64_t h = 1;
    // h becomes base^(m - 1) mod the modulus, the weight of a window's leading byte; for m 3 it is
    // 1024.
    for (int i = 1; i < m; i++) h = h * kRabinKarpBase % kRabinKarpModulus;
    uint64_t p = 0;
    uint64_t w = 0;
    for (int i = 0; i < m; i++) {
        // For "abc" (bytes 97, 98, 99), p is 97*1024 + 98*32 + 99 = 102563, below the modulus, so
        // no reduction occurs.
        p = (p * kRabinKarpBase + Fold::Byte(pattern, i)) % kRabinKarpModulus;
        w = (w * kRabinKarpBase + Fold::Byte(text, i)) % kRabinKarpModulus;
    }
    for (int s = 0; s <= n - m; s++) {
        if (w == p) {
            int j = 0;
            while (j < m && Fold::Byte(text, s + j) == Fold::Byte(pattern, j)) j++;
            if (j == m) return s;
        }
        // The last window has no following byte, and rolling there would read text[n].
        if (s < n - m) {
            uint64_t leading = Fold::Byte(text, s) * h % kRabinKarpModulus;
            // Adding the modulus first keeps the unsigned difference from wrapping, as both w and
            // leading are below it.
            w = (w + kRabinKarpModulus - leading) % kRabinKarpModulus;
            w = (w * kRabinKarpBase + Fold::Byte(text, s + m)) % kRabinKarpModulus;
        }
    }
    return -1;
}

}  // namespace

int SearchText(const char* pattern, int m, const char* text, int n) {
    return Naive<Exact>(pattern, m, text, n);
}
int SearchTextReverse(const char* pattern, int m, const char* text, int n) {
    return NaiveReverse<Exact>(pattern, m, text, n);
}
int SearchTextNoCase(const char* pattern, int m, const char* text, int n) {
    return Naive<Lower>(pattern, m, text, n);
}
int SearchTextReverseNoCase(const char* pattern, int m, const char* text, int n) {
    return NaiveReverse<Lower>(pattern, m, text, n);
}
int SearchTextBoyerMoore(const char* pattern, int m, const char* text, int n) {
    return BoyerMoore<Exact>(pattern, m, text, n);
}
int SearchTextBoyerMooreReverse(const char* pattern, int m, const char* text, int n) {
    return BoyerMooreReverse<Exact>(pattern, m, text, n);
}
int SearchTextBoyerMooreNoCase(const char* pattern, int m, const char* text, int n) {
    return BoyerMoore<Lower>(pattern, m, text, n);
}
int SearchTextBoyerMooreReverseNoCase(const char* pattern, int m, const char* text, int n) {
    return BoyerMooreReverse<Lower>(pattern, m, text, n);
}
int SearchTextRabinKarp(const char* pattern, int m, const char* text, int n) {
    return RabinKarp<Exact>(pattern, m, text, n);
}
int SearchTextRabinKarpNoCase(const char* pattern, int m, const char* text, int n) {
    return RabinKarp<Lower>(pattern, m, text, n);
}
