/*
 * Drives the tag scanner. Parse pulls one token at a time (a whole text run while in literal text)
 * and Step hands it to the method of the current state, which picks the next state and calls the
 * back end's events. Literal text and foreign tags collect in one pending span of the source,
 * which FlushText writes or checks before anything after it is emitted. An include is switched in
 * only between tags, and the end of an included file resumes the suspended tokenizer.
 */
#include "compiler/Parser.h"

#include <cstring>

#include "compiler/CompilerApplication.h"
#include "compiler/ExpressionParser.h"
#include "compiler/ParserStates.h"
#include "compiler/Tokenizer.h"
#include "core/NumberConversion.h"
#include "core/TextSearch.h"

namespace {

constexpr int kCommentTag = 21;
constexpr int kAssemblyTag = 74;
// A comment block up to this many bytes is searched for a nested opening tag with the simple
// search; a longer one uses the Boyer-Moore search.
constexpr int kNaiveSearchLimit = 300;

}  // namespace

using namespace parser_states;

Parser::Parser(Tokenizer* tokenizer, CompilerApplication* application, int mode)
    : tokenizer_(tokenizer), mode_(mode), application_(application) {
    expression_parser_ = new ExpressionParser(this);
}

// The parser owns the current tokenizer, any include not yet switched in and every suspended
// tokenizer.
Parser::~Parser() {
    delete expression_parser_;
    delete tokenizer_;
    delete pending_include_;
    for (Tokenizer* suspended : include_stack_) delete suspended;
}

Tokenizer* Parser::SetTokenizer(Tokenizer* tokenizer) {
    Tokenizer* previous = tokenizer_;
    tokenizer_ = tokenizer;
    return previous;
}

int& Parser::ExpressionWordsFlag() { return tokenizer_->ExpressionWords(); }

// Tokenizer lines count from 0 and reported lines from 1; 0 means there is no tokenizer.
int Parser::CurrentLine() { return tokenizer_ != nullptr ? tokenizer_->Line() + 1 : 0; }

const std::string& Parser::LastMessage() { return last_message_; }

CompilerApplication* Parser::Application() { return application_; }

// The message is always kept as the last message. Without an application it counts as an error and
// nothing is printed.
int Parser::Report(int code, const std::string& message, int line, const char* file) {
    last_message_ = message;
    if (application_ == nullptr) {
        error_count_++;
        return 1;
    }
    if (application_->IsDiagnosticEnabled(code)) {
        // The chain runs from the innermost includer outward. Example: a includes b, which
        // includes c; while in c the stack is [a, b], so "from b" prints before "from a".
        for (auto it = include_stack_.rbegin(); it != include_stack_.rend(); ++it) {
            std::string chain = "In file included from " + (*it)->FileName() + " at line " +
                                std::to_string((*it)->Line() + 1) + "\n";
            application_->WriteDiagnosticText(chain);
        }
    }
    if (line == -1) line = CurrentLine();
    std::string file_name = file != nullptr
                                ? std::string(file)
                                : (tokenizer_ != nullptr ? tokenizer_->FileName() : std::string());
    // A zero from the application means the diagnostic counts as an error; any other value leaves
    // it uncounted and returns 0.
    if (application_->Diagnostic(code, file_name.c_str(), line, message) == 0) {
        error_count_++;
        return 1;
    }
    return 0;
}

int Parser::ScanQuoted(const char** text, int* length, char quote) {
    return tokenizer_->ScanQuoted(text, length, quote, '\\');
}

void Parser::SetOutputLevel(int level) { output_level_ = level; }

void Parser::SetLiteralBrace(int flag) { literal_brace_ = flag; }

int Parser::Comment(const char*, int) { return 0; }

// The switch waits for the end of the including tag: a tag closed with "/>"
// still has its '>' to read in the including file.
void Parser::PushInclude(Tokenizer* included) {
    // A second include before the switch replaces the first, which is deleted.
    delete pending_include_;
    pending_include_ = included;
}

void Parser::SwitchToInclude() {
    // Text still pending points into the including file, whose view goes with Park: it is
    // written now, before the included text it precedes.
    FlushText(0);
    // The unquoted span also points into the including file.
    unquoted_ = nullptr;
    unquoted_length_ = 0;
    include_stack_.push_back(tokenizer_);
    tokenizer_->Park();
    tokenizer_ = pending_include_;
    pending_include_ = nullptr;
    BeginFile();
}

int Parser::Parse() {
    pending_ = nullptr;
    pending_length_ = 0;
    unquoted_ = nullptr;
    unquoted_length_ = 0;
    error_count_ = 0;
    // Expression mode starts at the value state, since the whole text is one expression.
    state_ = mode_ == kExpressionMode ? kValueStart : kText;
    tag_row_ = nullptr;
    tag_id_ = -1;
    BeginFile();
    int result = 0;
    // The loop ends once the outermost input reaches its end (kDone) or a step returns 2.
    while (state_ != kDone && result != 2) {
        const char* text;
        int length;
        // Between tags the text up to the next '<' comes as one token.
        int token_class = state_ == kText ? tokenizer_->NextTextRun(&text, &length)
                                          : tokenizer_->NextToken(&text, &length);
        result = Step(token_class, text, length);
        if (result == 1) RestoreOutput();
        // The switch happens only in text state, after the including tag's end has been read, and
        // never after a stop.
        if (pending_include_ != nullptr && state_ == kText && result != 2) SwitchToInclude();
    }
    // An include still waiting when scanning stops is never read.
    delete pending_include_;
    pending_include_ = nullptr;
    // The result depends only on the error count, not on the last step's result.
    return error_count_ != 0 ? 1 : 0;
}

int Parser::Step(int token_class, const char* text, int length) {
    // The end of the input inside a tag, after an attribute name or in an
    // unquoted value, would be read again and again by these states: it ends
    // the tag as an unexpected token does in the state before them.
    if (IsEnd(token_class) &&
        (state_ == kUnquoted ||
         ((state_ == kAfterName || state_ == kAfterEquals) && in_foreign_tag_))) {
        // In kText the next end token reaches EndOfFile, which ends the file normally.
        state_ = kText;
        return Report(102, "Found '' when looking for attribute name");
    }
    switch (state_) {
        case kText:
            return StateText(token_class, text, length);
        case kTagStart:
            return StateTagStart(token_class, text, length);
        case kDeclaration:
            return StateDeclaration(token_class, text, length);
        case kInTag:
            return StateInTag(token_class, text, length);
        case kAfterName:
            return StateAfterName(token_class, text, length);
        case kAfterEquals:
            return StateAfterEquals(token_class, text, length);
        case kValueStart:
            return StateValueStart(token_class, text, length);
        case kExpressionClose:
            return StateExpressionClose(token_class, text, length);
        case kExpression:
            return StateExpression(token_class, text, length);
        case kClosingTag:
            return StateClosingTag(token_class, text, length);
        case kTagEnd:
            return StateTagEnd(token_class, text, length);
        case kUnquoted:
            return StateUnquoted(token_class, text, length);
        // Any other state, kDone included, ends the scan.
        default:
            state_ = kDone;
            return 0;
    }
}

// --- pending text -----------------------------------------------------------

void Parser::StartPending(const char* text, int length) {
    pending_ = text;
    pending_length_ = length;
}

// Tokens are contiguous in the source, so extending the pending text means
// moving its end to the end of the token.
void Parser::Append(const char* text, int length) {
    if (pending_ == nullptr) return;
    // Example: pending "<" at offset 10 with length 1, then token "div" at offset 11 with length
    // 3, gives length 11+3-10 = 4. A token before the pending start leaves it unchanged.
    if (text >= pending_) pending_length_ = static_cast<int>(text + length - pending_);
}

void Parser::StartOrAppend(const char* text, int length) {
    if (pending_ == nullptr) {
        StartPending(text, length);
    } else {
        Append(text, length);
    }
}

// Trailing line space is trimmed, so dropped text that holds only line space is not reported.
int Parser::CheckDropped(const char* text, int length, const char* message) {
    while (length > 0 && IsLineSpace(text[length - 1])) length--;
    if (length == 0) return 0;
    return Report(17, message);
}

// The pending span is cleared even when nothing is written. keep_back leaves its last bytes
// unwritten. StateTagStart passes 1 while only the '<' is pending, so a language tag's '<' is
// dropped.
int Parser::FlushText(int keep_back) {
    if (pending_ == nullptr) return 0;
    const char* text = pending_;
    int length = pending_length_ - keep_back;
    pending_ = nullptr;
    pending_length_ = 0;
    if (length < 1) return 0;
    if (in_foreign_tag_) {
        // Text inside foreign tags is HTML and obeys the HTML bit instead of the text bit.
        if (output_level_ & kHtmlOutput) return WriteHTML(text, length);
        return CheckDropped(text, length, "HTML will not be output");
    }
    if (!(output_level_ & kTextOutput))
        return CheckDropped(text, length, "Text will not be output");
    if (!(output_level_ & kCompressWhitespace)) return WriteText(text, length);
    // Each run of line space is cut to its first character: "a\t  b" becomes "a\tb".
    collapse_buffer_.clear();
    for (int i = 0; i < length; i++) {
        char c = text[i];
        collapse_buffer_.push_back(c);
        if (IsLineSpace(c)) {
            while (i + 1 < length && IsLineSpace(text[i + 1])) i++;
        }
    }
    return WriteText(collapse_buffer_.data(), static_cast<int>(collapse_buffer_.size()));
}

// --- states ------------------------------------------------------------------

int Parser::StateText(int token_class, const char* text, int length) {
    if (token_class == kTokenLess) {
        // Text before the '<' is written first; the '<' starts a new pending span that stays with
        // the tag if the tag proves foreign.
        int result = FlushText(0);
        StartPending(text, length);
        state_ = kTagStart;
        return result;
    }
    if (IsEnd(token_class)) return EndOfFile();
    // Every other token joins the pending literal text.
    StartOrAppend(text, length);
    return 0;
}

int Parser::EndOfFile() {
    int result = FlushText(0);
    // The end of input is reported as failed when any error was counted, whatever the flush
    // returned.
    result = EndOfInput(error_count_ != 0 ? 1 : result);
    if (include_stack_.empty()) {
        state_ = kDone;
        return result;
    }
    // The finished included tokenizer is deleted, and the most recently suspended one resumes
    // after it is reopened; failure to reopen stops the scan.
    delete tokenizer_;
    tokenizer_ = include_stack_.back();
    include_stack_.pop_back();
    if (!tokenizer_->Reopen()) {
        Report(186,
               "Unable to reopen file '" + tokenizer_->FileName() + "': " + tokenizer_->Error());
        return 2;
    }
    BeginFile();
    return result;
}

int Parser::StateTagStart(int token_class, const char* text, int length) {
    if (token_class == kTokenBang) {
        state_ = kDeclaration;
        return 0;
    }
    if (token_class == kTokenWord) {
        const KeywordRow* row = tag_lookup_.Lookup(text, length);
        tag_row_ = row;
        if (row != nullptr) {
            tag_id_ = row->id;
            // Only the '<' is pending here, so nothing is written; the '<' of a language tag never
            // reaches the output.
            int result = FlushText(1);
            in_foreign_tag_ = 0;
            if (row->id == kCommentTag || row->id == kAssemblyTag)
                return RawBlock(row->id, text + length);
            state_ = kInTag;
            int opened = OpenTag(row->id, 0, row->first, row->second, row->name);
            // An error from OpenTag takes precedence over the flush result.
            return opened != 0 ? opened : result;
        }
        tag_id_ = -1;
        // An unknown word makes a foreign tag; its text joins the pending span so it can be
        // written as HTML.
        in_foreign_tag_ = 1;
        Append(text, length);
        state_ = kInTag;
        return MisspellingCheck(text, length);
    }
    if (IsOperatorChar(token_class, text, length, '/')) {
        Append(text, length);
        state_ = kClosingTag;
        return 0;
    }
    // Neither a tag name nor '/', so the '<' was literal text and scanning returns to text.
    Append(text, length);
    state_ = kText;
    return 0;
}

// Words starting with "zk" in any case are reported unless the third character is a lowercase 't'
// followed by ':'. "ZkFOO" and "Zk" are reported, "zkt:x" is not.
int Parser::MisspellingCheck(const char* word, int length) {
    if (length < 2) return 0;
    if ((word[0] != 'z' && word[0] != 'Z') || (word[1] != 'k' && word[1] != 'K')) return 0;
    if (length >= 4 && word[2] == 't' && word[3] == ':') return 0;
    return Report(8, "Tag name '" + std::string(word, length) +
                         "' may be a misspelled or obsolete Zirk Script tag");
}

int Parser::RawBlock(int tag_id, const char* name_end) {
    int line = CurrentLine();
    const char* delimiter = tag_id == kCommentTag ? "</ZkCOMMENT>" : "</ZkASSEMBLY>";
    int delimiter_length = static_cast<int>(strlen(delimiter));
    const char* span;
    int span_length;
    if (tokenizer_->ScanTo(&span, &span_length, delimiter, delimiter_length) != kTokenOther) {
        // The report names the line of the opening tag, taken before the scan moved the tokenizer
        // on.
        Report(101, std::string("Found end of file when looking for ") + delimiter, line);
        return 2;
    }
    // The block starts one byte after the tag name and ends before the closing
    // tag; a closing tag right after the name leaves an empty block.
    const char* start = name_end + 1;
    // Only the end of the scanned span is used. Example: "<ZkCOMMENT>hi</ZkCOMMENT>" has its name
    // end at offset 10, so start is 11. The span ends at 25, so end is 25-12 = 13 and the length
    // is 2.
    const char* end = span + span_length - delimiter_length;
    int length = end > start ? static_cast<int>(end - start) : 0;
    // An empty block gets start equal to end, so the two pointers never cross.
    if (length == 0) start = end;
    state_ = kText;
    if (tag_id == kCommentTag) {
        static const char kNested[] = "<ZkCOMMENT>";
        int nested_length = static_cast<int>(sizeof(kNested) - 1);
        int found = length <= kNaiveSearchLimit
                        ? SearchTextNoCase(kNested, nested_length, start, length)
                        : SearchTextBoyerMooreNoCase(kNested, nested_length, start, length);
        // A nested opening tag is only reported; the block still ends at the closing tag ScanTo
        // found and is passed on whole.
        if (found >= 0) Report(15, "Found nested <ZkCOMMENT> tags", line);
        Comment(start, length);
    } else {
        Assembly(start, length);
    }
    return 0;
}

int Parser::StateDeclaration(int token_class, const char* text, int length) {
    // The '<!' and this token are written or checked at once as HTML.
    in_foreign_tag_ = 1;
    Append(text, length);
    int result = FlushText(0);
    const char* delimiter = nullptr;
    // "--" opens a comment read up to "-->". Any non-operator token is read up to ">". Any other
    // operator ends the declaration right away.
    if (token_class == kTokenOperator) {
        if (length == 2 && text[0] == '-' && text[1] == '-') delimiter = "-->";
    } else {
        delimiter = ">";
    }
    if (delimiter != nullptr) {
        int line = CurrentLine();
        const char* span;
        int span_length;
        if (tokenizer_->ScanTo(&span, &span_length, delimiter,
                               static_cast<int>(strlen(delimiter))) != kTokenOther) {
            Report(111, std::string("Found end of file while looking for ") + delimiter, line);
            return 2;
        }
        StartPending(span, span_length);
        int written = FlushText(0);
        // A later nonzero flush result replaces the earlier one.
        if (written != 0) result = written;
    }
    in_foreign_tag_ = 0;
    state_ = kText;
    return result;
}

int Parser::EndTag(const KeywordRow* row, const char* text, int length) {
    // A language tag ends through the back end; a foreign tag's '>' joins its text, and the whole
    // tag is written as HTML.
    if (row != nullptr) return CompleteTag(0);
    Append(text, length);
    int result = FlushText(0);
    in_foreign_tag_ = 0;
    return result;
}

int Parser::StateInTag(int token_class, const char* text, int length) {
    if (token_class == kTokenGreater) {
        state_ = kText;
        return EndTag(in_foreign_tag_ ? nullptr : tag_row_, text, length);
    }
    if (token_class == kTokenWord) {
        state_ = kAfterName;
        if (in_foreign_tag_) {
            Append(text, length);
            return 0;
        }
        return AttributeName(text, length);
    }
    // '/' completes the tag as self-closing at once; kTagEnd then waits for its '>'.
    if (IsOperatorChar(token_class, text, length, '/')) {
        Append(text, length);
        state_ = kTagEnd;
        return CompleteTag(1);
    }
    if (token_class == kTokenSpace) {
        Append(text, length);
        return 0;
    }
    state_ = kText;
    // Any other token ends the tag with error 102, foreign tags included, and scanning returns to
    // text.
    return Report(102, "Found '" + std::string(text, length) + "' when looking for attribute name");
}

int Parser::StateAfterName(int token_class, const char* text, int length) {
    if (token_class == kTokenGreater) {
        state_ = kText;
        return EndTag(in_foreign_tag_ ? nullptr : tag_row_, text, length);
    }
    // A word right after a name starts another attribute, so the previous one had no value.
    if (token_class == kTokenWord) {
        Append(text, length);
        return in_foreign_tag_ ? 0 : AttributeName(text, length);
    }
    if (token_class == kTokenEquals) {
        Append(text, length);
        state_ = kAfterEquals;
        return 0;
    }
    // Foreign tags take any token as part of their text; in a language tag only space is accepted
    // here.
    if (token_class == kTokenSpace || in_foreign_tag_) {
        Append(text, length);
        return 0;
    }
    state_ = kText;
    return Report(104, "Found '" + std::string(text, length) + "' when looking for equal sign");
}
