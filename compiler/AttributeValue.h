// One numbered attribute slot of the tag being compiled. A slot keeps its
// value as a constant (string constant id or immediate), a variable (id and
// scope), a text still to be handled, or a code buffer holding the assembly
// text of an expression compiled for this attribute alone. Nothing is emitted
// while attributes arrive; the tag's code emits the slots it needs.
//
// Slot operations do not report: on failure they leave an error code and
// text in the slot and return 1, and the caller reports them.
#pragma once

#include <memory>
#include <string>

class CompilerParser;
class StringOutput;

class AttributeValue {
   public:
    // Value kinds.
    static constexpr int kMember = 0;
    static constexpr int kIndex = 1;
    static constexpr int kTargetVariable = 2;
    static constexpr int kNamedTarget = 3;
    static constexpr int kReadVariable = 4;
    static constexpr int kFlag = 5;
    static constexpr int kConstant = 6;
    static constexpr int kTextConstant = 7;

    // Variable scopes.
    static constexpr int kLocalScope = 0;
    static constexpr int kGlobalScope = 1;
    static constexpr int kSystemScope = 2;
    static constexpr int kDatabaseScope = 3;
    static constexpr int kNamedLocalScope = 4;
    static constexpr int kUnscoped = 5;

    AttributeValue();
    virtual ~AttributeValue();

    AttributeValue(const AttributeValue&) = delete;
    AttributeValue& operator=(const AttributeValue&) = delete;

    // Empties the slot; the error text and code stay. A code buffer is kept
    // for reuse.
    void Clear();
    int SetConstant(int id, int kind);
    int SetVariable(CompilerParser* parser, const char* text, int length, int kind);
    int SetText(const char* text, int length, int kind);
    // Starts a code buffer for an expression; null with the error set when the
    // slot already holds a value.
    StringOutput* BeginCode(int kind);

    // The text, created empty when there is none.
    std::string& Text();
    const char* TextData(int* length) const;
    const char* PathData(int* length) const;
    bool HasText() const { return text_ != nullptr; }
    bool HasPath() const { return path_ != nullptr; }
    bool HasCode() const { return has_code_; }
    bool IsEmpty() const { return text_ == nullptr && id_ == -1 && !has_code_; }

    const std::string& ErrorText() const { return error_text_; }
    int ErrorCode() const { return error_code_; }
    void SetError(int code, const std::string& text) {
        error_code_ = code;
        error_text_ = text;
    }
    int Kind() const { return kind_; }
    void SetKind(int kind) { kind_ = kind; }
    int Id() const { return id_; }
    int Scope() const { return scope_; }
    int AliasId() const { return alias_id_; }
    int Line() const { return line_; }
    void SetLine(int line) { line_ = line; }
    StringOutput* CodeBuffer() const { return has_code_ ? code_.get() : nullptr; }

    // Characters before the first ':' or '['.
    static int NameLength(const char* text, int length);

    int ParseVariableName(CompilerParser* parser, const char* text, int length);
    int EmitPath(CompilerParser* parser, const char* text, int length, int* count, int read_only);
    int EmitPathPart(CompilerParser* parser, const char* text, int length, int index,
                     int read_only);
    int Emit(CompilerParser* parser, int pop, int read_only, int by_reference);
    int EmitVariable(CompilerParser* parser);

    // FILTER values.
    const char* FilterText(int* length, int* braced);
    int FilterType();
    int SetFilterExpression(CompilerParser* parser);
    int SetFilterVariable(CompilerParser* parser);
    int CompileFilter(CompilerParser* parser, int filter_type, int braced);

   private:
    int line_ = 0;
    int id_ = -1;
    std::unique_ptr<StringOutput> code_;
    bool has_code_ = false;
    std::string error_text_;
    int kind_ = kConstant;
    int error_code_ = 0;
    int scope_ = kUnscoped;
    int alias_id_ = -1;
    std::unique_ptr<std::string> text_;
    std::unique_ptr<std::string> path_;
};
