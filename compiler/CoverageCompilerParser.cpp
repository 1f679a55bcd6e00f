/*
 * Compiles as usual while every output hook but one writes nothing: WriteOpcode records each
 * kOpLineno operand once while code is generated, and Finish writes those lines from a splay tree.
 * The other instruction writers only call EmitLineNumber. ZkINCLUDE tags are dropped, and the
 * end-of-input check always succeeds.
 */
#include "compiler/CoverageCompilerParser.h"

#include <charconv>

#include "assembler/Opcode.h"
#include "compiler/CompilerOutput.h"
#include "compiler/TagIds.h"

CoverageCompilerParser::CoverageCompilerParser(Tokenizer* tokenizer, CompilerOutput* output,
                                               ExternalCallManager* external_calls,
                                               CompilerApplication* application,
                                               int default_output_level, int default_access,
                                               int mode)
    : FileCompilerParser(tokenizer, output, external_calls, application, default_output_level,
                         default_access, mode),
      lines_(1) {}

void CoverageCompilerParser::Finish() {
    // The list belongs in the real output, also when a false conditional block
    // is still open.
    ResumeCodeGeneration();
    if (output_ == nullptr) return;
    // Sixteen bytes hold any int's digits and sign with room for the line feed, which is why
    // to_chars gets one byte less. Example: 42 writes "42\n", three bytes.
    char digits[16];
    // Minimum and Successor walk the tree in ascending order.
    for (int* line = lines_.Minimum(); line != nullptr; line = lines_.Successor(*line)) {
        char* end = std::to_chars(digits, digits + sizeof(digits) - 1, *line).ptr;
        *end++ = '\n';
        output_->Write(digits, static_cast<int>(end - digits));
    }
    output_->Flush();
}

// Always succeeds, so no end-of-input check is made.
int CoverageCompilerParser::EndOfInput(int) { return 0; }

// Included files are not read: their lines are not this file's.
int CoverageCompilerParser::CompleteTag(int self_closing) {
    // ZkINCLUDE is dropped, but the tag state is reset as the base completion does.
    if (current_tag_id_ != kTagInclude) return CompilerParser::CompleteTag(self_closing);
    current_tag_id_ = -1;
    current_attribute_code_ = 0;
    return 0;
}

int CoverageCompilerParser::Assembly(const char*, int) { return 0; }

int CoverageCompilerParser::Comment(const char*, int) { return 0; }

int CoverageCompilerParser::WriteOpcode(int opcode, int operand, int) {
    if (opcode == kOpLineno) {
        // Lines of code that conditional compilation drops carry no code.
        if (GeneratingCode() && lines_.Find(operand) == nullptr) lines_.Insert(new int(operand));
    } else if (opcode != kOpSourcefile) {
        EmitLineNumber();
    }
    return 0;
}

void CoverageCompilerParser::WriteJump(int, int, int) { EmitLineNumber(); }

void CoverageCompilerParser::WriteJumpWithOperand(int, int, int, int) { EmitLineNumber(); }

void CoverageCompilerParser::WriteTextOperand(int, const char*, int, int) { EmitLineNumber(); }

int CoverageCompilerParser::WriteFloatOpcode(int, double) {
    EmitLineNumber();
    return 0;
}

void CoverageCompilerParser::EndOfFileComment() { EmitLineNumber(); }

// These hooks write nothing. WriteVersion returns 0, so callers that pass its result on, such as
// EmitCapture, still succeed.
void CoverageCompilerParser::WriteVariableOpcode(int, int, int, int, int) {}
void CoverageCompilerParser::WriteLabelName(int, int) {}
void CoverageCompilerParser::WriteLabel(int, int) {}
void CoverageCompilerParser::DeclareString(CompilerOutput*, const char*, int, int, int) {}
void CoverageCompilerParser::DeclareVariable(CompilerOutput*, const char*, int, int, int) {}
void CoverageCompilerParser::WriteLocalized(const char*, int, const char*, int, const char*, int) {}
void CoverageCompilerParser::BeginFunction(const char*, int, int, int, int, int) {}
void CoverageCompilerParser::EndFunction() {}
void CoverageCompilerParser::DeclareParameter(const char*, int, int, int) {}
void CoverageCompilerParser::WriteIdent(CompilerOutput*, const char*, int) {}
void CoverageCompilerParser::DisableLogging() {}
void CoverageCompilerParser::WriteQuotedString(CompilerOutput*, const char*, int, int) {}
int CoverageCompilerParser::WriteVersion(int, int) { return 0; }
void CoverageCompilerParser::WriteCaptured(StringOutput*) {}
