// FunctionContext: where the assembler writes code. The main code has one (the start
// segment), each internal function one over a segment of its own. A context emits opcodes and
// operands at its own write position, records its labels and the references to them and
// patches those, and maps the identifiers of local variables and parameters to their indexes
// in the function's locals table. Labels are private to their context; a function's context
// lives from its .function to its .endfunction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembler/IdentifierTable.h"

class AssemblerParser;
class Dictionary;
class Function;
class Segment;
class VariableHash;

class FunctionContext {
   public:
    // `identifiers` is owned when the context belongs to a function; the main code shares
    // the parser's global identifier table (and the globals table as its variables).
    FunctionContext(AssemblerParser* parser, Dictionary* dictionary, Function* function,
                    Segment* segment, IdentifierTable* identifiers, VariableHash* variables);
    FunctionContext(const FunctionContext&) = delete;
    FunctionContext& operator=(const FunctionContext&) = delete;
    // Declares a variable: its name goes to the dictionary and the table, its identifier to
    // the identifier table. A non-empty name already in the table (without regard to case) or
    // an identifier already in the identifier table is an error.
    virtual int DeclareVariable(VariableHash* table, IdentifierTable* identifiers,
                                const char* identifier, int32_t identifier_length, const char* name,
                                int32_t name_length);
    virtual ~FunctionContext();
    // Makes a function's context ready for the next function: its labels, references and
    // identifiers are forgotten, keeping their memory.
    void Restart(Function* function, Segment* segment, VariableHash* variables);

    void EmitOpcode(int32_t code);
    void EmitInt32(int32_t value);
    void EmitFloat64(double value);
    int DefineLabel(const char* name, int32_t length);
    // Records a reference to the label at the current position and emits a 0 in its place.
    int ReferenceLabel(const char* name, int32_t length, int32_t opcode, int32_t operand_number);
    // Patches every reference with its displacement, counted from the end of the instruction.
    int ResolveLabels();
    int ResolveLocal(const char* identifier, int32_t length);
    int BindParameter(const char* identifier, int32_t length, int32_t local_index);

    int32_t Position() const { return position_; }
    Segment* CodeSegment() const { return segment_; }
    IdentifierTable* Identifiers() const { return identifiers_; }
    VariableHash* Variables() const { return variables_; }

   private:
    // A use of a label, patched once every label of the context is known.
    struct LabelReference {
        int32_t name_offset;  // in reference_names_
        int32_t name_length;
        int32_t position;  // of the operand
        int32_t opcode;    // of the referring instruction
        int32_t operand_number;
    };

    AssemblerParser* parser_;
    Dictionary* dictionary_;
    Function* function_;
    Segment* segment_;
    IdentifierTable* identifiers_;
    VariableHash* variables_;
    int32_t position_ = 0;
    IdentifierTable labels_;
    std::vector<LabelReference> references_;
    std::string reference_names_;
};
