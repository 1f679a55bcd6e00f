/*
 * Emits Doxygen input while the inherited parser still reads and diagnoses the sources. Each
 * comment-block callback outside a function becomes a C block comment. Each function header is
 * built from three callbacks in order: BeginFunction writes the return word and the name,
 * DeclareParameter adds one parameter at a time, and EndFunction closes the list. Every
 * code-generation hook is an empty override, so no opcodes, labels, strings or variables reach the
 * output.
 */
#include "compiler/DoxygenCompilerParser.h"

#include "compiler/CompilerOutput.h"

DoxygenCompilerParser::DoxygenCompilerParser(Tokenizer* tokenizer, CompilerOutput* output,
                                             ExternalCallManager* external_calls,
                                             CompilerApplication* application)
    : FileCompilerParser(tokenizer, output, external_calls, application, -1, -1, kSourceMode) {}

// A "*/" inside the block would end the C comment early; it is written with
// a blank between its two characters.
int DoxygenCompilerParser::Comment(const char* text, int length) {
    // Comment blocks met inside a function body are skipped and still return 0, as a written block
    // does.
    if (InFunction()) return 0;
    Put("/*");
    int run_start = 0;
    for (int i = 0; i + 1 < length; i++) {
        if (text[i] != '*' || text[i + 1] != '/') continue;
        Put(text + run_start, i + 1 - run_start);
        Put(" ");
        run_start = i + 1;
    }
    if (length > run_start) Put(text + run_start, length - run_start);
    Put("*/\n");
    return 0;
}

void DoxygenCompilerParser::BeginFunction(const char* name, int length, int flags, int, int, int) {
    // Bit 2 of the flags suppresses the opening text of the declaration.
    if (flags & 2) return;
    Put("value ");
    Put(name, length);
    Put("( ");
}

void DoxygenCompilerParser::DeclareParameter(const char* name, int length, int id, int by_value) {
    // Id 0 is the first parameter, so only the later ones get a separating comma.
    if (id != 0) Put(", ");
    Put(by_value ? "value " : "variable ");
    Put(name, length);
}

void DoxygenCompilerParser::EndFunction() { Put(" );\n"); }

int DoxygenCompilerParser::EndOfInput(int) { return 0; }

int DoxygenCompilerParser::Assembly(const char*, int) { return 0; }
int DoxygenCompilerParser::WriteOpcode(int, int, int) { return 0; }
void DoxygenCompilerParser::WriteJump(int, int, int) {}
void DoxygenCompilerParser::WriteJumpWithOperand(int, int, int, int) {}
void DoxygenCompilerParser::WriteTextOperand(int, const char*, int, int) {}
int DoxygenCompilerParser::WriteFloatOpcode(int, double) { return 0; }
void DoxygenCompilerParser::WriteVariableOpcode(int, int, int, int, int) {}
void DoxygenCompilerParser::WriteLabelName(int, int) {}
void DoxygenCompilerParser::WriteLabel(int, int) {}
void DoxygenCompilerParser::DeclareString(CompilerOutput*, const char*, int, int, int) {}
void DoxygenCompilerParser::DeclareVariable(CompilerOutput*, const char*, int, int, int) {}
void DoxygenCompilerParser::WriteLocalized(const char*, int, const char*, int, const char*, int) {}
void DoxygenCompilerParser::WriteIdent(CompilerOutput*, const char*, int) {}
void DoxygenCompilerParser::DisableLogging() {}
void DoxygenCompilerParser::EndOfFileComment() {}
void DoxygenCompilerParser::WriteQuotedString(CompilerOutput*, const char*, int, int) {}
int DoxygenCompilerParser::WriteVersion(int, int) { return 0; }
void DoxygenCompilerParser::WriteCaptured(StringOutput*) {}
