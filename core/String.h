// String: the counted byte string used for names, paths, messages and generated text.
// A String owns one block from array new (or none: the null string), knows its length, so it
// may hold NUL bytes, and keeps a NUL after the last byte. Blocks grow by exact need rounded
// up to a multiple of 24 bytes. Blocks cross between strings and other code only through
// Adopt (the string takes over a block) and Detach (the string gives its block away).
#pragma once

class String {
   public:
    // Block size for k text bytes: k + 1 rounded up to a multiple of 24.
    static int RoundedCapacity(int bytes_with_nul);

    String();  // null: no block, capacity 0, length 0
    // Copies text; length -1 means up to the first NUL. A null text gives an empty string.
    String(const char* text, int length = -1);
    // A copy of a null string is an empty string with a 24-byte block.
    String(const String& other);
    // Adopt(block, length, capacity).
    String(char* block, int length, int capacity);
    ~String();

    // Replaces the content with a copy of text (length -1: measured). A null text or length 0
    // empties the string, keeping any block. Returns the text pointer.
    const char* Assign(const char* text, int length = -1);
    // Takes over a block from array new. When length < capacity the block is kept as is and
    // terminated at block[length]; otherwise it is copied into a new block and deleted.
    void Adopt(char* block, int length, int capacity);
    void SetChar(char c);
    // Assigns the other's text; from a null string nothing changes.
    String& operator=(const String& other);
    String& operator=(int value);     // "%d"
    String& operator=(double value);  // "%f" without trailing zeros and point
    // Hands the block (possibly null) to the caller; the string becomes null.
    char* Detach(int* length, int* capacity);
    void Reset();

    // The text, or a static empty text for a null string.
    const char* Text() const;
    int Length() const { return length_; }
    int Capacity() const { return capacity_; }
    bool IsNull() const { return text_ == nullptr; }

    void Append(const char* text, int length = -1);
    void Append(char c);
    void Prepend(const char* text, int length = -1);
    void Prepend(char c);  // a NUL prepends nothing
    String& operator+=(const String& other);
    String& operator+=(const char* text);  // null is ignored
    String& operator+=(char c);
    String& operator+=(int value);

    // Substrings. Out-of-range positions give an empty string.
    String Substring(int start, int end) const;
    String Left(int n) const;  // n < 0 gives a null string
    String From(int start) const;
    String After(int pos) const;
    String AfterFirst(const char* separator, int start = 0) const;
    String BeforeFirst(const char* separator) const;
    String FromFirst(const char* separator, int start = 0) const;
    String ToLowerCopy() const;
    String ToUpperCopy() const;
    String PadLeft(int width, char c) const;
    String PadRight(int width, char c) const;
    // Base64 front ends; defined with the base64 codec.
    String Base64Encoded() const;
    String Base64Decoded() const;

    // Queries.
    // First position at or after start of the NUL-terminated text (byte-exact), else -1.
    int Find(const char* text, int start = 0) const;
    int Contains(const char* text, int start = 0) const;
    int ContainsChar(char c, int start = 0) const;
    int HasCharAt(char c, int pos) const;
    int Count(const char* text) const;  // overlapping occurrences count
    // 1 when the bytes from start to the end equal text without regard to case.
    int TailEqualsNoCase(const char* text, int start) const;

    // In-place edits.
    void ReplaceAll(const char* find, const char* replacement);
    // Splits at every separator into items[0 .. maxItems); returns the number of items stored,
    // not counting a trailing empty piece.
    int Split(String* items, int maxItems, const char* separator) const;
    void CollapseWhitespace();
    void Trim();
    void TrimLeft();
    void TrimRight();
    void ToLower();
    void ToUpper();
    // Puts a backslash before every single quote that does not already follow one.
    void SetQuoteEscaped();
    // Shorten the length without rewriting the bytes: the text is terminated at the new
    // length only by the next operation that writes.
    void Truncate(int n);
    void Chop(int n);

   private:
    // Makes room for `needed` text bytes plus the NUL, keeping the content.
    void Reserve(int needed);

    char* text_ = nullptr;
    int capacity_ = 0;
    int length_ = 0;
};

String operator+(const String& left, const String& right);
String operator+(const String& left, const char* right);
String operator+(const char* left, const String& right);
String operator+(const String& left, char right);
String operator+(char left, const String& right);
String operator+(const String& left, int right);
String operator+(const String& left, double right);

// Compare n bytes without regard to ASCII case, bytes taken as signed values: -1, 0 or 1.
// CompareNoCase folds to lower case, CompareNoCaseUpper to upper case; they differ for the
// bytes between 'Z' and 'a'.
int CompareNoCase(const char* a, const char* b, int n);
int CompareNoCaseUpper(const char* a, const char* b, int n);
// True when the `length` bytes of `text` spell the NUL-terminated `word` without regard to
// ASCII case; `text` may be null when `length` is 0.
bool EqualsNoCase(const char* text, int length, const char* word);

// ASCII case folding; other bytes stay as they are, whatever the locale.
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// A copy of a NUL-terminated text in a new block (array new); the caller deletes it.
char* DuplicateText(const char* text);
