// ExpressionCompiler: turns the expression held in a template attribute into postfix stack code
// appended to a code segment. It works on the characters: it finds the next operator, compiles
// the operand text in front of it, decides by precedence whether the following operator binds
// tighter, and writes each operator after its operands. Operands are variables (with ":member"
// and "[index]" suffixes, database variables as pushdc), numbers, quoted strings, groups and
// calls; a called function is looked up in the template's function table and then among the
// engine's builtins, which are imported into the table, and its argument count must match.
//
// One object compiles one expression: construct, Compile once, read Error and OperatorCount.
// Every text the code names is added to the dictionary. The first failure stops the
// compilation with its message; code already written stays in the segment.
#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"

class Dictionary;
class FunctionManager;
class Segment;

class ExpressionCompiler {
   public:
    // Groups, calls, indexes and prefix operators nest at most this deep; the compiler recurses
    // once per level, and a deeper text fails with "Too many nested levels in Expression". The
    // limit keeps the whole compilation within a 256 KB thread stack.
    static constexpr int32_t kMaxNesting = 100;

    // An operator: its text, precedence (higher binds tighter), code and whether it takes an
    // operand on each side (infix) or only on its right (prefix).
    struct OperatorRow {
        const char* text;
        int32_t length;
        int32_t precedence;
        int32_t code;
        bool infix;
    };

    // builtins may be null (no builtins known). The default alias is the database alias of
    // database variables that name none.
    ExpressionCompiler(Dictionary* dictionary, FunctionManager* functions,
                       FunctionManager* builtins, const char* text, int32_t length,
                       const char* defaultAlias, Segment* code, int32_t position);
    ExpressionCompiler(const ExpressionCompiler&) = delete;
    ExpressionCompiler& operator=(const ExpressionCompiler&) = delete;

    // Compiles the whole text; false with Error() set on failure. An empty or all-blank text
    // writes nothing.
    bool Compile();
    const String& Error() const { return error_; }
    // The operator opcodes written: 0 for a plain value.
    int32_t OperatorCount() const { return operator_count_; }
    // The position after the last byte written.
    int32_t Position() const { return position_; }

    // The operator of that text (case-insensitive; ROUND is ROUNDS), or null.
    static const OperatorRow* LookupOperator(const char* text, int32_t length);

   private:
    // The result of FindOperator: the operator (null: none), its first and last position and
    // the position after it (for none: where the scan ended).
    struct Found {
        const OperatorRow* row;
        int32_t start;
        int32_t after;
    };
    struct RangeResult {
        int32_t end;
        int32_t stop_precedence;
    };
    // One level of recursion, counted in depth_ for as long as the call lasts.
    class NestingLevel {
       public:
        explicit NestingLevel(int32_t* depth) : depth_(depth) { ++*depth_; }
        ~NestingLevel() { --*depth_; }
        NestingLevel(const NestingLevel&) = delete;
        NestingLevel& operator=(const NestingLevel&) = delete;

       private:
        int32_t* depth_;
    };

    bool FindOperator(int32_t end, int32_t from, Found* found);
    bool CompileRange(const OperatorRow* pending, int32_t resume, int32_t leftStart,
                      int32_t operatorStart, int32_t minimumPrecedence, bool expectOperand,
                      int32_t end, RangeResult* result);
    bool CompileGroup(int32_t start, int32_t end, int32_t* after);
    // The text inside brackets (an index or a group) between start and end, which must hold an
    // operand: an empty one would leave its operator one operand short.
    bool CompileBracketed(int32_t start, int32_t end);
    bool CompileOperand(int32_t start, int32_t end);
    bool CompileNumber(int32_t start, int32_t end, int32_t* after);
    void CompileString(const char* text, int32_t length);
    bool CompileVariable(int32_t start, int32_t end);
    bool CompileCall(const char* name, int32_t nameLength, int32_t close);
    bool ParseDatabaseName(const char* text, int32_t length, const char** alias,
                           int32_t* aliasLength, const char** name, int32_t* nameLength) const;
    bool MatchBracket(int32_t open, int32_t end, char openChar, char closeChar, int32_t* close);
    bool MatchQuote(int32_t open, int32_t end, int32_t* close);
    // The matching close of the bracket or quote at `open` with no bound on the scan, or -1.
    // Every answer is remembered, so nested levels are not scanned again and again.
    int32_t QuoteClose(int32_t open);
    int32_t BracketClose(int32_t open);
    // True, with the error set, when one more level would pass kMaxNesting.
    bool TooDeep();
    void EmitOperator(const OperatorRow* row);
    void EmitOpcode(uint16_t opcode);
    void EmitInt32(int32_t value);
    bool Fail(const String& message);

    Dictionary* dictionary_;
    FunctionManager* functions_;
    FunctionManager* builtins_;
    Segment* code_;
    int32_t position_;
    const char* text_;
    int32_t length_;
    const char* default_alias_;
    int32_t default_alias_index_;
    int32_t operator_count_ = 0;
    // The CompileRange and CompileCall calls under way; the outermost is the expression itself.
    int32_t depth_ = 0;
    // For each quote kind, once asked: the positions, in order, of the quotes of that kind not
    // after a backslash. Only the quotes are kept, so a long text without quotes costs nothing.
    std::vector<int32_t> closing_quotes_[2];
    bool quotes_listed_[2] = {false, false};
    // Per position of a bracket: its match (kUnknown until asked, -1 for none).
    std::vector<int32_t> bracket_close_;
    std::vector<int32_t> open_brackets_;
    String error_;
};
