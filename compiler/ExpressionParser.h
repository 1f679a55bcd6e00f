// Turns the tokens of one expression into the expression events of the
// compiler: operands (variables, numbers, string literals, member names),
// operators, parentheses, function calls and inline calls of a function in
// another compiled file ("[file].name(arguments)"). It does no precedence
// work; it assembles multi-token operands (scoped names, decimal numbers,
// negative literals), decides whether a '-' starts a number or subtracts, and
// reports malformed expressions.
#pragma once

#include <string>

#include "compiler/KeywordTables.h"
#include "compiler/OperatorLookup.h"

class Parser;
class Tokenizer;

class ExpressionParser {
   public:
    // Operator ids of the operator table that the scanner treats specially.
    static constexpr int kOperatorFmt = 2;
    static constexpr int kOperatorCloseBracket = 3;
    static constexpr int kOperatorDecrement = 10;
    static constexpr int kOperatorSubstr = 23;
    static constexpr int kOperatorIncrement = 29;
    static constexpr int kOperatorMember = 37;

    explicit ExpressionParser(Parser* parser);
    virtual ~ExpressionParser() = default;

    ExpressionParser(const ExpressionParser&) = delete;
    ExpressionParser& operator=(const ExpressionParser&) = delete;

    // Called when an expression starts.
    void Reset();
    void ResetToken();
    // One token of the expression; class 16 marks its end. `scan_state` is the
    // tag scanner's state, which the error path moves on.
    int AddToken(int token_class, const char* text, int length, Tokenizer* tokenizer,
                 int* scan_state);
    // Turns the pending text into an event according to the state.
    int Flush();
    // Reads ".name(arguments)" after the file expression of an inline call.
    int ParseInlineCall(Tokenizer* tokenizer, int counter, int* scan_state);

   private:
    int Word(const char* text, int length);
    int OperatorToken(const char* text, int length, Tokenizer* tokenizer, int* scan_state);
    int Number(const char* text, int length);
    int OpenParenthesis();
    int CloseParenthesis();
    int Dot();
    int Space();
    int Unexpected(const char* text, int length, Tokenizer* tokenizer, int* scan_state);
    int StringLiteral(Tokenizer* tokenizer);
    int PushRow(const OperatorRow* row, int flags);
    int FlushName();
    int FlushNumber();
    int CompileFileExpression(const std::string& text, int* scan_state);

    Parser* parser_;
    OperatorLookup lookup_;
    const OperatorRow* minus_ = nullptr;
    int operand_seen_ = 0;
    int state_ = 0;
    std::string text_;
    int call_depth_ = 0;
    // Nesting of inline calls read by ParseInlineCall, bounded so that a
    // pathological source cannot exhaust the stack.
    int inline_depth_ = 0;
};
