// LocalizedDictionary: every localized text of a program as chains of pieces. A piece is a
// literal text or the name of a variable whose value is put in when the text is shown; both
// are dictionary indexes. Written as the "locd" section and read back from it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"

class Dictionary;
class TaggedFile;

class LocalizedDictionary {
   public:
    static constexpr int32_t kVariable = 0;
    static constexpr int32_t kLiteral = 1;
    static constexpr int32_t kGrowth = 128;

    struct Entry {
        int32_t kind;   // kVariable or kLiteral
        int32_t index;  // dictionary index of the variable's name or of the literal
        int32_t next;   // next piece of the same text, -1 at the end
    };

    LocalizedDictionary() = default;
    LocalizedDictionary(const LocalizedDictionary&) = delete;
    LocalizedDictionary& operator=(const LocalizedDictionary&) = delete;
    virtual ~LocalizedDictionary() = default;
    virtual const String& Error() const { return error_; }
    virtual void SetError(const String& error) { error_ = error; }

    int32_t Add(int32_t kind, int32_t index, int32_t next);
    // The entry, or null outside 0 .. Count() - 1.
    const Entry* EntryAt(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    int32_t Capacity() const { return capacity_; }

    bool Write(TaggedFile& file);
    // Replaces the content with the "locd" section. With a dictionary, every piece must name
    // one of its texts. On failure the content stays as it was.
    bool Read(TaggedFile& file, const Dictionary* dictionary = nullptr);

   private:
    String error_;
    std::vector<Entry> entries_;
    int32_t capacity_ = 0;
};
