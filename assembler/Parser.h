// Parser: the assembler's reader of assembly text. It cuts the input into tokens and runs the
// statement state machine, handing each statement to a virtual operation that a subclass
// (AssemblerParser) implements. The first error stops the reading: every handler returns 0 to
// go on and nonzero to stop. A file is read piece by piece through a window that holds the
// token being read, so memory does not grow with the input; the input file is not owned.
#pragma once

#include <cstdint>
#include <string>

#include "assembler/OpcodeLookup.h"
#include "core/String.h"

class File;

class Parser {
   public:
    enum TokenKind {
        kTokenIdentifier,
        kTokenLabel,
        kTokenNumber,
        kTokenString,
        kTokenLineEnd,
        kTokenComma,
        kTokenDirective,
        kTokenError,
        kTokenEnd,
    };

    // Reads the input file from its start. When it cannot be read (or is 2 GiB or more),
    // Mapped() is false and MapError() says why; nothing is then parsed. A failure to read
    // later on ends the parse with a nonzero result, Mapped() false and MapError() set.
    explicit Parser(File* input);
    // Reads from text the caller keeps alive for the parser's life.
    Parser(const char* text, int32_t size);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    virtual ~Parser();

    bool Mapped() const { return mapped_; }
    const String& MapError() const { return map_error_; }

    // 0 when the whole input was read without error, else the nonzero result of the first
    // handler or error report that stopped it.
    int Parse();
    // The next token's kind; text and length point into the input, valid until the next call
    // (for a quoted string the decoded bytes go to `buffer` and the text is empty).
    int NextToken(const char*& text, int& length, String& buffer);
    int ParseFunctionQualifier(int& flags, const char* word, int length);
    int ParseCallType(int& type, const char* word, int length);

    int32_t Line() const { return line_; }

    // Reports an assembler error with the current line; returns nonzero.
    virtual int ReportError(int code, const String& message) = 0;
    virtual int DeclareGlobal(const char* identifier, int identifier_length, const char* name,
                              int name_length) = 0;
    virtual int DeclareSystem(const char* identifier, int identifier_length, const char* name,
                              int name_length) = 0;
    virtual int DeclareLocal(const char* identifier, int identifier_length, const char* name,
                             int name_length) = 0;
    virtual int EmitOpcode(int code, int operand_count) = 0;
    virtual int ResolveOperand(const char* text, int length, int operands_to_come, int kind) = 0;
    virtual int BeginFunction(const char* name, int length, int flags) = 0;
    virtual int EndFunction() = 0;
    virtual int DeclareParameter(const char* identifier, int identifier_length, const char* name,
                                 int name_length, int call_type) = 0;
    virtual int DeclareString(const char* identifier, int identifier_length, const char* text,
                              int text_length) = 0;
    virtual int DefineLabel(const char* name, int length) = 0;
    virtual int ParseLocalizedText(const char* text, int length, int& chain_head) = 0;
    virtual int SetVersion(const char* text, int length) = 0;
    virtual int AddIdent(const char* text, int length) = 0;
    virtual int DisableLogging() = 0;
    // The entry index of the new localized text, or -1 on failure.
    virtual int AddLocalized(const char* language, int language_length, const char* key,
                             int key_length, int chain_head) = 0;

   private:
    enum Directive {
        kDirectiveNone,
        kDirectiveLocal,
        kDirectiveIdent,
        kDirectiveGlobal,
        kDirectiveString,
        kDirectiveSystem,
        kDirectiveVersion,
        kDirectiveFunction,
        kDirectiveParameter,
        kDirectiveLocalized,
        kDirectiveEndFunction,
        kDirectiveDisableLogging,
    };
    enum State {
        kStateReady,
        kStateOperand,
        kStateComma,
        kStateIdentifier,
        kStateString,
        kStateCallType,
        kStateQualifiers,
        kStateKey,
        kStateText,
        kStateVersion,
    };

    static constexpr int32_t kWindowSize = 1 << 18;
    // The first window of an input whose size is not known (a pipe).
    static constexpr int32_t kStreamWindowSize = 1 << 16;

    static Directive DirectiveOf(const char* word, int length);
    // Whether the input holds a byte at the position (counted from the input's start),
    // reading more of the file when the window ends before it. Every look at a byte asks
    // this first.
    bool Has(int32_t position) { return position < limit_ || Fill(position); }
    char ByteAt(int32_t position) const { return window_[position - base_]; }
    const char* PointerAt(int32_t position) const { return window_ + (position - base_); }
    bool At(int32_t position, char c) { return Has(position) && ByteAt(position) == c; }
    // Moves the bytes from keep_ on to the start of the window and reads after them until the
    // position is inside or the file ends; false when it is not inside.
    bool Fill(int32_t position);
    int ReadToken(const char*& text, int& length, String& buffer);
    int ReadIdentifier(const char*& text, int& length);
    int ReadNumber(const char*& text, int& length);
    int ReadQuotedString(const char*& text, int& length, String& buffer);
    int ReadAfterMinus(int32_t start, const char*& text, int& length);
    int ReadDirective(const char*& text, int& length);

    int StepReady(int kind, const char* text, int length);
    int StepOperand(int kind, const char* text, int length);
    int StepString(int kind, const char* text, int length);
    int StepQualifiers(int kind, const char* text, int length);

    File* input_ = nullptr;
    bool mapped_ = true;
    String map_error_;
    // The bytes [base_, limit_) of the input are at window_; the bytes from keep_ on (the
    // token being read) stay when the window moves.
    const char* window_ = nullptr;
    char* buffer_ = nullptr;  // the window's storage when reading a file
    int32_t buffer_size_ = 0;
    int32_t base_ = 0;
    int32_t limit_ = 0;
    int32_t keep_ = 0;
    bool at_end_ = true;  // no more bytes to read from the file
    int32_t position_ = 0;
    int32_t line_ = 1;
    String string_buffer_;
    String saved_string_;
    String key_string_;
    String pending_identifier_;
    OpcodeLookup opcode_lookup_;

    std::string decoded_;  // scratch for decoding a quoted string in one pass

    State state_ = kStateReady;
    Directive directive_ = kDirectiveNone;
    const OpcodeInfo* opcode_ = nullptr;
    int operands_expected_ = 0;
    int operand_number_ = 0;
    int qualifier_flags_ = 0;
};
