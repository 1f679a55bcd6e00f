// The string pool of a compiled file. Every text a compiled program refers to
// (string constants, variable, function and parameter names, localized texts)
// is added here and referred to by its entry index. Texts are byte strings
// with explicit lengths, stored without terminators in data blocks and shared:
// a new text that already occurs in the current block reuses those bytes, and
// Compact moves every entry into one block, sharing bytes across the whole
// pool. Write and Read move the pool to and from the "dict" section of a
// compiled file.
//
// Ownership: the dictionary owns its blocks. Pointers answered by Get stay
// valid until the next Compact or Read.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/String.h"
#include "values/DictionaryDataBlock.h"

class TaggedFile;

class Dictionary {
   public:
    // Bit of the flags word: logging is disabled for the program.
    static constexpr uint32_t kDisableLogging = 1;

    Dictionary();
    // A deep copy: the same blocks, entries, count and capacity; flags 0.
    Dictionary(const Dictionary& other);
    Dictionary& operator=(const Dictionary&) = delete;
    virtual ~Dictionary();

    virtual String& Error() { return error_; }
    // Copies the text; a string without a block leaves the error as it was.
    virtual void SetError(const String& error);

    // Adds a new entry (also for a text added before) and returns its index.
    // A length of -1 means the text ends at its first NUL byte.
    int32_t Add(const char* text, int32_t length);
    // Whether Add looks for a new text in the current block before appending
    // it (the default). A pool that is compacted before anybody reads its
    // blocks may skip the search, as compaction shares bytes anyway: the
    // entries' texts and the compacted pool are the same either way.
    void SetSharing(bool share) { share_ = share; }
    // The entry's bytes (not terminated) and length; null and 0 for an index
    // outside 0 .. count - 1.
    const char* Get(int32_t index, int32_t* length) const;
    // Moves every entry into one new block; each text takes the leftmost
    // place where it occurs among the texts placed before it.
    void Compact();

    // Writes the "dict" section. On failure the error holds the container's
    // text and the section is left open.
    bool Write(TaggedFile& file);
    // Loads the "dict" section, replacing the whole content; on failure the
    // dictionary keeps its content and the error says why.
    bool Read(TaggedFile& file);

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    // The data blocks, oldest first.
    List<DictionaryDataBlock>& Blocks() { return blocks_; }

   private:
    struct Row {
        DictionaryDataBlock* block;
        int32_t offset;  // in the block
        int32_t length;
    };

    void Grow();
    void Replace(DictionaryDataBlock* block, Row* rows, int32_t count);

    String error_;
    Row* rows_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    List<DictionaryDataBlock> blocks_;
    DictionaryDataBlock* current_ = nullptr;
    uint32_t flags_ = 0;
    bool share_ = true;
};
