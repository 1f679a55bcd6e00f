/*
 * Manages a keyword's owned text and its optional sub-keyword table. AddSubKeyword merges a
 * duplicate into the existing entry. ReleaseText hands over the text, so the destructor leaves it
 * alone.
 */
#include "builtins/ZKBString/Keyword.h"

#include <cstdint>

#include "hostbinding/HostInterface.h"

Keyword::Keyword(char* text, int length, int weight)
    : text_(text), length_(length), weight_(weight) {}

Keyword::~Keyword() {
    delete sub_keywords_;
    // The text is freed with a null program, as it was allocated, and only if it has not been
    // released.
    if (text_) zkProgram_Free(nullptr, text_);
}

void Keyword::SetLength(int length) {
    length_ = length;
    // length must not exceed the current length, because the block has only length + 1 bytes.
    text_[length] = '\0';
}

void Keyword::AddWeight(int weight) {
    // Weights add up in 32 bits, wrapping as the script's integers do.
    weight_ = static_cast<int>(static_cast<uint32_t>(weight_) + static_cast<uint32_t>(weight));
}

void Keyword::AddSubKeyword(Keyword* sub) {
    // The parent's weight grows before the lookup, so a duplicate sub-keyword is counted in it as
    // well.
    AddWeight(sub->Weight());
    if (sub_keywords_ == nullptr) sub_keywords_ = new KeywordTable();
    Keyword* same = sub_keywords_->Find(sub->Text(), sub->Length());
    if (same) {
        same->AddWeight(sub->Weight());
        delete sub;
        return;
    }
    sub_keywords_->Insert(sub);
}

char* Keyword::ReleaseText() {
    char* text = text_;
    text_ = nullptr;
    return text;
}
