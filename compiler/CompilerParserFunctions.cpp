// ZkFUNCTION: the function header with its output level, error output
// level and access, and its parameters.
#include <string>

#include "compiler/CompilerApplication.h"
#include "compiler/CompilerParser.h"
#include "compiler/Tokenizer.h"
#include "core/String.h"

namespace {

// Target engines older than this reject the ACCESS attribute.
constexpr double kAccessEngine = 5.35;
// Access codes that ParseAccess returns; an empty ACCESS keeps default_access_.
constexpr int kPublic = 1;
constexpr int kPrivate = 2;

// ZkFUNCTION slots.
enum { kName = 0, kParameters = 1, kOutputLevel = 2, kErrorLevel = 3, kAccess = 4 };

// The second field of each entry is the length of its word. Both tables go to ParseKeywordList
// with their count, 3.
const KeywordListEntry kErrorLevelWords[] = {
    {"runtime", 7, 1, 1, 0},
    {"expression", 10, 0, 1, 1},
    {"syntax", 6, 0, 1, 1},
};
const KeywordListEntry kOutputLevelWords[] = {
    {"html", 4, 1, 1, 0},
    {"text", 4, 2, 1, 0},
    {"compresswhitespace", 18, 4, 1, 0},
};

// Plain ASCII tests that do not depend on the locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNameChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Trims blanks at both ends; an all-blank text gives an empty string.
std::string Trimmed(const char* text, int length) {
    int start = 0;
    while (start < length && IsBlank(text[start])) start++;
    while (length > start && IsBlank(text[length - 1])) length--;
    return std::string(text + start, length - start);
}

bool EqualsNoCase(const std::string& text, const char* word) {
    return ::EqualsNoCase(text.data(), static_cast<int>(text.size()), word);
}

// An absent slot, or one without text, gives an empty string, so callers never handle null.
std::string SlotText(const AttributeValue* slot) {
    int length = 0;
    const char* text = slot != nullptr ? slot->TextData(&length) : nullptr;
    return text != nullptr ? std::string(text, length) : std::string();
}

}  // namespace

// Checks the name first. While code is generated, it then rejects a second definition, records the
// function with count 0, reads the optional level and access slots, declares the function and
// parses its parameters, setting the count last. In dropped code the definition is skipped with no
// error unless DEBUG_ZIRK_COMPILER is defined.
int CompilerParser::EmitFunction() {
    if (!SlotSet(kName)) return Report(135, "ZkFUNCTION requires the NAME attribute");
    std::string name = SlotText(slots_->Peek(kName));
    if (!name.empty() && !IsLetter(name[0]) && name[0] != '_') {
        return Report(181,
                      "Function name \"" + name + "\" must start with an underscore or letter");
    }
    // An empty name fails here, because the first-character test skips it.
    bool valid = !name.empty();
    for (char c : name) valid = valid && IsNameChar(c);
    if (!valid) {
        return Report(181, "Function name \"" + name +
                               "\" must contain only letters, numbers, or underscores");
    }
    int length = static_cast<int>(name.size());
    if (!GeneratingCode()) {
        if (application_ != nullptr && application_->IsDefined("DEBUG_ZIRK_COMPILER", 19)) {
            return Report(14, "Discarding function definition " + name);
        }
        return 0;
    }
    if (defined_function_index_.Find(name.data(), length) >= 0) {
        return Report(136, "Function name \"" + name + "\" already defined");
    }
    RecordDefinedFunction(name.data(), length, 0);
    Function_Resolution_Info* defined = defined_functions_.back().get();

    // Without the output level slot the function takes default_output_level_, which is also set as
    // the current output level when it isn't -1.
    int output_level = default_output_level_;
    if (SlotSet(kOutputLevel)) {
        std::string text = SlotText(slots_->Peek(kOutputLevel));
        int result = ParseOutputLevel(&output_level, text.data(), static_cast<int>(text.size()));
        if (result != 0) return result;
    } else if (default_output_level_ != -1) {
        SetOutputLevel(default_output_level_);
    }
    int error_level = -1;
    if (SlotSet(kErrorLevel)) {
        std::string text = SlotText(slots_->Peek(kErrorLevel));
        int result =
            ParseErrorOutputLevel(&error_level, text.data(), static_cast<int>(text.size()));
        if (result != 0) return result;
    }
    int access = default_access_;
    if (SlotSet(kAccess)) {
        if (application_ != nullptr && TargetEngine() < kAccessEngine) {
            return Report(229, "Engine version " + TargetEngineText() +
                                   " does not support the ACCESS attribute to ZkFUNCTION");
        }
        std::string text = SlotText(slots_->Peek(kAccess));
        int result = ParseAccess(&access, text.data(), static_cast<int>(text.size()));
        if (result != 0) return result;
    }
    // Parameters are parsed even when declaring failed, and their errors don't change the value
    // returned. Example: "a, b var" gives count 2 with b declared by_value 0. "a," also gives
    // count 2, plus error 215 for the blank second piece.
    int result = DeclareFunction(name.data(), length, 0, output_level, error_level, access);
    // Parameters: every piece between commas, an empty last one included.
    std::string parameters = SlotText(slots_->Peek(kParameters));
    int count = 0;
    if (!parameters.empty()) {
        size_t start = 0;
        while (true) {
            size_t comma = parameters.find(',', start);
            size_t end = comma == std::string::npos ? parameters.size() : comma;
            ParseParameter(parameters.data() + start, static_cast<int>(end - start));
            count++;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    defined->SetCount(count);
    return result;
}

// An external function gets no BeginFile.
int CompilerParser::DeclareFunction(const char* name, int length, int flags, int output_level,
                                    int error_level, int access) {
    BeginFunction(name, length, flags, output_level, error_level, access);
    if (flags & kFunctionExternal) return 0;
    return BeginFile();
}

// The name runs to the first blank and must be all name characters. The only text allowed after it
// is var in any case, which declares it with by_value 0. A name already in the current local table
// is error 144; otherwise the name takes the table's next id, so "a, b" get consecutive ids.
int CompilerParser::ParseParameter(const char* text, int length) {
    std::string item = Trimmed(text, length);
    if (item.empty()) return Report(215, "Parameter cannot be blank");
    size_t name_end = 0;
    while (name_end < item.size() && !IsBlank(item[name_end])) name_end++;
    std::string name = item.substr(0, name_end);
    for (char c : name) {
        if (!IsNameChar(c)) {
            return Report(216, "Parameter name \"" + name +
                                   "\" must contain only letters, numbers, or underscores");
        }
    }
    int by_value = 1;
    if (name_end < item.size()) {
        std::string rest =
            Trimmed(item.data() + name_end, static_cast<int>(item.size() - name_end));
        if (!EqualsNoCase(rest, "var"))
            return Report(213, "Parameter name '" + item + "' cannot contain spaces");
        by_value = 0;
    }
    int name_length = static_cast<int>(name.size());
    if (current_local_table_->Find(name.data(), name_length) >= 0) {
        return Report(144, name + " is already used as a parameter name");
    }
    int id = current_local_table_->Count();
    DeclareParameter(name.data(), name_length, id, by_value);
    current_local_table_->Add(name.data(), name_length, id);
    return 0;
}

// Compares case-insensitively after trimming; an empty value falls back to default_access_.
int CompilerParser::ParseAccess(int* access, const char* text, int length) {
    std::string value = Trimmed(text, length);
    if (value.empty()) {
        *access = default_access_;
    } else if (EqualsNoCase(value, "public")) {
        *access = kPublic;
    } else if (EqualsNoCase(value, "private")) {
        *access = kPrivate;
    } else {
        return Report(
            228, "ZkFUNCTION ACCESS must be \"public\" or \"private\", not \"" + value + "\".");
    }
    return 0;
}

int CompilerParser::ParseErrorOutputLevel(int* bits, const char* text, int length) {
    return ParseKeywordList(bits, text, length, kErrorLevelWords, 3, "ERROROUTPUTLEVEL");
}

int CompilerParser::ParseStandardOutputLevel(int* bits, const char* text, int length) {
    return ParseKeywordList(bits, text, length, kOutputLevelWords, 3, "STANDARDOUTPUTLEVEL");
}

// Records a name as called, with line -1 and no count, unless it is already recorded. The name
// joins called_names_, so DeclareBuiltinFunctions can declare it, but not call_list_, so
// ResolveCalls never checks it. EmitCallSequence skips the count comparison against a first record
// with line -1.
void CompilerParser::RecordCheckedCall(const char* name, int length, const char* file) {
    if (called_name_index_.Find(name, length) >= 0) return;
    auto record = std::make_unique<Function_Resolution_Info>(-1, name, length, file);
    called_names_.push_back(record.get());
    called_name_index_.Add(name, length, static_cast<int>(called_names_.size()) - 1);
    call_records_.push_back(std::move(record));
}
