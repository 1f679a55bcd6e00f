// The tag scanner and base class of every compiler back end. It drives one
// source file (or, in expression mode, one expression text) through a
// 13-state scanner that separates literal text from tags, cuts tags into
// attribute names and values, passes raw blocks and HTML declarations through
// whole and keeps the stack of suspended files while an included file is read.
// What it finds it passes on as calls of its virtual events.
//
// Event results: 0 go on; 1 an error was counted (the scanner calls
// `RestoreOutput` and goes on); 2 stop scanning the file.
#pragma once

#include <string>
#include <vector>

#include "compiler/KeywordTables.h"
#include "compiler/TagLookup.h"

class CompilerApplication;
class ExpressionParser;
class OpcodeQueue;
class Tokenizer;

class Parser {
   public:
    // Scanner modes: a source file, or one expression text held in memory.
    static constexpr int kSourceMode = 0;
    static constexpr int kExpressionMode = 1;

    // Output-level bits of literal text.
    static constexpr int kHtmlOutput = 1;
    static constexpr int kTextOutput = 2;
    static constexpr int kCompressWhitespace = 4;

    Parser(Tokenizer* tokenizer, CompilerApplication* application, int mode);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Installs a tokenizer; the caller deletes the one returned.
    virtual Tokenizer* SetTokenizer(Tokenizer* tokenizer);
    virtual int& ExpressionWordsFlag();
    virtual ~Parser();
    virtual int CurrentLine();
    virtual const std::string& LastMessage();
    virtual CompilerApplication* Application();
    // The diagnostic entry of the whole compiler: prints the include chain and
    // the diagnostic; 1 when it was counted as an error.
    virtual int Report(int code, const std::string& message, int line = -1,
                       const char* file = nullptr);

    virtual int ResetExpression() = 0;
    virtual int BeginExpression() = 0;
    virtual int EndExpression() = 0;
    virtual int RestoreOutput() = 0;
    virtual int OpenTag(int tag_id, int closing, int required, int optional, const char* name) = 0;
    virtual int AttributeName(const char* text, int length) = 0;
    virtual int AttributeValueText(const char* text, int length) = 0;
    virtual int CompleteTag(int self_closing) = 0;
    virtual int WriteHTML(const char* text, int length) = 0;
    virtual int WriteText(const char* text, int length) = 0;

    // Events of the expression compiler.
    virtual int PushVariable(const char* name, int name_length, int scope, const char* alias,
                             int alias_length, const char* whole, int whole_length) = 0;
    virtual int PushOperator(int id, int precedence, int arity, int operand_class, int flags) = 0;
    virtual int OpenParenthesis() = 0;
    virtual int BeginFunctionCall(const char* name, int length, int inline_call) = 0;
    virtual int CloseParenthesis() = 0;
    virtual int PushString(const char* text, int length) = 0;
    virtual int PushInteger(const char* text, int length) = 0;
    virtual int PushFloat(const char* text, int length) = 0;
    virtual int PushMemberName(const char* text, int length) = 0;

    // The current tokenizer's quoted scan with '\' as escape.
    virtual int ScanQuoted(const char** text, int* length, char quote);
    virtual int BeginFile() = 0;
    virtual int EndOfInput(int had_errors) = 0;
    virtual int EndTag(const KeywordRow* row, const char* text, int length);
    virtual void SetOutputLevel(int level);
    virtual void SetLiteralBrace(int flag);

    // Compiler services the expression scanner uses.
    virtual OpcodeQueue* Opcodes() = 0;
    virtual int InternVariable(const char* name, int length, int scope) = 0;
    virtual std::string SourceDigest() = 0;
    virtual void WriteVariableOpcode(int pop, int id, int scope, int alias_id, int reference) = 0;
    virtual void DropOperand() = 0;

    virtual int Comment(const char* text, int length);
    virtual int Assembly(const char* text, int length) = 0;

    // Scans the current tokenizer to its end; 1 when errors were counted.
    int Parse();

    // Suspends the current file behind `included` (taking it over), which is
    // read from the end of the current tag on; the scanner returns to the
    // current file at the end of the included one.
    void PushInclude(Tokenizer* included);
    const std::vector<Tokenizer*>& IncludeStack() const { return include_stack_; }
    Tokenizer* CurrentTokenizer() const { return tokenizer_; }
    int Mode() const { return mode_; }
    int OutputLevel() const { return output_level_; }
    int ErrorCount() const { return error_count_; }

   protected:
    ExpressionParser* expression_parser_ = nullptr;
    Tokenizer* tokenizer_ = nullptr;
    TagLookup tag_lookup_;
    int mode_;
    CompilerApplication* application_;
    int error_count_ = 0;

   private:
    int Step(int token_class, const char* text, int length);
    int StateText(int token_class, const char* text, int length);
    int StateTagStart(int token_class, const char* text, int length);
    int StateDeclaration(int token_class, const char* text, int length);
    int StateInTag(int token_class, const char* text, int length);
    int StateAfterName(int token_class, const char* text, int length);
    int StateAfterEquals(int token_class, const char* text, int length);
    int StateValueStart(int token_class, const char* text, int length);
    int StateExpressionClose(int token_class, const char* text, int length);
    int StateExpression(int token_class, const char* text, int length);
    int StateClosingTag(int token_class, const char* text, int length);
    int StateTagEnd(int token_class, const char* text, int length);
    int StateUnquoted(int token_class, const char* text, int length);

    int EndOfFile();
    int RawBlock(int tag_id, const char* name_end);
    int QuotedValue(char quote, const char* start, int length_so_far);
    int MisspellingCheck(const char* word, int length);
    int FlushText(int keep_back);
    int CheckDropped(const char* text, int length, const char* message);
    int FinishExpression();
    void SwitchToInclude();
    void StartPending(const char* text, int length);
    void Append(const char* text, int length);
    void StartOrAppend(const char* text, int length);
    bool LanguageTag() const { return tag_row_ != nullptr && !in_foreign_tag_; }

    int state_ = 0;
    std::string last_message_;
    int literal_brace_ = 0;
    const char* pending_ = nullptr;
    int pending_length_ = 0;
    int in_foreign_tag_ = 0;
    int output_level_ = kHtmlOutput | kTextOutput;
    const char* unquoted_ = nullptr;
    int unquoted_length_ = 0;
    std::vector<Tokenizer*> include_stack_;
    Tokenizer* pending_include_ = nullptr;
    const KeywordRow* tag_row_ = nullptr;
    int tag_id_ = -1;
    std::string collapse_buffer_;
};
