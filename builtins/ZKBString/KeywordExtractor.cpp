/*
 * AddText walks the bytes with a state machine and passes each run of non-space bytes outside tags
 * to AddWord. AddWord cleans the run into a new Keyword, drops stop words and stems the text in
 * place. It then either inserts the keyword into the shared table or merges it into the stem
 * already there, so every Keyword it creates ends up in the table, under a stem, or deleted.
 */
#include "builtins/ZKBString/KeywordExtractor.h"

#include "builtins/ZKBString/KeywordExclusionLookup.h"
#include "builtins/ZKBString/StringBytes.h"

namespace {

// The quote states keep a '>' inside a quoted attribute value, as in <a title='x>y'>, from ending
// the tag.
enum TokenizerState {
    kBetweenWords,
    kInWord,
    kInTag,
    kInSingleQuotes,
    kInDoubleQuotes,
};

}  // namespace

void KeywordExtractor::AddText(const char* text, int length, int weight) {
    TokenizerState state = kBetweenWords;
    int word = 0;
    for (int i = 0; i < length; i++) {
        char c = text[i];
        switch (state) {
            case kBetweenWords:
                if (c == '<') {
                    state = kInTag;
                } else if (!IsWhiteSpace(c)) {
                    word = i;
                    state = kInWord;
                }
                break;
            case kInWord:
                if (c == '<' || IsWhiteSpace(c)) {
                    AddWord(text + word, i - word, weight);
                    state = c == '<' ? kInTag : kBetweenWords;
                }
                break;
            case kInTag:
                if (c == '\'') {
                    state = kInSingleQuotes;
                } else if (c == '"') {
                    state = kInDoubleQuotes;
                } else if (c == '>') {
                    state = kBetweenWords;
                }
                break;
            case kInSingleQuotes:
                if (c == '\'') state = kInTag;
                break;
            case kInDoubleQuotes:
                if (c == '"') state = kInTag;
                break;
        }
    }
    // A word that runs to the end of the text has no terminator, so it is flushed here. Text left
    // inside an unclosed tag yields nothing.
    if (state == kInWord) AddWord(text + word, length - word, weight);
}

Keyword* KeywordExtractor::MakeKeyword(const char* word, int length, int weight) {
    auto* text = static_cast<char*>(zkProgram_Allocate(nullptr, length + 1u));
    if (text == nullptr) return nullptr;
    int kept = 0;
    for (int i = 0; i < length; i++) {
        if (!IsPunctuation(word[i])) text[kept++] = LowerAscii(word[i]);
    }
    // A word made only of punctuation, such as "--", leaves an empty keyword of length 0.
    text[kept] = '\0';
    return new Keyword(text, kept, weight);
}

void KeywordExtractor::AddWord(const char* word, int length, int weight) {
    Keyword* keyword = MakeKeyword(word, length, weight);
    if (keyword == nullptr) return;
    if (KeywordExclusionLookup(keyword->Text(), keyword->Length())) {
        delete keyword;
        return;
    }
    // Stem shortens the text in place and writes a NUL, so only the length needs updating:
    // "hopping" becomes "hop", with length 3.
    keyword->SetLength(stemmer_.Stem(keyword->Text(), keyword->Length()));
    Keyword* existing = table_->Find(keyword->Text(), keyword->Length());
    // With weight 0 only the stem's presence matters: no form is added, and an existing stem is
    // left as it is.
    if (weight == 0) {
        if (existing) {
            delete keyword;
        } else {
            table_->Insert(keyword);
        }
        return;
    }
    // The word as it stood (lower-cased, without punctuation) goes under its stem.
    Keyword* form = MakeKeyword(word, length, weight);
    Keyword* stem = existing ? existing : keyword;
    // When the form cannot be allocated, the stem is still inserted or kept, just without this
    // form.
    if (form) stem->AddSubKeyword(form);
    if (existing) {
        delete keyword;
    } else {
        table_->Insert(keyword);
    }
}
