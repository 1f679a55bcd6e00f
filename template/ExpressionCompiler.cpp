// The operator side of the expression compiler: the operator table, finding operators in the
// text, and the precedence walk that orders operands and operators.
#include "template/ExpressionCompiler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "assembler/Opcode.h"
#include "core/String.h"
#include "values/Dictionary.h"
#include "values/Segment.h"

namespace {

// Codes of the rows that write no opcode of their own.
constexpr int32_t kGroupCode = 32;
// The increment and decrement codes, like the group code, have no opcode in OpcodeOf; CompileRange
// fails whenever either of these two is the operator it is about to emit.
constexpr int32_t kIncrementCode = 33;
constexpr int32_t kDecrementCode = 34;

// Each row gives the operator's text, its length, its precedence (a higher number binds tighter),
// its code and whether it is infix. A row that is not infix needs no left operand: any text before
// it is compiled as an operand of its own.
constexpr ExpressionCompiler::OperatorRow kOperators[] = {
    {"+", 1, 3, 0, true},
    {"-", 1, 3, 1, true},
    {"$", 1, 3, 2, true},
    {"BITAND", 6, 3, 3, true},
    {"BITOR", 5, 3, 4, true},
    {"BITXOR", 6, 3, 5, true},
    {"BITOC", 5, 3, 6, false},
    {"BITSL", 5, 3, 7, true},
    {"BITSR", 5, 3, 8, true},
    {"/", 1, 4, 9, true},
    {"*", 1, 4, 10, true},
    {"MOD", 3, 4, 28, true},
    {"AND", 3, 1, 11, true},
    {"OR", 2, 1, 12, true},
    {"IN", 2, 2, 13, true},
    {"CIN", 3, 2, 14, true},
    {"EIN", 3, 2, 15, true},
    {"ECIN", 4, 2, 16, true},
    {"EQ", 2, 2, 17, true},
    {"NE", 2, 2, 18, true},
    {"GE", 2, 2, 19, true},
    {"LE", 2, 2, 20, true},
    {"LT", 2, 2, 21, true},
    {"GT", 2, 2, 22, true},
    {"ROUNDS", 6, 5, 25, true},
    {"ROUNDF", 6, 5, 26, true},
    {"CRYPT", 5, 5, 27, true},
    {"POW", 3, 5, 30, true},
    {"NOT", 3, 6, 23, false},
    {"(", 1, 7, kGroupCode, false},
    {"ISNULL", 6, 6, 31, false},
    {"++", 2, 8, kIncrementCode, false},
    {"--", 2, 8, kDecrementCode, false},
    {"", 0, 0, 35, true},
};

// The opcode each operator code writes (0: none).
uint16_t OpcodeOf(int32_t code) {
    // Codes missing from the switch, such as the group and increment codes, give 0, which
    // EmitOperator takes as nothing to write.
    switch (code) {
        case 0:
            return kOpAdd;
        case 1:
            return kOpSub;
        case 2:
            return kOpCat;
        case 3:
            return kOpBitand;
        case 4:
            return kOpBitor;
        case 5:
            return kOpBitxor;
        case 6:
            return kOpBitoc;
        case 7:
            return kOpBitsl;
        case 8:
            return kOpBitsr;
        case 9:
            return kOpDiv;
        case 10:
            return kOpMul;
        case 11:
            return kOpAnd;
        case 12:
            return kOpOr;
        case 13:
            return kOpIn;
        case 14:
            return kOpCin;
        case 15:
            return kOpEin;
        case 16:
            return kOpEcin;
        case 17:
            return kOpEq;
        case 18:
            return kOpNe;
        case 19:
            return kOpGe;
        case 20:
            return kOpLe;
        case 21:
            return kOpLt;
        case 22:
            return kOpGt;
        case 23:
            return kOpNot;
        case 25:
            return kOpRounds;
        case 26:
            return kOpRoundf;
        case 27:
            return kOpCrypt;
        case 28:
            return kOpMod;
        case 30:
            return kOpPow;
        case 31:
            return kOpIsnull;
        default:
            return 0;
    }
}

// Only these four characters count as blanks in the scans below.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// Marks a bracket_close_ slot that no scan has settled yet; -1 is kept for a bracket found to have
// no match, so the two values must differ.
constexpr int32_t kUnknown = -2;

}  // namespace

// The default alias is added to the dictionary when the compiler is built, and only its index is
// kept; code is written into the segment from `position` on.
ExpressionCompiler::ExpressionCompiler(Dictionary* dictionary, FunctionManager* functions,
                                       FunctionManager* builtins, const char* text, int32_t length,
                                       const char* defaultAlias, Segment* code, int32_t position)
    : dictionary_(dictionary),
      functions_(functions),
      builtins_(builtins),
      code_(code),
      position_(position),
      text_(text),
      length_(length),
      default_alias_(defaultAlias),
      default_alias_index_(dictionary->Add(defaultAlias, -1)) {}

const ExpressionCompiler::OperatorRow* ExpressionCompiler::LookupOperator(const char* text,
                                                                          int32_t length) {
    // Every operator is 1 to 6 characters long, so any other length is turned away before the
    // table is searched.
    if (length < 1 || length > 6) return nullptr;
    // A five-letter ROUND, in any case, is taken as the ROUNDS row.
    if (length == 5 && CompareNoCase(text, "ROUND", 5) == 0) return LookupOperator("ROUNDS", 6);
    // The case is ignored, but the length must match exactly, so "and" finds AND while "ANDY"
    // finds nothing.
    for (const OperatorRow& row : kOperators) {
        if (row.length == length && CompareNoCase(row.text, text, length) == 0) return &row;
    }
    return nullptr;
}

bool ExpressionCompiler::Compile() {
    RangeResult result;
    // The whole text is compiled as one range: there is no pending operator, and a bound of -1
    // means the range never stops early.
    return CompileRange(nullptr, 0, 0, 0, -1, true, length_, &result);
}

bool ExpressionCompiler::Fail(const String& message) {
    // Only the latest message is kept; returning false lets a caller write `return Fail(...)`.
    error_ = message;
    return false;
}

bool ExpressionCompiler::TooDeep() {
    // Fails once depth_, held by the NestingLevel in CompileRange, exceeds kMaxNesting + 1.
    if (depth_ <= kMaxNesting + 1) return false;
    Fail(String("Too many nested levels in Expression"));
    return true;
}

int32_t ExpressionCompiler::QuoteClose(int32_t open) {
    // Kind 0 is the double quote and kind 1 the single quote. On first use for a kind, every
    // unescaped quote of that kind is listed in ascending order, except one at position 0. A
    // binary search then gives the first listed quote after `open`, or -1. Example: in "x" 'y' the
    // list is {2}, so QuoteClose(0) is 2.
    int kind = text_[open] == '"' ? 0 : 1;
    std::vector<int32_t>& closing = closing_quotes_[kind];
    if (!quotes_listed_[kind]) {
        quotes_listed_[kind] = true;
        char quote = text_[open];
        const char* end = text_ + length_;
        for (const char* p = text_; p < end; p++) {
            // memchr jumps to the next quote, and the loop's p++ then steps past it.
            p = static_cast<const char*>(std::memchr(p, quote, static_cast<size_t>(end - p)));
            if (p == nullptr) break;
            if (p > text_ && p[-1] != '\\') closing.push_back(static_cast<int32_t>(p - text_));
        }
    }
    auto next = std::upper_bound(closing.begin(), closing.end(), open);
    return next != closing.end() ? *next : -1;
}

// One scan from `open` settles the brackets of the same kind nested in it as well.
int32_t ExpressionCompiler::BracketClose(int32_t open) {
    // The cache holds one slot per text position and is filled with kUnknown on the first call.
    if (bracket_close_.empty()) bracket_close_.assign(static_cast<std::size_t>(length_), kUnknown);
    if (bracket_close_[open] != kUnknown) return bracket_close_[open];
    char open_char = text_[open];
    char close_char = open_char == '(' ? ')' : ']';
    open_brackets_.clear();
    for (int32_t p = open; p < length_; p++) {
        char c = text_[p];
        // A quoted string is skipped whole, so brackets inside it do not count. If the quote never
        // closes, the scan stops and each bracket still open gets -1.
        if (c == '"' || c == '\'') {
            p = QuoteClose(p);
            if (p < 0) break;
        } else if (c == open_char) {
            open_brackets_.push_back(p);
        } else if (c == close_char) {
            // Each close settles the innermost open bracket, so nested brackets are cached by the
            // same scan. Example: for "(a(b))" from 0, slot 2 gets 4 and slot 0 gets 5, and the
            // scan ends there.
            bracket_close_[open_brackets_.back()] = p;
            open_brackets_.pop_back();
            if (open_brackets_.empty()) break;
        }
    }
    for (int32_t unmatched : open_brackets_) bracket_close_[unmatched] = -1;
    return bracket_close_[open];
}

bool ExpressionCompiler::MatchQuote(int32_t open, int32_t end, int32_t* close) {
    // The cached close is used when it lies before `end`. Otherwise [open + 1, end) is searched
    // for an unescaped quote of the same kind, and the quote message is set when there is none.
    int32_t known = QuoteClose(open);
    if (known >= 0 && known < end) {
        *close = known;
        return true;
    }
    char quote = text_[open];
    for (int32_t p = open + 1; p < end; p++) {
        if (text_[p] == quote && text_[p - 1] != '\\') {
            *close = p;
            return true;
        }
    }
    return Fail(String("Mismatched Quotes found in Expression"));
}

bool ExpressionCompiler::MatchBracket(int32_t open, int32_t end, char openChar, char closeChar,
                                      int32_t* close) {
    // A cached close at or beyond `end` counts as no match within this range.
    int32_t known = BracketClose(open);
    if (known >= 0 && known < end) {
        *close = known;
        return true;
    }
    // Not closed before `end`: the scan below finds the reason.
    int depth = 0;
    // The count starts at `open`, which holds openChar. A quote that cannot be closed stops the
    // loop, and the parentheses message then replaces the quote message.
    for (int32_t p = open; p < end; p++) {
        char c = text_[p];
        if (c == '"' || c == '\'') {
            if (!MatchQuote(p, end, &p)) break;
        } else if (c == openChar) {
            depth++;
        } else if (c == closeChar && --depth == 0) {
            *close = p;
            return true;
        }
    }
    return Fail(String("Mismatched Parentheses found in Expression"));
}

// The next operator from `from` on, skipping operand text: numbers' signs, words that are no
// operators, calls and index brackets, and quoted strings.
bool ExpressionCompiler::FindOperator(int32_t end, int32_t from, Found* found) {
    int32_t p = from;
    while (p < end && IsBlank(text_[p])) p++;
    int32_t first = p;
    *found = {nullptr, p, p};
    if (first >= end) return true;
    while (p < end) {
        char c = text_[p];
        // A doubled sign is "++" or "--". A single sign counts as a number's sign, and is skipped,
        // only when it is the first non-blank character and is followed by a digit or '.'.
        // Example: in "-5 - x" the first '-' is skipped and the second is the operator. A sign
        // that is the last character is passed over.
        if ((c == '+' || c == '-') && p + 1 < end) {
            char d = text_[p + 1];
            if (d == c) {
                *found = {LookupOperator(text_ + p, 2), p, p + 2};
                return true;
            }
            if (!(p == first && (d == '.' || IsDigit(d)))) {
                *found = {LookupOperator(text_ + p, 1), p, p + 1};
                return true;
            }
        } else if (c == '$' || c == '(' || c == '*' || c == '/' || c == '|' || c == '^') {
            // Only '$', '(', '*' and '/' have rows here; '|' and '^' find none and are passed over
            // as operand text.
            if (const OperatorRow* row = LookupOperator(text_ + p, 1)) {
                *found = {row, p, p + 1};
                return true;
            }
        } else if (IsLetter(c)) {
            int32_t word_end = p;
            while (word_end < end && IsWordChar(text_[word_end])) word_end++;
            const OperatorRow* row = LookupOperator(text_ + p, word_end - p);
            char next = word_end < end ? text_[word_end] : '\0';
            if (row != nullptr) {
                *found = {row, p, word_end};
                return true;
            }
            // A word that is not an operator and is followed at once by '(' or '[' is a call or an
            // index. The scan jumps to the matching bracket, and a mismatch fails the search.
            if (next == '(' && word_end < end) {
                if (!MatchBracket(word_end, end, '(', ')', &p)) return false;
            } else if (next == '[' && word_end < end) {
                if (!MatchBracket(word_end, end, '[', ']', &p)) return false;
            } else {
                // This is one less than word_end because the p++ below steps onto the character
                // after the word.
                p = word_end - 1;
            }
        } else if (c == '"' || c == '\'') {
            // A quoted string is skipped to its closing quote, so operators inside it are not
            // seen.
            if (!MatchQuote(p, end, &p)) return false;
        }
        p++;
        while (p < end && IsBlank(text_[p])) p++;
    }
    *found = {nullptr, end, end};
    return true;
}

// Compiles the text up to `end`, starting with the pending operator (whose left operand starts
// at leftStart and which itself starts at operatorStart) or, without one, from `resume`. Stops
// early, leaving the operator for the caller, at an operator that binds no tighter than
// minimumPrecedence.
bool ExpressionCompiler::CompileRange(const OperatorRow* pending, int32_t resume, int32_t leftStart,
                                      int32_t operatorStart, int32_t minimumPrecedence,
                                      bool expectOperand, int32_t end, RangeResult* result) {
    // The level is taken before the depth check, so every range counts toward the limit, including
    // one compiled for a group.
    NestingLevel level(&depth_);
    if (TooDeep()) return false;
    const OperatorRow* cur = nullptr;
    const OperatorRow* next = nullptr;
    // i is the scan position, g the start of the left operand, e the start of the current
    // operator, h the start of its right operand and m the start of the next operator.
    int32_t i = resume;
    int32_t g = leftStart;
    int32_t e = operatorStart;
    int32_t h = 0;
    int32_t m = 0;
    // need_right is cleared when a group or an inner range has already compiled the right operand,
    // and it is set again after each pass.
    bool need_right = true;
    bool first_pass = true;
    result->stop_precedence = -1;
    for (;;) {
        bool carry_next = false;
        bool stop = false;
        // 1. The current operator.
        if (pending == nullptr) {
            int32_t from = first_pass ? resume : i;
            Found found;
            if (!FindOperator(end, from, &found)) return false;
            cur = found.row;
            e = found.start;
            i = found.after;
            g = from;
        } else {
            cur = pending;
            // A carried operator keeps g, e and i from the pass that found it; only the first pass
            // takes them from the arguments.
            if (first_pass) {
                g = leftStart;
                e = operatorStart;
                i = resume;
            }
        }
        // 2. Its left operand.
        if (cur == nullptr || !cur->infix) {
            // When there is no infix operator, any text before it, or all the remaining text if no
            // operator is left, is compiled as an operand.
            if (g < e && !CompileOperand(g, e)) return false;
        } else if (expectOperand) {
            if (g >= e) return Fail(String("Argument expected in Expression"));
            if (!CompileOperand(g, e)) return false;
        } else {
            // The left operand here is the value that the previous pass computed, so nothing is
            // compiled for it.
            expectOperand = true;  // the value already computed is the left operand
        }
        // 3. A group as the current operator: its value, then the operator after it.
        if (cur != nullptr && cur->code == kGroupCode) {
            // The group's contents are compiled, and the operator after its ")" becomes the
            // current one, with the group's value as its left operand.
            int32_t after = 0;
            if (!CompileGroup(i, end, &after)) return false;
            expectOperand = false;
            g = after;
            Found found;
            if (!FindOperator(end, after, &found)) return false;
            cur = found.row;
            e = found.start;
            i = found.after;
        }
        if (cur != nullptr) {
            // 4. "++" and "--" after an operand take no right operand (they fail below).
            if (cur->code == kIncrementCode || cur->code == kDecrementCode) {
                int32_t p = g;
                while (p < e && IsBlank(text_[p])) p++;
                // This holds only when non-blank text comes before the operator, that is, for a
                // postfix use.
                if (p < e) need_right = false;
            }
            // 5. The operator that follows.
            h = i;
            Found found;
            // Example "a+b*c": cur is "+" at 1 with i at 2, and the search from h = 2 finds "*" at
            // m = 3.
            if (!FindOperator(end, h, &found)) return false;
            next = found.row;
            m = found.start;
            i = found.after;
            // 6. A group as the next operator is the current operator's right operand.
            if (next != nullptr && next->code == kGroupCode) {
                // Example "a*(b+c)": the group is the right operand of "*", so h moves past its
                // ")" and the next operator is searched for from there.
                int32_t after = 0;
                if (!CompileGroup(i, end, &after)) return false;
                h = after;
                need_right = false;
                if (!FindOperator(end, h, &found)) return false;
                next = found.row;
                m = found.start;
                i = found.after;
            }
            // 7. Precedence.
            if (next != nullptr) {
                // Here the next operator binds no tighter. After an infix operator, equal
                // precedence counts too, which makes "a-b-c" left-associative; after a prefix
                // operator, only a strictly weaker operator counts.
                if (next->precedence <= cur->precedence &&
                    (cur->infix || next->precedence < cur->precedence)) {
                    // Within this range's bound, the current operator is emitted and the next one
                    // is carried to the following pass. Otherwise the range stops with i back at
                    // the next operator, and the caller takes it up. Example: in "a+b*c-d" the
                    // inner range for "*", bounded by 3, stops at "-".
                    if (minimumPrecedence == -1 || minimumPrecedence < next->precedence) {
                        carry_next = true;
                    } else {
                        stop = true;
                        result->stop_precedence = next->precedence;
                        i = m;
                    }
                } else {
                    RangeResult inner;
                    // The next operator binds tighter, so it and its right side form the current
                    // operator's right operand. An inner range bounded by the current precedence
                    // compiles them first; for "a+b*c" it emits b, c and the multiply before the
                    // add.
                    if (!CompileRange(next, i, h, m, cur->precedence, true, end, &inner)) {
                        return false;
                    }
                    i = inner.end;
                    result->stop_precedence = inner.stop_precedence;
                    // If the inner range stopped at an operator that binds no tighter than this
                    // range's bound, this range stops too, so the stop passes up to a range that
                    // can take that operator.
                    if (inner.stop_precedence != -1 && minimumPrecedence != -1 &&
                        inner.stop_precedence <= minimumPrecedence) {
                        stop = true;
                    }
                    need_right = false;
                }
            }
            // 8. The right operand.
            if (!need_right) {
                need_right = true;
            } else if (cur->infix) {
                while (h < m && IsBlank(text_[h])) h++;
                if (h >= m) return Fail(String("Argument expected in Expression"));
                if (!CompileOperand(h, m)) return false;
            } else {
                if (h >= m) return Fail(String("Argument expected in Expression"));
                if (!CompileOperand(h, m)) return false;
            }
            // 9. The operator itself.
            if (cur->code == kIncrementCode || cur->code == kDecrementCode) {
                return Fail(String("Invalid operator found in expression"));
            }
            // Each operator is written after its operands, so the code comes out in postfix order.
            EmitOperator(cur);
        }
        // 10. On to the next pass.
        if (stop || i >= end) break;
        // A carried operator takes the value just computed as its left operand, which
        // expectOperand = false signals to step 2.
        pending = carry_next ? next : nullptr;
        next = nullptr;
        first_pass = false;
        expectOperand = false;
    }
    result->end = i;
    return true;
}

bool ExpressionCompiler::CompileBracketed(int32_t start, int32_t end) {
    int32_t p = start;
    while (p < end && IsBlank(text_[p])) p++;
    // A range holding only blanks fails. Otherwise its text is compiled whole as a fresh range
    // with no bound.
    if (p >= end) return Fail(String("Argument expected in Expression"));
    RangeResult inner;
    return CompileRange(nullptr, start, start, start, -1, true, end, &inner);
}

// The group that starts after a "(": compiled up to its matching ")"; *after is the position
// after that ")".
bool ExpressionCompiler::CompileGroup(int32_t start, int32_t end, int32_t* after) {
    // start - 1 is the "(" that CompileRange found; its cached close is used when it lies before
    // `end`.
    int32_t known = BracketClose(start - 1);
    if (known >= 0 && known < end) {
        if (!CompileBracketed(start, known)) return false;
        *after = known + 1;
        return true;
    }
    // Not closed before `end`: the scan below finds the reason.
    int depth = 1;
    for (int32_t p = start; p < end; p++) {
        char c = text_[p];
        if (c == '"' || c == '\'') {
            if (!MatchQuote(p, end, &p)) return false;
        } else if (c == '(') {
            depth++;
        } else if (c == ')' && --depth == 0) {
            if (!CompileBracketed(start, p)) return false;
            *after = p + 1;
            return true;
        }
    }
    return Fail(String("Mismatched Parentheses in Expression"));
}

void ExpressionCompiler::EmitOperator(const OperatorRow* row) {
    uint16_t opcode = OpcodeOf(row->code);
    // Codes without an opcode write nothing and are not counted in operator_count_.
    if (opcode == 0) return;
    EmitOpcode(opcode);
    operator_count_++;
}

void ExpressionCompiler::EmitOpcode(uint16_t opcode) {
    // position_ takes the position that WriteInt16 returns, so each write continues from the
    // previous one.
    position_ = code_->WriteInt16(position_, static_cast<int16_t>(opcode));
}

void ExpressionCompiler::EmitInt32(int32_t value) {
    position_ = code_->WriteInt32(position_, value);
}
