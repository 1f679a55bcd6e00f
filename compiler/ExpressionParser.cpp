/*
 * Scans an expression token by token with a small state machine. state_ says what kind of operand
 * text_ is collecting, and operand_seen_ says whether the last completed item was an operand,
 * which decides whether a '-' is a sign or an operator. Each token either extends text_ or calls
 * Flush, which hands the pending operand to the Parser before any operator, parenthesis or white
 * space is passed on. Inline calls "[file].name(args)" are read by ParseInlineCall straight from
 * the tokenizer. Nested inline calls in their arguments are compiled first by
 * CompileFileExpression, which saves and restores the scanner state around a second tokenizer.
 */
#include "compiler/ExpressionParser.h"

#include <vector>

#include "compiler/CompilerApplication.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/Parser.h"
#include "compiler/Tokenizer.h"
#include "values/VariableHash.h"

namespace {

// Scanner states.
enum {
    kIdle = 0,
    // A name followed by a dot, such as "l." while "l.x" is being read.
    kScopedName = 1,
    kNumber = 2,
    // A '-' seen where no operand preceded it; the next token decides whether it signs a number or
    // subtracts.
    kMinus = 3,
    kMemberName = 4,
    kName = 5,
    // After a ']' that is followed by '.', when that bracket began an inline call.
    kInlineCall = 6,
    kInlineName = 7,
    // Collecting the text of an inline call's name and arguments; call_depth_ counts its open
    // parentheses.
    kInlineText = 8,
};

// The tag scanner's state in which it expects the next attribute name or the
// end of the tag, and the one in which it has finished.
constexpr int kScanExpectingAttribute = 4;
constexpr int kScanDone = 1;

// The bit tested in both pedantic masks for variables without a scope.
constexpr int kPedanticScope = 1;
constexpr int kLocalScope = 0;
// Inline calls nested deeper than this are refused.
constexpr int kInlineDepthLimit = 64;

// True only when the first length characters equal word and word ends right there. "--" against
// "-" fails at the second character, where word has its terminator.
bool IsText(const char* text, int length, const char* word) {
    int i = 0;
    for (; i < length; i++) {
        if (word[i] == '\0' || word[i] != text[i]) return false;
    }
    return word[i] == '\0';
}

bool IsOperatorToken(int token_class, const char* text, int length, const char* word) {
    return token_class == kTokenOperator && IsText(text, length, word);
}

}  // namespace

// Looked up once so that Space can push a binary minus for a held '-'.
ExpressionParser::ExpressionParser(Parser* parser) : parser_(parser) {
    minus_ = lookup_.Lookup("-", 1);
    if (minus_ == nullptr) {
        parser_->Report(
            113, "Internal error: ExpressionParser failed to identify \"-\" as an operator.");
    }
}

void ExpressionParser::Reset() {
    operand_seen_ = 0;
    ResetToken();
}

void ExpressionParser::ResetToken() {
    text_.clear();
    state_ = kIdle;
}

int ExpressionParser::PushRow(const OperatorRow* row, int flags) {
    return parser_->PushOperator(row->id, row->precedence, row->arity, row->operand_class, flags);
}

int ExpressionParser::AddToken(int token_class, const char* text, int length, Tokenizer* tokenizer,
                               int* scan_state) {
    // Every token class maps to one handler; any class not listed is treated as an unexpected
    // token in the expression.
    switch (token_class) {
        case kTokenWord:
            return Word(text, length);
        case kTokenSingleQuote:
            return StringLiteral(tokenizer);
        case kTokenOperator:
            return OperatorToken(text, length, tokenizer, scan_state);
        case kTokenNumber:
            return Number(text, length);
        case kTokenOpenParen:
            return OpenParenthesis();
        case kTokenCloseParen:
            return CloseParenthesis();
        case kTokenDot:
            return Dot();
        case kTokenSpace:
        case kTokenUnterminated:  // the end of the expression flushes as white space does
            return Space();
        default:
            return Unexpected(text, length, tokenizer, scan_state);
    }
}

int ExpressionParser::Word(const char* text, int length) {
    switch (state_) {
        // A word at the start of an operand is either an operator spelled as a word, found in the
        // operator table, or the start of a name.
        case kIdle: {
            const OperatorRow* row = lookup_.Lookup(text, length);
            if (row == nullptr) {
                text_.append(text, length);
                state_ = kName;
                return 0;
            }
            if (row->id == kOperatorFmt || row->id == kOperatorSubstr) {
                return parser_->Report(
                    177, "Operator \"" + std::string(text, length) + "\" is obsolete");
            }
            int result = PushRow(row, 0);
            // An operator word leaves the next '-' in sign position.
            operand_seen_ = 0;
            return result;
        }
        case kMemberName:
        case kInlineText:
            text_.append(text, length);
            return 0;
        case kInlineName:
            text_.append(text, length);
            state_ = kInlineText;
            return 0;
        // Other states join the word to the pending text and make it a name. "l." followed by "x"
        // gives "l.x" in kName.
        default:
            text_.append(text, length);
            state_ = kName;
            return 0;
    }
}

// A literal in single quotes: the text up to the next quote that no
// backslash escapes, with its escapes untouched. The pending text stays.
int ExpressionParser::StringLiteral(Tokenizer* tokenizer) {
    // The line is taken before scanning, so the report names the line where the quote opened even
    // when the scan runs to the end of the file.
    int line = parser_->CurrentLine();
    const char* span = nullptr;
    int span_length = 0;
    if (tokenizer == nullptr ||
        tokenizer->ScanQuoted(&span, &span_length, '\'', '\\') != kTokenOther) {
        parser_->Report(106, "Found end of file when looking for single quote", line);
        return 2;
    }
    // The span ends with the closing quote, which is left out of the pushed string.
    return parser_->PushString(span, span_length - 1);
}

int ExpressionParser::OperatorToken(const char* text, int length, Tokenizer* tokenizer,
                                    int* scan_state) {
    // A '-' is held back only at the start of an operand. In "a - -1" the first '-' follows the
    // operand a and is pushed at once, and the second is held and then joined with "1" into the
    // integer "-1".
    if (operand_seen_ == 0 && state_ == kIdle && IsText(text, length, "-")) {
        text_.assign(text, length);
        state_ = kMinus;
        return 0;
    }
    // The pending operand goes out before the operator, so in "x+" the x is pushed first.
    int result = Flush();
    if (result != 0) return result;
    // Flag 2 marks an operator that follows no operand; flag 1 is added below for a ']' that opens
    // an inline call.
    int flags = operand_seen_ == 0 ? 2 : 0;
    if (IsText(text, length, "]") && tokenizer != nullptr) {
        const char* next = nullptr;
        int next_length = 0;
        // The next token is only peeked, so the '.' stays for ParseInlineCall to read.
        if (tokenizer->PeekToken(&next, &next_length) == kTokenDot) {
            state_ = kInlineCall;
            flags += 1;
        }
    }
    const OperatorRow* row = lookup_.Lookup(text, length);
    if (row == nullptr) {
        return parser_->Report(113, "Internal error: ExpressionParser failed to identify \"" +
                                        std::string(text, length) + "\" as an operator.");
    }
    result = PushRow(row, flags);
    if (result != 0) {
        // A refused ']' starts no inline call: the '.' after it is an ordinary one.
        ResetToken();
        return result;
    }
    if (state_ == kInlineCall) {
        // The call text is read here, straight from the tokenizer, and its result counts as an
        // operand.
        result = ParseInlineCall(tokenizer, 0, scan_state);
        operand_seen_ = 1;
        state_ = kIdle;
        return result;
    }
    // The word after a member operator is collected as a member name instead of a variable.
    if (row->id == kOperatorMember) state_ = kMemberName;
    // A closing bracket completes an operand, as a closing parenthesis does,
    // so that a '-' or `++` after it is read as following an operand.
    if (row->id == kOperatorCloseBracket) {
        operand_seen_ = 1;
    } else if (row->id != kOperatorIncrement && row->id != kOperatorDecrement) {
        operand_seen_ = 0;
    }
    return 0;
}

int ExpressionParser::Number(const char* text, int length) {
    text_.append(text, length);
    // Digits start a number from idle or after a held '-'. In kName they only extend the name, so
    // "x" and "1" give "x1".
    if (state_ == kIdle || state_ == kMinus) {
        state_ = kNumber;
    } else if (state_ == kNumber) {
        return Flush();  // the text now holds something like "1.2.3"
    }
    return 0;
}

int ExpressionParser::OpenParenthesis() {
    int result = 0;
    switch (state_) {
        case kMemberName:
            // A member name must be a word, so a '(' right after a member operator is an error.
            result = parser_->Report(172, "Expected member name, found '('");
            break;
        case kName:
            // A pending name followed by '(' is a function call, not a variable.
            result = parser_->BeginFunctionCall(text_.data(), static_cast<int>(text_.size()), 0);
            break;
        case kInlineText:
            // Inside an inline call the parenthesis is just text; call_depth_ counts it so that
            // only the matching ')' ends the call.
            text_.push_back('(');
            call_depth_++;
            return 0;
        default:
            // A pending '-' is dropped with the rest of the text.
            result = parser_->OpenParenthesis();
            break;
    }
    // Every case except inline text drops the pending text afterwards.
    ResetToken();
    return result;
}

int ExpressionParser::CloseParenthesis() {
    // For ".f(a(b))" the depth reaches 2 and falls back to 0 only at the last ')', so the whole
    // text reaches BeginFunctionCall once.
    if (state_ == kInlineText) {
        text_.push_back(')');
        call_depth_--;
        if (call_depth_ < 0) return parser_->Report(173, "Found ')' when expecting a '('");
        if (call_depth_ > 0) return 0;
        // Literal-brace mode, which Dot switches on, ends together with the call.
        parser_->SetLiteralBrace(0);
        return Flush();
    }
    int result = Flush();
    if (result == 0) result = parser_->CloseParenthesis();
    // A closing parenthesis completes an operand, so a following '-' subtracts.
    operand_seen_ = 1;
    return result;
}

int ExpressionParser::Dot() {
    int result = 0;
    switch (state_) {
        case kIdle:
            state_ = kNumber;  // a number that starts with its decimal point
            break;
        case kScopedName:
        case kName:
            state_ = kScopedName;
            break;
        case kInlineCall:
            // The '.' after an inline call's ']' begins the call text; literal-brace mode is set
            // and the parenthesis count restarts.
            state_ = kInlineName;
            parser_->SetLiteralBrace(1);
            call_depth_ = 0;
            break;
        case kInlineName:
            result = parser_->Report(173, "Found '.' when expecting a function name");
            break;
        // Other states only append the dot. A held '-' followed by ".5" gives "-.5", which
        // FlushNumber turns into "-0.5".
        default:
            break;
    }
    text_.push_back('.');
    return result;
}

int ExpressionParser::Space() {
    if (state_ == kMinus) {
        // A '-' followed by white space subtracts.
        int result = minus_ != nullptr ? PushRow(minus_, 0) : 1;
        if (result != 0) return result;
        return Flush();
    }
    // White space inside inline call text is dropped rather than copied, and it does not end the
    // call.
    if (state_ == kInlineText) return 0;
    return Flush();
}

int ExpressionParser::Unexpected(const char* text, int length, Tokenizer* tokenizer,
                                 int* scan_state) {
    std::string token(text, length);
    parser_->ResetExpression();
    parser_->RestoreOutput();
    ResetToken();
    parser_->Report(175, "Found unexpected \"" + token + "\" in expression");
    if (parser_->Mode() == Parser::kExpressionMode) {
        // The text is one expression and no tag follows it: the scan ends here,
        // so that this report stays the last one.
        if (scan_state != nullptr) *scan_state = kScanDone;
        return 0;
    }
    // Otherwise the rest of the expression is skipped up to the next close brace, and a double
    // quote must follow it at once; anything else draws a second report.
    if (tokenizer != nullptr) {
        const char* skipped = nullptr;
        int skipped_length = 0;
        int skipped_class;
        do {
            skipped_class = tokenizer->NextToken(&skipped, &skipped_length);
        } while (skipped_class != kTokenCloseBrace && skipped_class != kTokenEnd);
        if (tokenizer->NextToken(&skipped, &skipped_length) != kTokenDoubleQuote) {
            parser_->Report(175, "Found unexpected \"" + token +
                                     "\" in expression on scan for end of expression.");
        }
    }
    // The tag scanner resumes by looking for the next attribute.
    if (scan_state != nullptr) *scan_state = kScanExpectingAttribute;
    return 0;
}

int ExpressionParser::Flush() {
    int result = 0;
    // Each case that pushes an operand also sets operand_seen_. A lone held '-' pushes nothing but
    // still counts as an operand.
    switch (state_) {
        case kScopedName:
        case kName:
            result = FlushName();
            break;
        case kNumber:
            result = FlushNumber();
            break;
        case kMinus:
            operand_seen_ = 1;
            break;
        case kMemberName:
            result = parser_->PushMemberName(text_.data(), static_cast<int>(text_.size()));
            operand_seen_ = 1;
            break;
        case kInlineName:
            result =
                parser_->Report(113, "Internal error: Unparseable external function in expression");
            break;
        case kInlineText:
            // Flag 1 marks the call as inline, the same flag ParseInlineCall passes.
            result = parser_->BeginFunctionCall(text_.data(), static_cast<int>(text_.size()), 1);
            break;
        default:
            break;
    }
    ResetToken();
    return result;
}

int ExpressionParser::FlushName() {
    // The name without its backslashes; most names have none and are used as
    // they stand.
    std::string unescaped;
    const std::string* whole = &text_;
    // Backslashes are removed, so "a\-b" is used as "a-b".
    if (text_.find('\\') != std::string::npos) {
        unescaped.reserve(text_.size());
        for (char c : text_) {
            if (c != '\\') unescaped.push_back(c);
        }
        whole = &unescaped;
    }
    const char* name = nullptr;
    int32_t name_length = 0;
    const char* alias = nullptr;
    int32_t alias_length = 0;
    int length = static_cast<int>(whole->size());
    // ParseVariableScope splits the text into a name and an alias and returns the scope. The
    // parser gets both parts along with the whole text.
    int scope =
        ParseVariableScope(whole->data(), length, &name, &name_length, &alias, &alias_length);
    int result =
        parser_->PushVariable(name, name_length, scope, alias, alias_length, whole->data(), length);
    CompilerApplication* application = parser_->Application();
    // Unscoped names are checked only after a successful push. The warning bit is tested first, so
    // when both bits are set only report 10 is given, and the report's return value becomes the
    // result.
    if (result == 0 && scope == kScopeNone && application != nullptr) {
        std::string message = "Unscoped variable \"" + *whole + "\"";
        if (application->PedanticWarnings() & kPedanticScope) {
            result = parser_->Report(10, message);
        } else if (application->PedanticErrors() & kPedanticScope) {
            result = parser_->Report(189, message);
        }
    }
    operand_seen_ = 1;
    return result;
}

int ExpressionParser::FlushNumber() {
    int dots = 0;
    for (char c : text_) {
        if (c == '.') dots++;
    }
    int result;
    // Without a dot the text, sign included, is pushed as an integer.
    if (dots == 0) {
        result = parser_->PushInteger(text_.data(), static_cast<int>(text_.size()));
    } else {
        std::string number;
        // A missing leading digit is supplied: ".5" becomes "0.5" and "-.5" becomes "-0.5".
        if (text_[0] == '.') {
            number = "0" + text_;
        } else if (text_.size() > 1 && text_[0] == '-' && text_[1] == '.') {
            number = "-0" + text_.substr(1);
        } else {
            number = text_;
        }
        result = parser_->PushFloat(number.data(), static_cast<int>(number.size()));
        // Text with two or more dots is still pushed as a float and then reported. An error from
        // the push itself takes precedence over the report's code.
        if (dots >= 2) {
            int reported = parser_->Report(212, "Invalid float value \"" + number + "\"");
            if (result == 0) result = reported;
        }
    }
    operand_seen_ = 1;
    return result;
}

// Compiles the file expression of a nested inline call from its text, with
// the words of attribute text (they may hold '-', ':' and backslashes).
int ExpressionParser::CompileFileExpression(const std::string& text, int* scan_state) {
    Tokenizer tokenizer(text.data(), static_cast<int>(text.size()), 0);
    // The scanner state is saved here and restored below, because the outer call's text is still
    // being read while the nested file expression is compiled.
    int saved_operand_seen = operand_seen_;
    int saved_state = state_;
    std::string saved_text;
    saved_text.swap(text_);
    int saved_depth = call_depth_;
    operand_seen_ = 0;
    ResetToken();
    int result = 0;
    const char* token = nullptr;
    int length = 0;
    int token_class;
    while ((token_class = tokenizer.NextToken(&token, &length)) != kTokenEnd) {
        result = AddToken(token_class, token, length, &tokenizer, scan_state);
        if (result != 0) break;
    }
    // The last operand is flushed here, since the text has no trailing token to end it.
    if (result == 0) result = Flush();
    operand_seen_ = saved_operand_seen;
    state_ = saved_state;
    text_.swap(saved_text);
    call_depth_ = saved_depth;
    // On failure the state is still restored, but no operand is dropped.
    if (result != 0) return result;
    parser_->DropOperand();  // the nested call consumes the file value
    return 0;
}

int ExpressionParser::ParseInlineCall(Tokenizer* tokenizer, int counter, int* scan_state) {
    const char* token = nullptr;
    int length = 0;
    // The '.' that OperatorToken only peeked at is consumed here.
    if (tokenizer == nullptr || tokenizer->NextToken(&token, &length) != kTokenDot) {
        return parser_->Report(113, "Internal error: Failed to parse '.' in '[].func()' syntax .");
    }
    if (inline_depth_ >= kInlineDepthLimit) {
        return parser_->Report(175, "Found too deeply nested inline ZkDO expression.");
    }
    // The guard lowers the depth again on every return from here on.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { depth++; }
        ~DepthGuard() { depth--; }
    } guard(inline_depth_);

    std::string call;
    // The name, through its opening parenthesis.
    while (true) {
        int next = tokenizer->PeekToken(&token, &length);
        // Both the name and the arguments must close before the tag's closing brace or the end of
        // input.
        if (next == kTokenCloseBrace || next == kTokenEnd) {
            if (next == kTokenEnd)
                return parser_->Report(175,
                                       "Found unexpected end of file in inline ZkDO expression.");
            return parser_->Report(175, "Found unexpected \"" + std::string(token, length) +
                                            "\" in inline ZkDO expression.");
        }
        next = tokenizer->NextToken(&token, &length);
        call.append(token, length);
        // The name runs up to and including the first '(', so call holds, for example, "f(" at
        // this point.
        if (next == kTokenOpenParen) break;
    }
    // The arguments, kept as text; nested inline calls are compiled here and
    // replaced by the scratch local that receives their result.
    int depth = 1;
    // Where each open '[' stands in the call text.
    std::vector<int> bracket_starts;
    while (true) {
        int next = tokenizer->PeekToken(&token, &length);
        if (next == kTokenCloseBrace || next == kTokenEnd) {
            return parser_->Report(112, "Missing close parenthesis in inline ZkDO expression.");
        }
        next = tokenizer->NextToken(&token, &length);
        if (next == kTokenOpenParen) {
            depth++;
            call.push_back('(');
        } else if (next == kTokenCloseParen) {
            depth--;
            call.push_back(')');
            // The ')' that brings the count to 0 ends the call. The whole text, from the name
            // through this ')', is handed over as an inline call.
            if (depth == 0)
                return parser_->BeginFunctionCall(call.data(), static_cast<int>(call.size()), 1);
        } else if (next == kTokenSingleQuote) {
            // A quoted argument is copied with both of its quotes; the span already ends with the
            // closing one.
            call.push_back('\'');
            int line = parser_->CurrentLine();
            const char* span = nullptr;
            int span_length = 0;
            if (tokenizer->ScanQuoted(&span, &span_length, '\'', '\\') != kTokenOther) {
                parser_->Report(106, "Found end of file when looking for single quote", line);
                return 2;
            }
            call.append(span, span_length);
        } else if (IsOperatorToken(next, token, length, "[")) {
            bracket_starts.push_back(static_cast<int>(call.size()));
            call.push_back('[');
        } else if (IsOperatorToken(next, token, length, "]")) {
            const char* after = nullptr;
            int after_length = 0;
            if (tokenizer->PeekToken(&after, &after_length) != kTokenDot) {
                // A ']' not followed by '.' closes the latest '[' and stays in the text.
                if (!bracket_starts.empty()) bracket_starts.pop_back();
                call.push_back(']');
                continue;
            }
            // A nested inline call: its file expression, the whole text since
            // the matching '[' (brackets inside it included), is compiled first.
            if (bracket_starts.empty()) {
                parser_->Report(
                    175,
                    "Found closing bracket without an opening bracket in inline ZkDO expression");
                return 2;
            }
            int start = bracket_starts.back();
            bracket_starts.pop_back();
            // For the argument "[a[1]].g(x)" the inner ']' is followed by ']' and pops its own
            // '['. At the outer ']' the file expression is therefore "a[1]".
            int result = CompileFileExpression(call.substr(start + 1), scan_state);
            if (result != 0) return result;
            // The nested call's text is cut from the call and replaced by a local scratch
            // variable. Counter 0 gives "__scratch_funcdo_0_" followed by the source digest, and
            // the next nested call in the same argument list uses 1.
            call.resize(start);
            std::string scratch =
                "__scratch_funcdo_" + std::to_string(counter) + "_" + parser_->SourceDigest();
            call += "l." + scratch;
            counter++;
            // The recursive call reads the nested call's ".name(arguments)", so that call is
            // compiled before the outer one, and the scratch local's variable opcode is written
            // after it.
            result = ParseInlineCall(tokenizer, counter, scan_state);
            int id = parser_->InternVariable(scratch.data(), static_cast<int>(scratch.size()),
                                             kLocalScope);
            parser_->Opcodes()->VariableOpcode(1, id, kLocalScope, -1, 0);
            parser_->DropOperand();
            if (result != 0) return result;
        } else {
            call.append(token, length);
        }
    }
}
