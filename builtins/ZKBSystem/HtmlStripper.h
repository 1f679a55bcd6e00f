// HtmlStripper: removes HTML tags from a text except those whose name is in an allowed list.
// A removed tag goes with its attributes (a ">" inside quotes does not end it); removing a tag
// between two words leaves one blank so that the words stay apart. One object per call.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_set>

#include "hostbinding/HostInterface.h"

class HtmlStripper {
   public:
    // allowed: tag names separated by ",", blanks around them ignored, compared without case.
    HtmlStripper(const char* text, int length, const char* allowed, int allowed_length);
    ~HtmlStripper();
    HtmlStripper(const HtmlStripper&) = delete;
    HtmlStripper& operator=(const HtmlStripper&) = delete;

    // Strips the whole text and hands the result to the variable.
    void Strip(zkVariable result);

   private:
    enum class Kind { kWord, kOpen, kClose, kSingleQuote, kDoubleQuote, kSlash, kOther, kEnd };
    struct Item {
        Kind kind;
        const char* text;
        int length;
    };
    // Tag names compared without regard to ASCII case, so that a lookup costs the same however
    // long the allowed list is.
    struct NoCaseHash {
        size_t operator()(std::string_view name) const;
    };
    struct NoCaseEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };

    Item Read();
    Item Peek();
    bool IsAllowed(const Item& word) const;
    void Output(const char* text, int length);
    // After a removed tag: one blank when it stood between two words.
    void SeparateWords();

    const char* text_;
    int length_;
    int position_ = 0;
    // The allowed names, pointing into the caller's list.
    std::unordered_set<std::string_view, NoCaseHash, NoCaseEqual> allowed_;
    Item pushed_{Kind::kEnd, nullptr, 0};
    bool has_pushed_ = false;
    zkLinkBuffer output_;
    int output_count_ = 0;
    char last_output_ = '\0';
};
