// AssemblerParser: gives meaning to every statement of the assembly text. It owns all the
// tables of the compiled program being built (dictionary, global and system variables,
// functions, code segments, identification texts, localization tables), turns directives
// into table entries, resolves each operand to the number that goes into the code, keeps
// the nesting of function declarations, patches every call at the end of the input and
// writes the compiled file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assembler/FunctionContext.h"
#include "assembler/FunctionManager.h"
#include "assembler/IdentList.h"
#include "assembler/IdentifierTable.h"
#include "assembler/LocalizedDictionary.h"
#include "assembler/LocalizedLanguages.h"
#include "assembler/Parser.h"
#include "core/Stack.h"
#include "core/String.h"
#include "values/Dictionary.h"

class AssemblerApplication;
class File;
class Function;
class Segment;
class SegmentManager;
class VariableHash;

class AssemblerParser : public Parser {
   public:
    static constexpr int32_t kFunctionBucketBits = 8;
    static constexpr int32_t kVariableBucketBits = 12;
    static constexpr int32_t kVariableCapacity = 512;
    static constexpr int32_t kLanguageBucketBits = 12;
    static constexpr int32_t kLanguageCapacity = 8;
    static constexpr int32_t kFirstVersion = 0x10001;
    // The first version whose files keep the index of every language.
    static constexpr int32_t kAllLanguagesVersion = 0x10008;
    // The first function's code buffer; it grows as code does and serves the next functions.
    static constexpr int32_t kFunctionSegmentCapacity = 8192;
    // Bytes of the compiled file collected before each write to the file.
    static constexpr int32_t kWriteBufferSize = 1 << 16;

    // `file_name` names the input in error lines.
    AssemblerParser(AssemblerApplication* application, File* input, const char* file_name);
    // Reads text the caller keeps alive for the parser's life.
    AssemblerParser(AssemblerApplication* application, const char* text, int32_t size,
                    const char* file_name);
    ~AssemblerParser() override;

    int ReportError(int code, const String& message) override;
    int DeclareGlobal(const char* identifier, int identifier_length, const char* name,
                      int name_length) override;
    int DeclareSystem(const char* identifier, int identifier_length, const char* name,
                      int name_length) override;
    int DeclareLocal(const char* identifier, int identifier_length, const char* name,
                     int name_length) override;
    int EmitOpcode(int code, int operand_count) override;
    int ResolveOperand(const char* text, int length, int operands_to_come, int kind) override;
    int BeginFunction(const char* name, int length, int flags) override;
    int EndFunction() override;
    int DeclareParameter(const char* identifier, int identifier_length, const char* name,
                         int name_length, int call_type) override;
    int DeclareString(const char* identifier, int identifier_length, const char* text,
                      int text_length) override;
    int DefineLabel(const char* name, int length) override;
    int ParseLocalizedText(const char* text, int length, int& chain_head) override;
    int SetVersion(const char* text, int length) override;
    int AddIdent(const char* text, int length) override;
    int DisableLogging() override;
    int AddLocalized(const char* language, int language_length, const char* key, int key_length,
                     int chain_head) override;

    // A program-level error line; returns 1.
    virtual int ReportProgramError(const String& message);
    // Checks the open declarations and patches every call; 0 or 1. After success the tables of
    // identifiers are gone: no more text can be parsed.
    virtual int EndOfInput();

    // Writes the compiled file into `path` as it is; 0 on success, 1 after reporting a failure
    // under `name` (null: the path). The program puts the file under its output's name
    // (OutputFile), so a failure here leaves nothing of it there. `in_order`: the path cannot be
    // positioned (a pipe, a device written in place), and gets the whole file at its end, in
    // order (TaggedFile::WriteInOrder), or nothing.
    int WriteCompiledFile(const char* path, const unsigned char signature[16],
                          const char* name = nullptr, bool in_order = false);

    int32_t FileVersion() const { return file_version_; }
    Dictionary& GetDictionary() { return dictionary_; }
    LocalizedDictionary& GetLocalizedTexts() { return localized_texts_; }
    SegmentManager& GetSegments() { return *segments_; }

   private:
    // A call whose function operand is patched at the end of the input.
    struct CallReference {
        int32_t name_offset;  // in call_names_
        int32_t name_length;
        Segment* segment;
        int32_t position;  // of the operand
    };

    void Build();
    int ResolveIdentifier(const IdentifierTable& table, const char* text, int length, int code,
                          const char* what);
    bool WriteSections(TaggedFile& file, String& error);

    SegmentManager* segments_ = nullptr;
    AssemblerApplication* application_;
    std::vector<CallReference> call_references_;
    std::string call_names_;
    IdentifierTable global_identifiers_;
    IdentifierTable system_identifiers_;
    IdentifierTable function_names_;
    IdentifierTable string_identifiers_;
    FunctionManager* functions_ = nullptr;
    Function* current_function_ = nullptr;
    FunctionContext* current_context_ = nullptr;
    bool in_external_declaration_ = false;
    // The main code's context, and the context of internal functions, made for the first
    // and then restarted for each.
    std::unique_ptr<FunctionContext> main_context_;
    std::unique_ptr<FunctionContext> function_context_;
    // A zeroed buffer for the next function's code, or null.
    uint8_t* spare_code_ = nullptr;
    int32_t spare_code_capacity_ = 0;
    FunctionContext* saved_main_context_ = nullptr;
    Stack<Function> open_functions_{0};
    VariableHash* globals_ = nullptr;
    VariableHash* system_ = nullptr;
    Dictionary dictionary_;
    LocalizedDictionary localized_texts_;
    LocalizedLanguages languages_;
    IdentList identification_texts_;
    int32_t current_opcode_ = 0;
    int32_t operand_number_ = 0;
    String file_name_;
    int32_t file_version_ = kFirstVersion;
};
