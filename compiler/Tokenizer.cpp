#include "compiler/Tokenizer.h"

#include "core/File.h"
#include "core/FileManager.h"
#include "core/TextSearch.h"

namespace {

constexpr int kReadMode = 1;
// Delimiter searches switch from the naive scan to Boyer-Moore above this.
constexpr int kNaiveSearchLimit = 300;

bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

const char kEmptyText[] = "";

}  // namespace

Tokenizer::Tokenizer(FileManager* file_manager) : file_manager_(file_manager) {}

Tokenizer::Tokenizer(const char* text, int length, int expression)
    : text_(text), length_(length), expression_mode_(expression ? 1 : 0) {}

Tokenizer::~Tokenizer() { delete file_; }

bool Tokenizer::Load(const char* path) {
  bool is_directory = false;
  if (!file_manager_->IsDirectory(path, is_directory)) {
    error_ = file_manager_->Error().Text();
    return false;
  }
  if (is_directory) {
    error_ = "Is a directory";
    return false;
  }
  File* file = file_manager_->Open(path, kReadMode);
  if (file == nullptr) {
    error_ = file_manager_->Error().Text();
    return false;
  }
  delete file_;
  file_ = file;
  file_name_ = path;
  long long length = file->Length();
  if (length < 0) {
    error_ = file->Error().Text();
    return false;
  }
  // Positions are 32-bit: a larger source cannot be scanned.
  if (length > 0x7FFFFFFF) {
    error_ = "File too large";
    return false;
  }
  length_ = static_cast<int>(length);
  position_ = 0;
  released_ = 0;
  if (length_ == 0) {
    text_ = kEmptyText;
  } else {
    text_ = static_cast<const char*>(file->Map(0, length_));
    if (text_ == nullptr) error_ = file->Error().Text();
  }
  return text_ != nullptr;
}

bool Tokenizer::Park() {
  if (file_ == nullptr) return true;
  file_->Unmap();
  text_ = nullptr;
  file_->Park();
  return true;
}

bool Tokenizer::Reopen() {
  if (file_ == nullptr) return text_ != nullptr;
  String error;
  if (!file_->Reopen(error)) {
    error_ = error.Text();
    return false;
  }
  long long length = file_->Length();
  if (length < 0 || length > 0x7FFFFFFF) {
    error_ = length < 0 ? file_->Error().Text() : "File too large";
    return false;
  }
  length_ = static_cast<int>(length);
  if (position_ > length_) position_ = length_;
  released_ = 0;  // a new view: none of it is in memory yet
  if (length_ == 0) {
    text_ = kEmptyText;
  } else {
    text_ = static_cast<const char*>(file_->Map(0, length_));
    if (text_ == nullptr) error_ = file_->Error().Text();
  }
  return text_ != nullptr;
}

void Tokenizer::ReleaseText() {
  const int end = position_ - kKeptBehind;
  if (file_ == nullptr || text_ == nullptr || end <= released_) return;
  file_->ReleaseMapped(released_, end - released_);
  released_ = end;
}

// An empty expression text has no closing brace: its opening brace is
// followed by the end of input at once.
int Tokenizer::EndOfText() {
  if (expression_mode_ && !closing_brace_sent_ && length_ > 0) {
    closing_brace_sent_ = 1;
    return kTokenCloseBrace;
  }
  return kTokenEnd;
}

void Tokenizer::CountLines(const char* from, int count) {
  for (int i = 0; i < count; i++) {
    if (from[i] == '\n') line_++;
  }
}

int Tokenizer::NextToken(const char** text, int* length) {
  if (peek_text_ != nullptr) {
    *text = peek_text_;
    *length = peek_length_;
    peek_text_ = nullptr;
    return peek_class_;
  }
  return Scan(text, length);
}

int Tokenizer::NextTextRun(const char** text, int* length) {
  if (peek_text_ != nullptr || expression_mode_ || text_ == nullptr || position_ >= length_) {
    return NextToken(text, length);
  }
  const int start = position_;
  const char c = text_[start];
  if (c == '<' || c == '\0') return Scan(text, length);
  ReleaseBehind();
  int end = start + 1;
  while (end < length_ && text_[end] != '<' && text_[end] != '\0') end++;
  *text = text_ + start;
  *length = end - start;
  position_ = end;
  CountLines(*text, *length);
  return kTokenOther;
}

int Tokenizer::PeekToken(const char** text, int* length) {
  if (peek_text_ == nullptr) {
    peek_class_ = Scan(&peek_text_, &peek_length_);
    if (peek_text_ == nullptr) peek_text_ = kEmptyText;
  }
  *text = peek_text_;
  *length = peek_length_;
  return peek_class_;
}

int Tokenizer::Scan(const char** text, int* length) {
  *length = 0;
  *text = kEmptyText;
  if (expression_mode_ && opening_brace_pending_) {
    opening_brace_pending_ = 0;
    return kTokenOpenBrace;
  }
  if (text_ == nullptr || position_ >= length_) return EndOfText();
  ReleaseBehind();

  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text_);
  int start = position_;
  unsigned char c = bytes[position_++];
  *text = text_ + start;
  int token_class = kTokenOther;
  if (c == 0) {
    position_ = start;  // a NUL ends the input where it stands
    return kTokenEnd;
  } else if (IsSpace(c)) {
    if (c == '\n') line_++;
    while (position_ < length_ && IsSpace(bytes[position_])) {
      if (bytes[position_] == '\n') line_++;
      position_++;
    }
    token_class = kTokenSpace;
  } else if (c == '+' || c == '-') {
    if (position_ < length_ && bytes[position_] == c) position_++;
    token_class = kTokenOperator;
  } else if (c == '$' || c == '*' || c == ',' || c == '/' || c == ':' || c == '[' || c == ']') {
    token_class = kTokenOperator;
  } else if (IsDigit(c)) {
    bool hex = c == '0' && length_ - start >= 3 && (bytes[position_] == 'x' || bytes[position_] == 'X') &&
               IsHexDigit(bytes[position_ + 1]);
    if (hex) position_++;
    bool dot = false;
    while (position_ < length_) {
      unsigned char d = bytes[position_];
      if (hex ? IsHexDigit(d) : IsDigit(d)) {
        position_++;
      } else if (d == '.' && !dot) {
        dot = true;
        position_++;
      } else {
        break;
      }
    }
    token_class = kTokenNumber;
  } else if (IsLetter(c) || c == '_') {
    if (expression_words_) {
      while (position_ < length_) {
        unsigned char d = bytes[position_];
        if (IsLetter(d) || IsDigit(d) || d == '_') {
          position_++;
        } else if (d == '\\') {
          position_ += position_ + 1 < length_ ? 2 : 1;
        } else {
          break;
        }
      }
    } else {
      while (position_ < length_) {
        unsigned char d = bytes[position_];
        if (!(IsLetter(d) || IsDigit(d) || d == '_' || d == '-' || d == ':' || d == '\\')) break;
        position_++;
      }
    }
    token_class = kTokenWord;
  } else {
    switch (c) {
      case '>': token_class = kTokenGreater; break;
      case '<': token_class = kTokenLess; break;
      case '!': token_class = kTokenBang; break;
      case '=': token_class = kTokenEquals; break;
      case '"': token_class = kTokenDoubleQuote; break;
      case '\'': token_class = kTokenSingleQuote; break;
      case '{': token_class = kTokenOpenBrace; break;
      case '}': token_class = kTokenCloseBrace; break;
      case '(': token_class = kTokenOpenParen; break;
      case ')': token_class = kTokenCloseParen; break;
      case '.': token_class = kTokenDot; break;
      case '\\': token_class = kTokenBackslash; break;
      default: token_class = kTokenOther; break;
    }
  }
  *length = position_ - start;
  return token_class;
}

int Tokenizer::ScanQuoted(const char** text, int* length, char quote, char escape) {
  *length = 0;
  *text = kEmptyText;
  if (text_ == nullptr || position_ >= length_) return EndOfText();
  int start = position_;
  *text = text_ + start;
  bool found = false;
  while (position_ < length_) {
    char c = text_[position_];
    if (c == escape) {
      position_++;
      if (position_ < length_) {
        if (text_[position_] == '\n') line_++;
        position_++;
      }
      continue;
    }
    position_++;
    if (c == '\n') line_++;
    if (c == quote) {
      found = true;
      break;
    }
  }
  *length = position_ - start;
  return found ? kTokenOther : kTokenUnterminated;
}

int Tokenizer::ScanTo(const char** text, int* length, const char* delimiter, int delimiter_length) {
  *length = 0;
  *text = kEmptyText;
  if (text_ == nullptr || position_ >= length_) return EndOfText();
  int start = position_;
  int remaining = length_ - start;
  int found = remaining <= kNaiveSearchLimit
                  ? SearchTextNoCase(delimiter, delimiter_length, text_ + start, remaining)
                  : SearchTextBoyerMooreNoCase(delimiter, delimiter_length, text_ + start, remaining);
  *text = text_ + start;
  if (found >= 0) {
    *length = found + delimiter_length;
    position_ = start + *length;
    CountLines(*text, *length);
    return kTokenOther;
  }
  if (expression_mode_) {
    expression_mode_ = 0;
    return kTokenCloseBrace;
  }
  *length = remaining;
  position_ = length_;
  CountLines(*text, *length);
  return kTokenUnterminated;
}
