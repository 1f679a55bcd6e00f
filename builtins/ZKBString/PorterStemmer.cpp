#include "builtins/ZKBString/PorterStemmer.h"

#include <cstring>

namespace {

bool VowelLetter(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// The class of a byte given the class of the byte before it: a y is a consonant at the start
// and after a vowel.
bool ConsonantAfter(char c, bool previous_consonant, bool first) {
    if (c == 'y') return first || !previous_consonant;
    return !VowelLetter(c);
}

}  // namespace

// A run of y's alternates: the class of its first y follows from the byte before the run, and
// each further y flips it. Counted without recursion, so a long run cannot exhaust the stack.
bool PorterStemmer::Consonant(int i) const {
    if (b_[i] != 'y') return !VowelLetter(b_[i]);
    int first = i;
    while (first > 0 && b_[first - 1] == 'y') first--;
    bool first_consonant = first == 0 || VowelLetter(b_[first - 1]);
    return (i - first) % 2 == 0 ? first_consonant : !first_consonant;
}

// The stem has the form [C](VC){m}[V]: m counts the vowels followed by a consonant.
int PorterStemmer::Measure() const {
    int m = 0;
    bool previous = true;
    for (int i = 0; i <= j_; i++) {
        bool consonant = ConsonantAfter(b_[i], previous, i == 0);
        if (i > 0 && consonant && !previous) m++;
        previous = consonant;
    }
    return m;
}

bool PorterStemmer::VowelInStem() const {
    bool previous = true;
    for (int i = 0; i <= j_; i++) {
        previous = ConsonantAfter(b_[i], previous, i == 0);
        if (!previous) return true;
    }
    return false;
}

bool PorterStemmer::DoubleConsonant(int i) const {
    return i >= 1 && b_[i] == b_[i - 1] && Consonant(i);
}

bool PorterStemmer::ConsonantVowelConsonant(int i) const {
    if (i < 2 || !Consonant(i) || Consonant(i - 1) || !Consonant(i - 2)) return false;
    char c = b_[i];
    return c != 'w' && c != 'x' && c != 'y';
}

bool PorterStemmer::Ends(const char* suffix) {
    int length = static_cast<int>(std::strlen(suffix));
    if (length > k_ + 1 || b_[k_] != suffix[length - 1]) return false;
    if (std::memcmp(b_ + k_ - length + 1, suffix, static_cast<size_t>(length)) != 0) return false;
    j_ = k_ - length;
    return true;
}

void PorterStemmer::SetTo(const char* text) {
    int length = static_cast<int>(std::strlen(text));
    std::memmove(b_ + j_ + 1, text, static_cast<size_t>(length));
    k_ = j_ + length;
}

void PorterStemmer::Replace(const char* text) {
    if (Measure() > 0) SetTo(text);
}

// Plurals and -ed or -ing: caresses -> caress, ponies -> poni, hopping -> hop.
void PorterStemmer::Step1ab() {
    if (b_[k_] == 's') {
        if (Ends("sses")) {
            k_ -= 2;
        } else if (Ends("ies")) {
            SetTo("i");
        } else if (b_[k_ - 1] != 's') {
            k_--;
        }
    }
    if (Ends("eed")) {
        if (Measure() > 0) k_--;
    } else if ((Ends("ed") || Ends("ing")) && VowelInStem()) {
        k_ = j_;
        if (Ends("at")) {
            SetTo("ate");
        } else if (Ends("bl")) {
            SetTo("ble");
        } else if (Ends("iz")) {
            SetTo("ize");
        } else if (DoubleConsonant(k_)) {
            k_--;
            char c = b_[k_];
            if (c == 'l' || c == 's' || c == 'z') k_++;
        } else if (Measure() == 1 && ConsonantVowelConsonant(k_)) {
            SetTo("e");
        }
    }
}

// A final y becomes i when the stem holds a vowel: happy -> happi.
void PorterStemmer::Step1c() {
    if (Ends("y") && VowelInStem()) b_[k_] = 'i';
}

// Double suffixes to single ones, when the stem's measure is above 0.
void PorterStemmer::Step2() {
    struct Rule {
        const char* suffix;
        const char* replacement;
    };
    static constexpr Rule kRules[] = {
        {"ational", "ate"}, {"tional", "tion"}, {"enci", "ence"},   {"anci", "ance"},
        {"izer", "ize"},    {"bli", "ble"},     {"alli", "al"},     {"entli", "ent"},
        {"eli", "e"},       {"ousli", "ous"},   {"ization", "ize"}, {"ation", "ate"},
        {"ator", "ate"},    {"alism", "al"},    {"iveness", "ive"}, {"fulness", "ful"},
        {"ousness", "ous"}, {"aliti", "al"},    {"iviti", "ive"},   {"biliti", "ble"},
        {"logi", "log"},
    };
    if (k_ < 1) return;
    // Within one group of suffixes sharing their next-to-last letter, the first that ends the
    // word decides, whether or not the measure lets it replace.
    for (const Rule& rule : kRules) {
        size_t length = std::strlen(rule.suffix);
        if (rule.suffix[length - 2] != b_[k_ - 1]) continue;
        if (Ends(rule.suffix)) {
            Replace(rule.replacement);
            return;
        }
    }
}

// -ic-, -full, -ness and the like.
void PorterStemmer::Step3() {
    struct Rule {
        const char* suffix;
        const char* replacement;
    };
    static constexpr Rule kRules[] = {
        {"icate", "ic"}, {"ative", ""}, {"alize", "al"}, {"iciti", "ic"},
        {"ical", "ic"},  {"ful", ""},   {"ness", ""},
    };
    for (const Rule& rule : kRules) {
        size_t length = std::strlen(rule.suffix);
        if (rule.suffix[length - 1] != b_[k_]) continue;
        if (Ends(rule.suffix)) {
            Replace(rule.replacement);
            return;
        }
    }
}

// -ant, -ence and the like, when the stem's measure is above 1.
void PorterStemmer::Step4() {
    static constexpr const char* kSuffixes[] = {
        "al",  "ance", "ence", "er",  "ic",  "able", "ible", "ant", "ement", "ment",
        "ent", "ion",  "ou",   "ism", "ate", "iti",  "ous",  "ive", "ize",
    };
    if (k_ < 1) return;
    bool found = false;
    for (const char* suffix : kSuffixes) {
        size_t length = std::strlen(suffix);
        if (suffix[length - 2] != b_[k_ - 1]) continue;
        if (!Ends(suffix)) continue;
        // -ion goes only after s or t.
        if (std::strcmp(suffix, "ion") == 0 && !(j_ >= 0 && (b_[j_] == 's' || b_[j_] == 't'))) {
            continue;
        }
        found = true;
        break;
    }
    if (found && Measure() > 1) k_ = j_;
}

// A final -e, and -ll to -l, by the stem's measure.
void PorterStemmer::Step5() {
    j_ = k_;
    if (b_[k_] == 'e') {
        int measure = Measure();
        if (measure >= 1 && !ConsonantVowelConsonant(k_ - 1)) k_--;
    }
    if (b_[k_] == 'l' && DoubleConsonant(k_) && Measure() > 1) k_--;
}

int PorterStemmer::Stem(char* word, int length) {
    if (length <= 2) {
        word[length] = '\0';
        return length;
    }
    b_ = word;
    k_ = length - 1;
    j_ = 0;
    Step1ab();
    if (k_ > 0) {
        Step1c();
        Step2();
        Step3();
        Step4();
        Step5();
    }
    word[k_ + 1] = '\0';
    return k_ + 1;
}
