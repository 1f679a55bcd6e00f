// The operand side of the expression compiler: variables with their suffixes, database
// variables, numbers, strings and calls.
#include <cstring>
#include <string>

#include "assembler/Function.h"
#include "assembler/FunctionManager.h"
#include "assembler/Opcode.h"
#include "core/NumberConversion.h"
#include "template/ExpressionCompiler.h"
#include "values/Dictionary.h"
#include "values/Segment.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether an integer literal that TextToInt converts holds its value in 32 bits: decimal from
// -2147483648 to 2147483647; hexadecimal up to eight digits after leading zeros (a bit pattern,
// so 0xFFFFFFFF is -1).
bool FitsInt32(const char* text, int32_t length) {
    bool negative = text[0] == '-';
    int32_t p = negative ? 1 : 0;
    bool hex = !negative && length > 2 && (text[1] == 'x' || text[1] == 'X');
    if (hex) p = 2;
    while (p < length && text[p] == '0') p++;
    if (hex) return length - p <= 8;
    if (length - p > 10) return false;
    int64_t value = 0;
    for (; p < length; p++) value = value * 10 + (text[p] - '0');
    return value <= (negative ? int64_t{2147483648} : int64_t{2147483647});
}

}  // namespace

// One operand between start and end: by its first non-blank character, a variable or a call, a
// number, or a string. Only blanks may follow it.
bool ExpressionCompiler::CompileOperand(int32_t start, int32_t end) {
    int32_t p = start;
    while (p < end && IsBlank(text_[p])) p++;
    if (p >= end) return true;
    char c = text_[p];
    int32_t after = p;
    if (IsLetter(c) || c == '_') {
        int32_t identifier_end = p;
        while (identifier_end < end && IsWordChar(text_[identifier_end])) identifier_end++;
        char d = identifier_end < end ? text_[identifier_end] : '\0';
        if (identifier_end >= end || IsBlank(d)) {
            if (!CompileVariable(p, identifier_end)) return false;
            after = identifier_end;
        } else if (d == '.' || d == ':' || d == '[') {
            int32_t extent = identifier_end;
            while (extent < end) {
                char x = text_[extent];
                if (x == '[') {
                    if (!MatchBracket(extent, end, '[', ']', &extent)) return false;
                    extent++;
                } else if (IsWordChar(x) || x == '.' || x == ':') {
                    extent++;
                } else {
                    break;
                }
            }
            if (!CompileVariable(p, extent)) return false;
            after = extent;
        } else if (d == '(') {
            int32_t close = 0;
            if (!MatchBracket(identifier_end, end, '(', ')', &close)) return false;
            if (!CompileCall(text_ + p, identifier_end - p, close)) return false;
            after = close + 1;
        } else {
            return Fail(String("Invalid Argument '") + d + "' in Expression");
        }
    } else if (IsDigit(c) || c == '-' || c == '.') {
        if (!CompileNumber(p, end, &after)) return false;
    } else if (c == '"' || c == '\'') {
        int32_t close = 0;
        if (!MatchQuote(p, end, &close)) return false;
        CompileString(text_ + p, close - p + 1);
        after = close + 1;
    } else {
        return Fail(String("Invalid Argument '") + c + "' Found in expression");
    }
    for (; after < end; after++) {
        char x = text_[after];
        if (!IsBlank(x) && x != '\0') {
            return Fail(String("Found additional argument '") + x + "' while looking for operator");
        }
    }
    return true;
}

// A number: an optional sign, then "0x" and hexadecimal digits, or decimal digits with at most
// one point (a leading point included). With a point it is a float; a text that does not convert
// is compiled as a string.
bool ExpressionCompiler::CompileNumber(int32_t start, int32_t end, int32_t* after) {
    int32_t p = start;
    bool point = false;
    if (text_[p] == '.') {
        point = true;
        p++;
        while (p < end && IsDigit(text_[p])) p++;
    } else {
        if (text_[p] == '-') p++;
        if (p == start && p + 2 < end && text_[p] == '0' &&
            (text_[p + 1] == 'x' || text_[p + 1] == 'X') && IsHexDigit(text_[p + 2])) {
            p += 2;
            while (p < end && IsHexDigit(text_[p])) p++;
        } else {
            while (p < end && (IsDigit(text_[p]) || (text_[p] == '.' && !point))) {
                if (text_[p] == '.') point = true;
                p++;
            }
        }
    }
    *after = p;
    int32_t length = p - start;
    int error = 0;
    if (point) {
        double value = TextToDouble(text_ + start, length, length, &error);
        if (!error) {
            EmitOpcode(kOpPushf);
            position_ = code_->WriteDouble(position_, value);
            return true;
        }
    } else {
        int32_t value = TextToInt(text_ + start, length, &error);
        if (!error) {
            if (!FitsInt32(text_ + start, length)) {
                return Fail(String("Integer out of range in Expression"));
            }
            EmitOpcode(kOpPushi);
            EmitInt32(value);
            return true;
        }
    }
    CompileString(text_ + start, length);
    return true;
}

// A string constant: the quotes around it dropped, and a backslash before a quote standing for
// the quote.
void ExpressionCompiler::CompileString(const char* text, int32_t length) {
    if (length >= 2 && (text[0] == '"' || text[0] == '\'')) {
        text++;
        length -= 2;
    }
    // Built in one block of the input's length: the text never grows, and a String grown a byte
    // at a time would copy itself every 24 bytes.
    std::string value;
    value.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; i++) {
        if (text[i] == '\\' && i + 1 < length && (text[i + 1] == '"' || text[i + 1] == '\'')) {
            i++;
        }
        value.push_back(text[i]);
    }
    EmitOpcode(kOpPushc);
    EmitInt32(dictionary_->Add(value.data(), static_cast<int32_t>(value.size())));
}

// Database variables: d.name, x.d.name, x.database.name, alias.d.name, alias.database.name and
// database.name, letters compared without regard to case.
bool ExpressionCompiler::ParseDatabaseName(const char* text, int32_t length, const char** alias,
                                           int32_t* aliasLength, const char** name,
                                           int32_t* nameLength) const {
    auto word_at = [&](int32_t at, const char* word) {
        int32_t n = static_cast<int32_t>(std::strlen(word));
        return at + n <= length && CompareNoCase(text + at, word, n) == 0;
    };
    if (length >= 2 && text[1] == '.') {
        bool found = false;
        if (Lower(text[0]) == 'd') {
            *alias = default_alias_;
            *aliasLength = 0;
            *name = text + 2;
            *nameLength = length - 2;
            found = true;
        }
        if (length > 4 && text[3] == '.' && Lower(text[2]) == 'd') {
            *alias = text;
            *aliasLength = 1;
            *name = text + 4;
            *nameLength = length - 4;
            found = true;
        }
        if (length > 11 && text[10] == '.' && word_at(2, "database")) {
            *alias = text;
            *aliasLength = 1;
            *name = text + 11;
            *nameLength = length - 11;
            found = true;
        }
        return found;
    }
    const char* dot = static_cast<const char*>(std::memchr(text, '.', static_cast<size_t>(length)));
    if (dot == nullptr) return false;
    int32_t a = static_cast<int32_t>(dot - text);
    int32_t rest = length - a;
    if (rest <= 2) return false;
    if (Lower(text[a + 1]) == 'd' && text[a + 2] == '.') {
        *alias = text;
        *aliasLength = a;
        *name = text + a + 3;
        *nameLength = length - a - 3;
        return true;
    }
    if (rest > 9 && word_at(a + 1, "database") && text[a + 9] == '.') {
        *alias = text;
        *aliasLength = a;
        *name = text + a + 10;
        *nameLength = length - a - 10;
        return true;
    }
    if (a == 8 && word_at(0, "database")) {
        *alias = default_alias_;
        *aliasLength = 0;
        *name = text + 9;
        *nameLength = length - 9;
        return true;
    }
    return false;
}

// A variable: pushdc for a database variable, else pushnc of the name (scope prefix included)
// followed by its ":member" (pushc, memb) and "[index]" (the index expression, elem) suffixes.
bool ExpressionCompiler::CompileVariable(int32_t start, int32_t end) {
    const char* alias = nullptr;
    const char* name = nullptr;
    int32_t alias_length = 0;
    int32_t name_length = 0;
    if (ParseDatabaseName(text_ + start, end - start, &alias, &alias_length, &name, &name_length)) {
        int32_t name_index = dictionary_->Add(name, name_length);
        int32_t alias_index =
            alias_length > 0 ? dictionary_->Add(alias, alias_length) : default_alias_index_;
        EmitOpcode(kOpPushdc);
        EmitInt32(alias_index);
        EmitInt32(name_index);
        return true;
    }
    int32_t p = start;
    while (p < end && (IsWordChar(text_[p]) || text_[p] == '.')) p++;
    EmitOpcode(kOpPushnc);
    EmitInt32(dictionary_->Add(text_ + start, p - start));
    int32_t suffix_end = p;
    while (p < end) {
        char c = text_[p];
        if (c == ':') {
            int32_t member = ++p;
            while (p < end && IsWordChar(text_[p])) p++;
            EmitOpcode(kOpPushc);
            EmitInt32(dictionary_->Add(text_ + member, p - member));
            EmitOpcode(kOpMemb);
            suffix_end = p;
        } else if (c == '[') {
            int32_t close = 0;
            if (!MatchBracket(p, end, '[', ']', &close)) return false;
            if (!CompileBracketed(suffix_end + 1, close)) return false;
            EmitOpcode(kOpElem);
            p = close + 1;
            suffix_end = p;
        } else if (IsWordChar(c) || c == '.') {
            p++;
        } else {
            break;
        }
    }
    return true;
}

// A call: the function from the template's table, else a builtin imported into it; each
// argument compiled in turn; their number must be the function's.
bool ExpressionCompiler::CompileCall(const char* name, int32_t nameLength, int32_t close) {
    NestingLevel level(&depth_);
    if (TooDeep()) return false;
    Function* function = functions_->Find(name, nameLength);
    if (function == nullptr && builtins_ != nullptr) {
        Function* builtin = builtins_->Find(name, nameLength);
        if (builtin != nullptr && (builtin->Flags() & kFunctionExternal) != 0) {
            function = functions_->ImportFunction(builtin);
        }
    }
    if (function == nullptr) {
        return Fail(String("Unable to find function '") + String(name, nameLength) + "'");
    }
    int32_t open = static_cast<int32_t>(name - text_) + nameLength;
    int32_t count = 0;
    int32_t piece = open + 1;
    for (int32_t p = open + 1; p <= close; p++) {
        if (p < close) {
            char c = text_[p];
            if (c == '"' || c == '\'') {
                if (!MatchQuote(p, close, &p)) return false;
                continue;
            }
            // A parenthesised group, closed before the call's ")", hides its commas.
            if (c == '(') {
                p = BracketClose(p);
                continue;
            }
            if (c != ',') continue;
        }
        int32_t begin = piece;
        while (begin < p && IsBlank(text_[begin])) begin++;
        // Every piece before a comma counts; the last one only when it holds something.
        if (p < close || begin < p) count++;
        Found found;
        if (!FindOperator(p, begin, &found)) return false;
        if (found.row != nullptr) {
            RangeResult inner;
            if (!CompileRange(found.row, found.after, begin, found.start, -1, true, p, &inner)) {
                return false;
            }
        } else if (!CompileOperand(begin, p)) {
            return false;
        }
        piece = p + 1;
    }
    int32_t parameters = function->Parameters().Count();
    if (count != parameters) {
        return Fail(String("Function '") + String(name, nameLength) + "' is defined with " +
                    parameters + " parameters and was called with " + count);
    }
    EmitOpcode(kOpCall);
    EmitInt32(function->Index());
    return true;
}
