// The back end of `zkc1 -L`: compiles the sources as usual but writes only
// the list of source lines that carry code, the lines for which a `lineno`
// instruction is emitted. The list is one decimal number and a line feed per
// distinct line, in ascending order, and nothing else; it is written by Finish.
// Included files are not read and the end of the input
// is not checked.
#pragma once

#include "compiler/FileCompilerParser.h"
#include "core/SplayTree.h"

class CoverageCompilerParser : public FileCompilerParser {
   public:
    CoverageCompilerParser(Tokenizer* tokenizer, CompilerOutput* output,
                           ExternalCallManager* external_calls, CompilerApplication* application,
                           int default_output_level, int default_access, int mode);
    // Writes the list to the output and flushes it.
    void Finish() override;

    int EndOfInput(int had_errors) override;
    int CompleteTag(int self_closing) override;
    int Assembly(const char* text, int length) override;
    int Comment(const char* text, int length) override;

    int WriteOpcode(int opcode, int operand, int operand2) override;
    void WriteJump(int opcode, int kind, int number) override;
    void WriteJumpWithOperand(int opcode, int kind, int number, int operand) override;
    void WriteTextOperand(int opcode, const char* text, int length, int lowercase) override;
    int WriteFloatOpcode(int opcode, double value) override;
    void EndOfFileComment() override;

    void WriteVariableOpcode(int pop, int id, int scope, int alias_id, int reference) override;
    void WriteLabelName(int kind, int number) override;
    void WriteLabel(int kind, int number) override;
    void DeclareString(CompilerOutput* redirect, const char* text, int length, int id,
                       int mode) override;
    void DeclareVariable(CompilerOutput* redirect, const char* name, int length, int id,
                         int scope) override;
    void WriteLocalized(const char* language, int language_length, const char* key, int key_length,
                        const char* text, int text_length) override;
    void BeginFunction(const char* name, int length, int flags, int output_level, int error_level,
                       int access) override;
    void EndFunction() override;
    void DeclareParameter(const char* name, int length, int id, int by_value) override;
    void WriteIdent(CompilerOutput* redirect, const char* text, int length) override;
    void DisableLogging() override;
    void WriteQuotedString(CompilerOutput* output, const char* text, int length, int mode) override;
    int WriteVersion(int major, int minor) override;
    void WriteCaptured(StringOutput* captured) override;

   private:
    // The line numbers, each item its own key.
    SplayTree<int, int> lines_;
};
