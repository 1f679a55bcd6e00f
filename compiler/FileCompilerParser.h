// The default back end of zkc1: writes the assembly text that zkasm reads.
// Every item begins with a line feed; instructions are a tab, the mnemonic
// and tab-separated operands with their prefixes.
#pragma once

#include "compiler/CompilerParser.h"

class FileCompilerParser : public CompilerParser {
   public:
    // The output is borrowed: the caller owns it, and a caller that swaps in
    // another output restores it.
    FileCompilerParser(Tokenizer* tokenizer, CompilerOutput* output,
                       ExternalCallManager* external_calls, CompilerApplication* application,
                       int default_output_level, int default_access, int mode,
                       SymbolTable* current_local = nullptr, SymbolTable* global = nullptr,
                       SymbolTable* system = nullptr);
    // Releases only: what is still buffered stays in the output, which its owner flushes or
    // drops (Finish hands the end of a run over).
    ~FileCompilerParser() override;

    // Ends the run's output, after the last file is parsed: code generation resumes where a
    // false conditional block is still open, what the back end keeps for the end is written,
    // and the output is flushed. Called once, by the owner of a run whose output is kept; a
    // run that failed is simply deleted.
    virtual void Finish();
    // Makes end-of-input processing run at the end of the file parsed next.
    virtual void SetLastFile() { last_file_ = 1; }
    int EndOfInput(int had_errors) override;
    int Assembly(const char* text, int length) override;
    void WriteVariableOpcode(int pop, int id, int scope, int alias_id, int reference) override;

    void WriteLabelName(int kind, int number) override;
    void DeclareString(CompilerOutput* redirect, const char* text, int length, int id,
                       int mode) override;
    void DeclareVariable(CompilerOutput* redirect, const char* name, int length, int id,
                         int scope) override;
    void WriteLabel(int kind, int number) override;
    void WriteJump(int opcode, int kind, int number) override;
    void WriteJumpWithOperand(int opcode, int kind, int number, int operand) override;
    void WriteTextOperand(int opcode, const char* text, int length, int lowercase) override;
    int WriteOpcode(int opcode, int operand, int operand2) override;
    int WriteFloatOpcode(int opcode, double value) override;
    int WriteVersion(int major, int minor) override;
    void WriteLocalized(const char* language, int language_length, const char* key, int key_length,
                        const char* text, int text_length) override;
    void BeginFunction(const char* name, int length, int flags, int output_level, int error_level,
                       int access) override;
    void EndFunction() override;
    void DeclareParameter(const char* name, int length, int id, int by_value) override;
    void WriteIdent(CompilerOutput* redirect, const char* text, int length) override;
    void DisableLogging() override;
    void EndOfFileComment() override;
    CompilerOutput* SetOutput(CompilerOutput* output) override;
    CompilerOutput* CurrentOutput() const override { return output_; }
    void WriteCaptured(StringOutput* captured) override;
    // A tab and the text in double quotes. Double quotes, NUL bytes and (in
    // modes 0 and 2) backslashes are written as \22, \00 and \5c; mode 1 reads
    // the source's escapes: a doubled backslash is one backslash, a single one
    // is dropped.
    virtual void WriteQuotedString(CompilerOutput* output, const char* text, int length, int mode);

    // The engine version required by a `.version` minor number, 0 for none.
    static double MinimumEngineVersion(int minor);

   protected:
    void Put(const char* text, int length);
    void Put(const char* text);
    void PutInt(int value);
    double TargetEngineVersion() const;

    CompilerOutput* output_;
    int last_file_ = 0;
};
