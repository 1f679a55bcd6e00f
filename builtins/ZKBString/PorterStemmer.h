// Martin Porter's suffix-stripping algorithm (1980) over one lower-case word at a time, with
// three departures from the published rules: words of one or two bytes stay as they are; step
// 2 maps "bli" to "ble" (in place of "abli" to "able") and "logi" to "log"; step 5 removes a
// final "e" only when m >= 1 and the stem before it does not end consonant-vowel-consonant
// (last consonant other than w, x and y), so "relational" gives "relate" and "probate" stays.
// Consonants are every byte but a, e, i, o and u, and but a y after a consonant.
#pragma once

class PorterStemmer {
   public:
    // Stems the word in place, cuts it at the new end with a NUL and returns its length.
    int Stem(char* word, int length);

   private:
    bool Consonant(int i) const;
    // The number of vowel-consonant sequences in the stem word[0..j].
    int Measure() const;
    bool VowelInStem() const;
    bool DoubleConsonant(int i) const;
    // word[i-2..i] is consonant-vowel-consonant and word[i] is not w, x or y.
    bool ConsonantVowelConsonant(int i) const;
    // The word (up to k) ends with suffix; j is then the end of the stem before it.
    bool Ends(const char* suffix);
    // Replaces word[j+1..k] with text.
    void SetTo(const char* text);
    // SetTo when the stem has a measure above 0.
    void Replace(const char* text);
    void Step1ab();
    void Step1c();
    void Step2();
    void Step3();
    void Step4();
    void Step5();

    char* b_ = nullptr;  // the word
    int k_ = 0;          // its last byte
    int j_ = 0;          // the last byte of the stem in front of a suffix
};
