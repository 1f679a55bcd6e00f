// Cuts one source file, or one expression text held in memory, into
// classified tokens for the tag scanner and the expression scanner. A source
// file is mapped whole; tokens point into the mapped text. As the scan moves
// on, the pages of the text well behind it are handed back to the system
// (they come back from the file if read again), so a long source does not
// stay in memory whole.
#pragma once

#include <string>

class File;
class FileManager;

// Token classes returned by the scans.
enum TokenClass {
    kTokenGreater = 0,  // '>'
    kTokenLess = 1,     // '<'
    kTokenBang = 2,     // '!'
    kTokenWord = 3,
    kTokenEquals = 4,  // '='
    kTokenDoubleQuote = 5,
    kTokenSingleQuote = 6,
    kTokenOperator = 7,  // $ * , / : [ ] + - ++ --
    kTokenNumber = 8,
    kTokenOpenBrace = 10,   // '{', or the synthetic opening brace of an expression text
    kTokenCloseBrace = 11,  // '}', or the synthetic closing brace
    kTokenOpenParen = 12,
    kTokenCloseParen = 13,
    kTokenDot = 14,
    kTokenSpace = 15,
    kTokenUnterminated = 16,  // a raw scan met the end of the text first
    kTokenEnd = 17,           // end of input, also a NUL byte
    kTokenBackslash = 18,
    kTokenOther = 19,  // any other byte; also a raw scan that found its end
};

class Tokenizer {
   public:
    // An empty tokenizer for `Load`.
    explicit Tokenizer(FileManager* file_manager);
    // A tokenizer over a memory text (not copied). With `expression` set the
    // token stream is framed by a synthetic opening and closing brace.
    Tokenizer(const char* text, int length, int expression);
    virtual ~Tokenizer();

    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // Maps a whole source file; false with the error text set on failure. A file that shows a
    // size of 0 (a pipe, a FIFO, a file of /proc) is read to its end into memory instead, up to
    // the stream limit. Throws std::bad_alloc where memory runs out, a view that the address
    // space has no room for included.
    bool Load(const char* path);
    // As Load, for a file already open, which the tokenizer takes over.
    bool Adopt(File* file, const char* path);
    // The most bytes read from a file whose size is not known ("File too large" past it):
    // 2 GiB - 1, the most a position holds, unless lowered.
    static void SetStreamLimit(long long bytes) { stream_limit_ = bytes; }

    int NextToken(const char** text, int* length);
    // For text between tags, where every token but '<' and the end goes the
    // same way: the next token when it is '<', the end or a kept token, else
    // the bytes up to the next '<' (or NUL, or the end) as one kTokenOther.
    int NextTextRun(const char** text, int* length);
    // Reads the next token and keeps it, so that `NextToken` returns it again.
    int PeekToken(const char** text, int* length);
    // Raw scan through the closing `quote`; `escape` makes the scan step over
    // itself and the byte after it.
    int ScanQuoted(const char** text, int* length, char quote, char escape);
    // Raw scan through `delimiter`, searched without regard to case.
    int ScanTo(const char** text, int* length, const char* delimiter, int delimiter_length);

    // Moves the scan back to `position`, which must not precede a line end
    // that was already counted.
    void Rewind(int position) {
        position_ = position;
        peek_text_ = nullptr;
    }

    // Release and regain the file while an included file is read.
    bool Park();
    bool Reopen();

    void SetError(const std::string& text) { error_ = text; }
    const std::string& Error() const { return error_; }
    const std::string& FileName() const { return file_name_; }
    int Line() const { return line_; }
    int& ExpressionWords() { return expression_words_; }
    int Position() const { return position_; }
    const char* Text() const { return text_; }
    int Length() const { return length_; }

   private:
    int Scan(const char** text, int* length);
    bool ReadStream();
    // After a failed Map: throws std::bad_alloc where the system lacked the memory for the
    // view, else takes the file's error text.
    void FailToMap();
    bool MapAgain();
    // Hands back the pages of the mapped text well behind the scan, every few megabytes.
    void ReleaseBehind() {
        if (position_ - released_ >= kReleaseStep) ReleaseText();
    }
    void ReleaseText();
    int EndOfText();
    void CountLines(const char* from, int count);

    // The scan keeps this much text behind it in memory, and releases the text
    // before that in steps of this size.
    static constexpr int kKeptBehind = 1 << 20;
    static constexpr int kReleaseStep = 4 << 20;

    FileManager* file_manager_ = nullptr;
    int released_ = 0;  // bytes of the mapped text handed back, from its start
    const char* text_ = nullptr;
    int length_ = 0;
    int position_ = 0;
    int expression_mode_ = 0;
    int opening_brace_pending_ = 1;
    int closing_brace_sent_ = 0;
    File* file_ = nullptr;
    std::string file_name_;
    int expression_words_ = 0;
    std::string error_;
    int line_ = 0;
    // The text read from a file that could not be mapped.
    std::string streamed_;
    static long long stream_limit_;
    // While parked: where the token read ahead starts, else -1.
    int peek_offset_ = -1;
    const char* peek_text_ = nullptr;
    int peek_length_ = 0;
    int peek_class_ = 0;
};
