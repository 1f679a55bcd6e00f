// Output: the abstract stream every text of the system is written through (a
// console, a file, a string, a network connection). It implements the script
// language's whitespace policies (skip one space after whitespace, compress
// whitespace runs) over the subclass's Write, and a direct path that bypasses
// buffering for diagnostics.
#pragma once

class Output {
   public:
    // Bits of the flags word.
    static constexpr int kSkipSpace = 1;      // drop one whitespace byte after whitespace
    static constexpr int kCompressSpace = 2;  // write each whitespace run as its first byte

    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    virtual ~Output() = default;

    // Writes and flushes at once. Returns Write's result.
    virtual int WriteDirect(const char* data, int length);
    // A response header, for hosts that serve HTTP. A plain stream has none: it
    // deletes (array delete) each buffer whose adopt flag is nonzero and returns 0.
    virtual int OutputHeader(char* name, int name_length, int adopt_name, char* value,
                             int value_length, int adopt_value);
    virtual int OutputHeader(const char* name, const char* value);
    // Writes |length| bytes (-1: up to the NUL). Returns the count written.
    virtual int Write(const char* data, int length) = 0;
    // Write under the whitespace policy of the flags. The policies need an
    // explicit length.
    virtual int WriteText(const char* data, int length);
    // Reserved for an embedding host's streams; 0 in every stream of this system.
    virtual int HostOperation();
    // Hands waiting bytes to their destination; the destination's result or 0.
    virtual int Flush() = 0;
    // 0 for buffered streams, 2 for the null stream.
    virtual int OutputKind() = 0;
    virtual int GetFlags();
    virtual void SetFlags(int flags);
    // Returns |length| whatever was written.
    virtual int WriteSkipSpace(const char* data, int length);
    virtual int WriteCompressed(const char* data, int length);

    // Space, tab, LF, VT, FF and CR; bytes from 0x80 up never are.
    static bool IsWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

   protected:
    int flags_ = 0;
    // Set when the last byte of the last buffered write was whitespace. Starts
    // set, so leading whitespace of the very first text counts as following
    // whitespace.
    int last_was_whitespace_ = 1;
};
