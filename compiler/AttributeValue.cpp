/*
 * Implements the attribute slot. The setters store a constant id, a parsed variable name with its
 * scope and trailing path, raw text, or an expression code buffer, and they refuse a second value
 * by setting an error code and returning 1. Emit later turns whatever the slot holds into opcodes
 * on the parser's queue: it replays a code buffer, or pushes, pops or walks the variable, member
 * path or constant, and then flushes the queue. EmitVariable parses stored text as a variable name
 * before emitting it. The FILTER helpers classify the slot's text and then store it as a braced
 * constant or a variable, or compile it in a sub-parser into the code buffer.
 */
#include "compiler/AttributeValue.h"

#include <cstring>

#include "assembler/Opcode.h"
#include "compiler/CompilerApplication.h"
#include "compiler/CompilerParser.h"
#include "compiler/FileCompilerParser.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/StringOutput.h"
#include "compiler/Tokenizer.h"
#include "core/String.h"
#include "values/VariableHash.h"

namespace {

// Bit tested in both the pedantic warning mask and the pedantic error mask for unscoped variables.
constexpr int kPedanticScope = 1;
constexpr int kVersionReference = 5;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Strips blanks from both ends in place by moving text forward and shortening length; all-blank
// input ends with length 0.
void Trim(const char*& text, int& length) {
    while (length > 0 && IsBlank(text[0])) {
        text++;
        length--;
    }
    while (length > 0 && IsBlank(text[length - 1])) length--;
}

const char kUsedTwice[] = "Attribute is used more than once";

}  // namespace

AttributeValue::AttributeValue() = default;
AttributeValue::~AttributeValue() = default;

// path_ is dropped too, so a later variable name without ':' or '[' carries no path from an
// earlier value.
void AttributeValue::Clear() {
    if (code_ != nullptr) code_->Clear();
    has_code_ = false;
    text_.reset();
    path_.reset();
    id_ = -1;
    kind_ = kConstant;
    line_ = 0;
    scope_ = kUnscoped;
    alias_id_ = -1;
}

// A slot that already holds a variable id or a code buffer refuses the constant; stored text alone
// does not block it. The error text is appended to, not replaced.
int AttributeValue::SetConstant(int id, int kind) {
    if (id_ != -1 || has_code_) {
        error_text_ += kUsedTwice;
        error_code_ = 171;
        return 1;
    }
    kind_ = kind;
    id_ = id;
    return 0;
}

// Unlike the other setters, this one replaces the error text and uses code 170. On success the
// result is ParseVariableName's, which can be 1 for an unscoped name under pedantic settings.
int AttributeValue::SetVariable(CompilerParser* parser, const char* text, int length, int kind) {
    if (id_ != -1 || has_code_) {
        error_code_ = 170;
        error_text_ = "Too many NAME attributes";
        return 1;
    }
    kind_ = kind;
    return ParseVariableName(parser, text, length);
}

int AttributeValue::SetText(const char* text, int length, int kind) {
    if (text_ != nullptr) {
        error_text_ += kUsedTwice;
        error_code_ = 171;
        return 1;
    }
    kind_ = kind;
    text_ = std::make_unique<std::string>(text, length);
    return 0;
}

StringOutput* AttributeValue::BeginCode(int kind) {
    if (id_ != -1 || has_code_) {
        error_text_ += kUsedTwice;
        error_code_ = 171;
        return nullptr;
    }
    kind_ = kind;
    if (code_ == nullptr) code_ = std::make_unique<StringOutput>();
    code_->Clear();
    has_code_ = true;
    return code_.get();
}

std::string& AttributeValue::Text() {
    if (text_ == nullptr) text_ = std::make_unique<std::string>();
    return *text_;
}

const char* AttributeValue::TextData(int* length) const {
    if (text_ == nullptr) {
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    if (length != nullptr) *length = static_cast<int>(text_->size());
    return text_->data();
}

const char* AttributeValue::PathData(int* length) const {
    if (path_ == nullptr) {
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    if (length != nullptr) *length = static_cast<int>(path_->size());
    return path_->data();
}

int AttributeValue::NameLength(const char* text, int length) {
    for (int i = 0; i < length; i++) {
        if (text[i] == ':' || text[i] == '[') return i;
    }
    return length;
}

// Keeps everything from the first ':' or '[' as path_, separator included, and reports through the
// parser once when the name part contains a blank. Named targets always take the named local
// scope; other kinds get their scope from ParseVariableScope, which can also narrow the name and
// supply a database alias.
int AttributeValue::ParseVariableName(CompilerParser* parser, const char* text, int length) {
    int n = NameLength(text, length);
    if (n < length) path_ = std::make_unique<std::string>(text + n, length - n);
    for (int i = 0; i < n; i++) {
        if (IsBlank(text[i])) {
            parser->Report(16, "Variable name contains spaces \"" + std::string(text, n) + "\"");
            break;
        }
    }
    const char* name = text;
    int name_length = length;
    const char* alias = nullptr;
    int alias_length = 0;
    if (kind_ == kNamedTarget) {
        scope_ = kNamedLocalScope;
    } else {
        scope_ = ParseVariableScope(text, n, &name, &name_length, &alias, &alias_length);
    }
    int result = 0;
    // The warning mask is checked first and gives error 10; only when it is clear does the error
    // mask give 189. In either case the name is still interned below and the result is 1.
    if (scope_ == kUnscoped && parser->Application() != nullptr) {
        std::string message = "Unscoped variable \"" + std::string(text, length) + "\"";
        if (parser->Application()->PedanticWarnings() & kPedanticScope) {
            SetError(10, message);
            result = 1;
        } else if (parser->Application()->PedanticErrors() & kPedanticScope) {
            SetError(189, message);
            result = 1;
        }
    }
    id_ = parser->InternVariable(name, name_length, scope_);
    // Only database variables carry an alias, interned as a string constant; an absent alias is
    // interned as an empty string of length 0.
    if (scope_ == kDatabaseScope)
        alias_id_ = parser->InternString(alias != nullptr ? alias : "", alias_length, 1);
    return result;
}

// After trailing blanks are dropped, the text is split at ':', '[' and ']', and a ':' sentinel
// past the end closes the last part. A part that follows '[' is an index, any other part is a
// member, and empty parts are skipped. Example: "a:b[3]" emits members a and b, then index 3, and
// sets count to 3. The value returned is the result of the last part emitted.
int AttributeValue::EmitPath(CompilerParser* parser, const char* text, int length, int* count,
                             int read_only) {
    while (length > 0 && IsBlank(text[length - 1])) length--;
    int components = 0;
    int result = 0;
    int start = 0;
    bool index = false;
    for (int i = 0; i <= length; i++) {
        char c = i < length ? text[i] : ':';
        if (c != ':' && c != '[' && c != ']') continue;
        if (i > start) {
            components++;
            result = EmitPathPart(parser, text + start, i - start, index ? 1 : 0, read_only);
        }
        index = c == '[';
        start = i + 1;
    }
    if (count != nullptr) *count = components;
    return result;
}

int AttributeValue::EmitPathPart(CompilerParser* parser, const char* text, int length, int index,
                                 int read_only) {
    OpcodeQueue* queue = parser->Opcodes();
    if (!index) {
        queue->Opcode(kOpPushc, parser->InternString(text, length, 1), 0);
        queue->Opcode(read_only ? kOpMembRo : kOpMemb, 0, 0);
        return 0;
    }
    // cut drops trailing non-digits: for "12 " cut is 2 and the rest is a blank that trims away;
    // for "3a" the rest is "a", so the index is refused, and so is an index with no digits at all.
    int cut = length;
    while (cut > 0 && !IsDigit(text[cut - 1])) cut--;
    // The index must be a whole number: digits only, after any leading blanks.
    int first = 0;
    while (first < cut && IsBlank(text[first])) first++;
    bool digits = cut > first;
    for (int i = first; i < cut; i++) digits = digits && IsDigit(text[i]);
    const char* rest = text + cut;
    int rest_length = length - cut;
    Trim(rest, rest_length);
    if (!digits || rest_length != 0) {
        SetError(118, "Array index is not a positive integer");
        return 1;
    }
    queue->TextOperand(kOpPushi, text, cut, 0);
    queue->Opcode(read_only ? kOpElemRo : kOpElem, 0, 0);
    return 0;
}

// A code buffer is written back through the parser and then completed by kind: memb for a member,
// a pop, by-reference pop or push for a target variable, and a push for a read variable. Any other
// slot emits its stored value, bracketed by an explicit line when one is set. Index slots always
// get a trailing elem, and the queue is flushed at the end.
int AttributeValue::Emit(CompilerParser* parser, int pop, int read_only, int by_reference) {
    int result = 0;
    if (has_code_) {
        parser->WriteCaptured(code_.get());
        OpcodeQueue* queue = parser->Opcodes();
        if (kind_ == kMember) {
            queue->Opcode(read_only ? kOpMembRo : kOpMemb, 0, 0);
        } else if (kind_ == kTargetVariable) {
            queue->Opcode(by_reference ? kOpPoprn : (pop ? kOpPopn : kOpPushn), 0, 0);
        } else if (kind_ == kReadVariable) {
            queue->Opcode(kOpPushn, 0, 0);
        }
    } else {
        if (line_ != 0) parser->EmitExplicitLine(line_);
        OpcodeQueue* queue = parser->Opcodes();
        switch (kind_) {
            case kTargetVariable:
            case kNamedTarget:
                queue->VariableOpcode(pop, id_, scope_, alias_id_, by_reference);
                // A by-reference pop also records a required version, and that call's result
                // becomes the method's result.
                if (by_reference) result = parser->WriteVersion(1, kVersionReference);
                break;
            case kReadVariable:
                queue->VariableOpcode(0, id_, scope_, alias_id_, 0);
                break;
            case kMember: {
                int length = 0;
                const char* text = TextData(&length);
                int count = 0;
                result = EmitPath(parser, text != nullptr ? text : "", length, &count, read_only);
                break;
            }
            case kTextConstant: {
                int length = 0;
                const char* text = TextData(&length);
                queue->Opcode(kOpPushc,
                              parser->InternString(text != nullptr ? text : "", length, 1), 0);
                break;
            }
            default:
                queue->Opcode(kOpPushc, id_ != -1 ? id_ : parser->InternString("", 0, 1), 0);
                break;
        }
        if (line_ != 0) parser->EndExplicitLines();
    }
    if (kind_ == kIndex) parser->Opcodes()->Opcode(read_only ? kOpElemRo : kOpElem, 0, 0);
    parser->Opcodes()->Flush();
    return result;
}

// Turns the slot into a read of a variable. Without text, the slot is emitted as it stands,
// read-only. With text, the name is parsed from a copy of the text, pushed, and its path walked;
// the result is 1 when the path fails and otherwise the parse's result, and Emit's own result is
// not returned.
int AttributeValue::EmitVariable(CompilerParser* parser) {
    kind_ = kReadVariable;
    if (text_ == nullptr) {
        Emit(parser, 0, 1, 0);
        return 0;
    }
    std::string text = *text_;
    int result = ParseVariableName(parser, text.data(), static_cast<int>(text.size()));
    Emit(parser, 0, 0, 0);
    if (path_ != nullptr) {
        std::string path = *path_;
        int count = 0;
        if (EmitPath(parser, path.data(), static_cast<int>(path.size()), &count, 0) != 0) return 1;
    }
    return result;
}

// --- FILTER values ------------------------------------------------------------

const char* AttributeValue::FilterText(int* length, int* braced) {
    if (text_ == nullptr) {
        SetError(145, "Invalid filter string");
        return nullptr;
    }
    const char* text = text_->data();
    int size = static_cast<int>(text_->size());
    *braced = 0;
    // Only one outer brace pair is removed, and only when both ends carry a brace: "{ a }" gives
    // "a" with braced set to 1, while "{a" keeps its brace.
    if (size >= 2 && text[0] == '{' && text[size - 1] == '}') {
        text++;
        size -= 2;
        *braced = 1;
    }
    Trim(text, size);
    *length = size;
    return text;
}

// Returns 0 for the word variable, 1 for expression and 2 for anything else. Without text, an
// empty slot counts as 1 and a slot holding an id or code counts as 2.
int AttributeValue::FilterType() {
    if (text_ == nullptr) return IsEmpty() ? 1 : 2;
    const std::string& text = *text_;
    auto equals = [&text](const char* word) {
        return EqualsNoCase(text.data(), static_cast<int>(text.size()), word);
    };
    if (equals("variable")) return 0;
    if (equals("expression")) return 1;
    return 2;
}

int AttributeValue::SetFilterExpression(CompilerParser* parser) {
    int length = 0;
    int braced = 0;
    const char* text = FilterText(&length, &braced);
    if (text == nullptr) return 1;
    // Braced text becomes a string constant interned with 2 as its last argument; like any
    // constant, it fails when the slot already has an id or code.
    if (braced) return SetConstant(parser->InternString(text, length, 2), kConstant);
    return parser->Report(145, "Non-variable filter statements require \"{}\"");
}

int AttributeValue::SetFilterVariable(CompilerParser* parser) {
    int length = 0;
    int braced = 0;
    const char* text = FilterText(&length, &braced);
    if (text == nullptr) return 1;
    std::string name(text, length);
    return SetVariable(parser, name.data(), length, kReadVariable);
}

// Type 1 is passed to SetFilterExpression, and any type other than 0 returns 1 with no error set.
// Type 0 compiles the text as code: a tokenizer over a local copy, which lives until Parse
// returns, feeds a sub-parser writing into this slot's code buffer. The sub-parser shares the
// caller's calls, application, variable tables and constants, and its result is returned.
int AttributeValue::CompileFilter(CompilerParser* parser, int filter_type, int braced) {
    if (filter_type == 1) return SetFilterExpression(parser);
    if (filter_type != 0) return 1;
    std::string text = text_ != nullptr ? *text_ : std::string();
    Tokenizer* tokenizer =
        new Tokenizer(text.data(), static_cast<int>(text.size()), braced ? 0 : 1);
    if (!has_code_) {
        if (code_ == nullptr) code_ = std::make_unique<StringOutput>();
        code_->Clear();
        has_code_ = true;
    }
    FileCompilerParser sub_parser(tokenizer, code_.get(), parser->ExternalCalls(),
                                  parser->Application(), -1, -1, 1, parser->CurrentLocalTable(),
                                  parser->GlobalTable(), parser->SystemTable());
    sub_parser.ShareConstants(parser, parser->DeclarationTarget());
    return sub_parser.Parse();
}
