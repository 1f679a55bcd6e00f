// The back end of `zkc1 -d`: a pseudo-C header for Doxygen. The sources are
// compiled and diagnosed as usual, but only two things are written, in the
// order met: every <ZkCOMMENT> block outside a function body as a C block
// comment, and every function the sources define as a declaration
//     value name( value a, variable b );
// with "variable" for a parameter passed by reference. The end of the input
// is not checked, so builtin and unresolved functions are never declared.
#pragma once

#include "compiler/FileCompilerParser.h"

class DoxygenCompilerParser : public FileCompilerParser {
   public:
    DoxygenCompilerParser(Tokenizer* tokenizer, CompilerOutput* output,
                          ExternalCallManager* external_calls, CompilerApplication* application);

    int Comment(const char* text, int length) override;
    void BeginFunction(const char* name, int length, int flags, int output_level, int error_level,
                       int access) override;
    void DeclareParameter(const char* name, int length, int id, int by_value) override;
    void EndFunction() override;
    int EndOfInput(int had_errors) override;

    int Assembly(const char* text, int length) override;
    int WriteOpcode(int opcode, int operand, int operand2) override;
    void WriteJump(int opcode, int kind, int number) override;
    void WriteJumpWithOperand(int opcode, int kind, int number, int operand) override;
    void WriteTextOperand(int opcode, const char* text, int length, int lowercase) override;
    int WriteFloatOpcode(int opcode, double value) override;
    void WriteVariableOpcode(int pop, int id, int scope, int alias_id, int reference) override;
    void WriteLabelName(int kind, int number) override;
    void WriteLabel(int kind, int number) override;
    void DeclareString(CompilerOutput* redirect, const char* text, int length, int id,
                       int mode) override;
    void DeclareVariable(CompilerOutput* redirect, const char* name, int length, int id,
                         int scope) override;
    void WriteLocalized(const char* language, int language_length, const char* key, int key_length,
                        const char* text, int text_length) override;
    void WriteIdent(CompilerOutput* redirect, const char* text, int length) override;
    void DisableLogging() override;
    void EndOfFileComment() override;
    void WriteQuotedString(CompilerOutput* output, const char* text, int length, int mode) override;
    int WriteVersion(int major, int minor) override;
    void WriteCaptured(StringOutput* captured) override;
};
