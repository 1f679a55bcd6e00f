// Checks expression texts that the run-time engine compiles itself (the
// call text of an inline call, the VALUE of ZkDO, filter texts): the text is
// compiled as an ordinary expression, but nothing is written and no constant
// is kept. What the text needs is recorded in the parser it serves: the
// functions it calls, so that the end of input resolves them, and the engine
// version that `++` and `--` require. Having no application, every report
// counts as an error and prints nothing; its text is the last message.
#pragma once

#include "compiler/CompilerParser.h"

class FilterParser : public CompilerParser {
   public:
    explicit FilterParser(CompilerParser* parent);
    ~FilterParser() override;

    CompilerParser* FilterOwner() override { return parent_; }

    int PushOperator(int id, int precedence, int arity, int operand_class, int flags) override;
    int BeginFunctionCall(const char* name, int length, int inline_call) override;
    int PushString(const char* text, int length) override;
    int EndOfInput(int had_errors) override { return had_errors; }

    // The back end: everything is discarded.
    int Assembly(const char*, int) override { return 0; }
    void WriteVariableOpcode(int, int, int, int, int) override {}
    void WriteLabelName(int, int) override {}
    void DeclareString(CompilerOutput*, const char*, int, int, int) override {}
    void DeclareVariable(CompilerOutput*, const char*, int, int, int) override {}
    void WriteLabel(int, int) override {}
    void WriteJump(int, int, int) override {}
    void WriteJumpWithOperand(int, int, int, int) override {}
    void WriteTextOperand(int, const char*, int, int) override {}
    int WriteOpcode(int, int, int) override { return 0; }
    int WriteFloatOpcode(int, double) override { return 0; }
    int WriteVersion(int, int) override { return 0; }
    void WriteLocalized(const char*, int, const char*, int, const char*, int) override {}
    void BeginFunction(const char*, int, int, int, int, int) override {}
    void EndFunction() override {}
    void DeclareParameter(const char*, int, int, int) override {}
    void WriteIdent(CompilerOutput*, const char*, int) override {}
    void DisableLogging() override {}
    void EndOfFileComment() override {}
    CompilerOutput* SetOutput(CompilerOutput*) override { return nullptr; }
    CompilerOutput* CurrentOutput() const override { return nullptr; }
    void WriteCaptured(StringOutput*) override {}

   private:
    CompilerParser* parent_;
};
