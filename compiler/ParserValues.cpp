// The tag scanner's states for attribute values: quoted, unquoted and
// expressions in braces.
#include <cstring>
#include <string>

#include "compiler/ExpressionParser.h"
#include "compiler/Parser.h"
#include "compiler/ParserStates.h"
#include "compiler/Tokenizer.h"
#include "core/NumberConversion.h"

using namespace parser_states;

// Runs on the token after '=' in a tag, and always appends that token first. A double quote waits
// in kValueStart for the value's first token. A single quote scans the whole value at once. Spaces
// are skipped without changing state. Any other operator is error 103. Anything else is error 105
// and returns to text, unless the tag is foreign.
int Parser::StateAfterEquals(int token_class, const char* text, int length) {
    Append(text, length);
    if (token_class == kTokenDoubleQuote) {
        state_ = kValueStart;
        return 0;
    }
    // A single-quoted value is scanned in one step, starting from the byte after the quote with no
    // value bytes read yet.
    if (token_class == kTokenSingleQuote) return QuotedValue('\'', text + length, 0);
    // A leading minus, a number or a dot begins an unquoted value. StateUnquoted extends it token
    // by token and checks it as a number when it ends.
    if (IsOperatorChar(token_class, text, length, '-') || token_class == kTokenNumber ||
        token_class == kTokenDot) {
        unquoted_ = text;
        unquoted_length_ = length;
        state_ = kUnquoted;
        return 0;
    }
    if (token_class == kTokenOperator) {
        return Report(103, "Found operator " + std::string(text, length) +
                               " when looking for attribute value");
    }
    if (token_class == kTokenSpace) return 0;
    // In a foreign tag, any other token also starts an unquoted value. That value is collected as
    // text and is not checked as a number.
    if (in_foreign_tag_) {
        unquoted_ = text;
        unquoted_length_ = length;
        state_ = kUnquoted;
        return 0;
    }
    state_ = kText;
    return Report(105, "Found '" + std::string(text, length) + "' when looking for value");
}

// Runs on the first token after an opening double quote. An immediate closing quote gives an empty
// value. An opening brace starts an expression, unless BeginExpression asked for literal braces.
// Every other case, including a literal or failed brace, becomes the start of a quoted value.
int Parser::StateValueStart(int token_class, const char* text, int length) {
    if (token_class == kTokenDoubleQuote) {
        state_ = kInTag;
        if (in_foreign_tag_) {
            StartOrAppend(text, length);
            return 0;
        }
        return AttributeValueText(text, 0);
    }
    if (token_class == kTokenOpenBrace) {
        // Text gathered so far is flushed before the expression's code begins. If the flush fails,
        // the brace is not treated as an expression and is scanned below as value text.
        int result = FlushText(0);
        if (result == 0) {
            expression_parser_->Reset();
            // Only this attribute's rule may make its braces literal; a flag left by an
            // expression that ended early must not turn this one into text.
            literal_brace_ = 0;
            result = BeginExpression();
            if (!literal_brace_) {
                tokenizer_->ExpressionWords() = 1;
                state_ = kExpression;
                return result;
            }
            // A brace that is to be literal clears the flag and falls through, to be read as the
            // first byte of a quoted value.
            literal_brace_ = 0;
        }
    }
    // A first token that carries a backslash is scanned again from its start,
    // so that the backslash escapes the byte after it as anywhere else in the
    // value.
    if (token_class != kTokenSpace && memchr(text, '\\', length) != nullptr &&
        tokenizer_->Text() != nullptr && text >= tokenizer_->Text()) {
        tokenizer_->Rewind(static_cast<int>(text - tokenizer_->Text()));
        // Length 0 is passed because the rewound token will be scanned again and must not be
        // counted twice.
        return QuotedValue('"', text, 0);
    }
    // Otherwise the token already read counts as the first `length` bytes of the value, and
    // scanning goes on after it.
    return QuotedValue('"', text, length);
}

// ScanQuoted reads up to the closing quote in one call and returns 2 at end of file. The value's
// length leaves out the span's last byte. For example, 2 bytes already read plus a 3-byte span
// give 2 + 3 - 1 = 4 bytes from `start`.
int Parser::QuotedValue(char quote, const char* start, int length_so_far) {
    if (in_foreign_tag_) StartOrAppend(start, length_so_far);
    // The line is taken before scanning, so an unterminated value is reported at the line where it
    // began.
    int line = CurrentLine();
    const char* span;
    int span_length;
    if (ScanQuoted(&span, &span_length, quote) != kTokenOther) {
        Report(106, "Found end of file when looking for close quote", line);
        return 2;
    }
    state_ = kInTag;
    if (in_foreign_tag_) {
        StartOrAppend(span, span_length);
        return 0;
    }
    return AttributeValueText(start, length_so_far + span_length - 1);
}

// Feeds the expression parser an empty kTokenUnterminated token to close the expression, then ends
// it only when that step succeeded.
int Parser::FinishExpression() {
    int result = expression_parser_->AddToken(kTokenUnterminated, "", 0, tokenizer_, &state_);
    if (result == 0) result = EndExpression();
    // Cleared whatever the result, so the tokenizer stops reading expression words even after an
    // error.
    tokenizer_->ExpressionWords() = 0;
    return result;
}

// Tokens inside braces go to the expression parser until '}' or end of input. In kExpressionMode
// the whole input is one expression, so '}' or the end finishes the scan.
int Parser::StateExpression(int token_class, const char* text, int length) {
    if (token_class == kTokenCloseBrace) {
        if (mode_ == kExpressionMode) {
            int result = FinishExpression();
            state_ = kDone;
            return result;
        }
        // Inside an attribute, the expression is finished only once StateExpressionClose sees the
        // closing double quote.
        state_ = kExpressionClose;
        return 0;
    }
    if (IsEnd(token_class)) {
        if (mode_ == kExpressionMode) {
            state_ = kDone;
            return ResetExpression();
        }
        Report(107, "Found end of file when looking for end of expression");
        return 2;
    }
    // The parser receives &state_ so it can move the scanner to another state itself.
    return expression_parser_->AddToken(token_class, text, length, tokenizer_, &state_);
}

// After '}', a double quote must follow. In a foreign tag with pending text, the quote and any
// other token are only appended as text. Otherwise the quote finishes the expression and, in a
// foreign tag, starts the pending text.
int Parser::StateExpressionClose(int token_class, const char* text, int length) {
    if (token_class == kTokenDoubleQuote) {
        state_ = kInTag;
        if (in_foreign_tag_ && pending_ != nullptr) {
            Append(text, length);
            return 0;
        }
        int result = FinishExpression();
        if (in_foreign_tag_) StartPending(text, length);
        return result;
    }
    if (IsEnd(token_class)) {
        if (mode_ == kExpressionMode) {
            state_ = kDone;
            return 0;
        }
        Report(106, "Found end of file while looking for close quote");
        return 2;
    }
    if (in_foreign_tag_ && pending_ != nullptr) {
        Append(text, length);
        return 0;
    }
    state_ = kText;
    return Report(108, "Found '" + std::string(text, length) +
                           "' when looking for double quote at end of expression");
}

// After "</", a word names the closing tag. A name found in the tag table flushes text and opens
// that tag's row. An unknown name sets tag_id_ to -1, marks the tag foreign, and keeps the name as
// text.
int Parser::StateClosingTag(int token_class, const char* text, int length) {
    if (token_class == kTokenWord) {
        const KeywordRow* row = tag_lookup_.Lookup(text, length);
        tag_row_ = row;
        state_ = kTagEnd;
        if (row != nullptr) {
            tag_id_ = row->id;
            in_foreign_tag_ = 0;
            int result = FlushText(2);
            if (result == 0) result = OpenTag(row->id, 1, row->first, row->second, nullptr);
            return result;
        }
        tag_id_ = -1;
        in_foreign_tag_ = 1;
        StartOrAppend(text, length);
        return 0;
    }
    state_ = kText;
    return Report(
        109, "Found '" + std::string(text, length) + "' when looking for close tag identifier");
}

// The state returns to text whatever the token. A foreign tag ends with a null row.
int Parser::StateTagEnd(int token_class, const char* text, int length) {
    state_ = kText;
    if (token_class == kTokenGreater)
        return EndTag(in_foreign_tag_ ? nullptr : tag_row_, text, length);
    return Report(
        110, "Found '" + std::string(text, length) + "' when looking for close tag '>' symbol");
}

// Collects an unquoted value until a space or '>'. A space returns to kInTag so that more
// attributes can follow. A '>' also completes the tag, or flushes a foreign tag's text.
int Parser::StateUnquoted(int token_class, const char* text, int length) {
    bool at_end = token_class == kTokenGreater;
    if (!at_end && token_class != kTokenSpace) {
        if (in_foreign_tag_) {
            Append(text, length);
        } else if (unquoted_ != nullptr && text >= unquoted_) {
            unquoted_length_ = static_cast<int>(text + length - unquoted_);
        }
        return 0;
    }
    int result = 0;
    if (in_foreign_tag_) {
        Append(text, length);
    } else {
        int bad = 0;
        TextToDouble(unquoted_, unquoted_length_, unquoted_length_, &bad);
        // A known tag's unquoted value must read as a number. Otherwise error 182 is reported and
        // no value is emitted.
        if (bad) {
            std::string value(unquoted_, unquoted_length_);
            result = Report(182, "\"" + value + "\" is not a valid unquoted numeric constant");
        } else {
            result = AttributeValueText(unquoted_, unquoted_length_);
        }
    }
    if (!at_end) {
        state_ = kInTag;
        return result;
    }
    state_ = kText;
    if (in_foreign_tag_) {
        int written = FlushText(0);
        in_foreign_tag_ = 0;
        // A failure of the tag's completion is returned in preference to the value's result. The
        // value's error shows only when the completion returned 0.
        return written != 0 ? written : result;
    }
    int completed = CompleteTag(0);
    return completed != 0 ? completed : result;
}
