// IdentList: the identification texts of a program, one per .ident directive, kept in one
// buffer, each followed by a NUL, in the order added. It is written as the "idnt" section of
// a compiled file (the buffer as it is, with no header) and read back from it.
#pragma once

#include <cstdint>

#include "core/String.h"

class TaggedFile;

class IdentList {
   public:
    IdentList() = default;
    IdentList(const IdentList&) = delete;
    IdentList& operator=(const IdentList&) = delete;
    virtual ~IdentList();
    virtual const String& Error() const { return error_; }
    virtual void SetError(const String& error) { error_ = error; }

    // length -1 means NUL-terminated.
    void Add(const char* text, int32_t length);
    // The next text from the read position and its length, or null after the last.
    const char* Next(int32_t& length);
    bool Write(TaggedFile& file);
    bool Read(TaggedFile& file);

    int32_t Length() const { return length_; }
    int32_t Capacity() const { return capacity_; }

   private:
    static constexpr int32_t kBlockSize = 8192;

    String error_;
    char* buffer_ = nullptr;
    int32_t capacity_ = 0;
    int32_t read_position_ = 0;
    int32_t length_ = 0;
};
