// Code emission into a segment, labels, and the identifiers of locals.
#include "assembler/FunctionContext.h"

#include "assembler/AssemblerParser.h"
#include "assembler/OpcodeInfo.h"
#include "core/String.h"
#include "values/Dictionary.h"
#include "values/Segment.h"
#include "values/VariableHash.h"

namespace {

constexpr int kErrorDuplicateLabel = 316;
constexpr int kErrorDuplicateParameter = 329;
constexpr int kErrorDuplicateVariable = 330;
constexpr int kErrorDuplicateIdentifier = 331;
constexpr int kErrorUnresolvedLocal = 332;
constexpr int kErrorUndefinedLabel = 333;

// Builds prefix, then exactly `length` bytes of text, then suffix, so the text need not end in a
// NUL.
String Message(const char* prefix, const char* text, int32_t length, const char* suffix = "") {
    String message(prefix);
    message.Append(text, length);
    message += suffix;
    return message;
}

}  // namespace

FunctionContext::FunctionContext(AssemblerParser* parser, Dictionary* dictionary,
                                 Function* function, Segment* segment, IdentifierTable* identifiers,
                                 VariableHash* variables)
    : parser_(parser),
      dictionary_(dictionary),
      function_(function),
      segment_(segment),
      identifiers_(identifiers),
      variables_(variables) {}

// Only a function's context owns its identifier table; the main code's context has no function and
// leaves the shared global table alone.
FunctionContext::~FunctionContext() {
    if (function_ != nullptr) delete identifiers_;
}

// The identifier table is reset, not replaced, so the owned table is reused by the next function;
// the write position restarts at 0 in the new segment.
void FunctionContext::Restart(Function* function, Segment* segment, VariableHash* variables) {
    function_ = function;
    segment_ = segment;
    variables_ = variables;
    position_ = 0;
    labels_.Reset();
    references_.clear();
    reference_names_.clear();
    identifiers_->Reset();
}

void FunctionContext::EmitOpcode(int32_t code) {
    // Opcodes take 16 bits; each Write call returns the position just past what it wrote, which
    // becomes the next write position.
    position_ = segment_->WriteInt16(position_, static_cast<int16_t>(code));
}

void FunctionContext::EmitInt32(int32_t value) {
    position_ = segment_->WriteInt32(position_, value);
}

void FunctionContext::EmitFloat64(double value) {
    position_ = segment_->WriteDouble(position_, value);
}

int FunctionContext::DefineLabel(const char* name, int32_t length) {
    // A label's value is the write position when it is defined; a second definition of the same
    // name in this context is reported and the first is kept.
    if (!labels_.Insert(name, length, position_)) {
        return parser_->ReportError(kErrorDuplicateLabel,
                                    Message("Duplicate label: ", name, length));
    }
    return 0;
}

int FunctionContext::ReferenceLabel(const char* name, int32_t length, int32_t opcode,
                                    int32_t operand_number) {
    // The name is kept in one shared string by offset and length, so no reference holds a pointer
    // into text that may later move.
    references_.push_back(LabelReference{static_cast<int32_t>(reference_names_.size()), length,
                                         position_, opcode, operand_number});
    reference_names_.append(name, static_cast<size_t>(length));
    // The placeholder reserves the operand's bytes, keeping later positions where they will be
    // once patched.
    EmitInt32(0);
    return 0;
}

// Must run after every label of the context is defined; the first undefined label stops the pass
// and is reported, leaving later references unpatched.
int FunctionContext::ResolveLabels() {
    for (const LabelReference& reference : references_) {
        const char* name = reference_names_.data() + reference.name_offset;
        const int32_t* label = labels_.Find(name, reference.name_length);
        if (label == nullptr) {
            return parser_->ReportError(
                kErrorUndefinedLabel,
                Message("Label ", name, reference.name_length, " not defined"));
        }
        // With a label at 100 and the operand at 40, the displacement is 60 minus the operand
        // size: the distance from the end of this operand to the label.
        int32_t displacement = *label - reference.position - kIntOperandSize;
        // A second 32-bit operand after the label still belongs to the instruction.
        if (reference.operand_number == 1 &&
            (static_cast<uint32_t>(reference.opcode) & kOpcodeSecondOperand) != 0) {
            displacement -= kIntOperandSize;
        }
        segment_->WriteInt32(reference.position, displacement);
    }
    return 0;
}

int FunctionContext::ResolveLocal(const char* identifier, int32_t length) {
    // Each hit emits the local's index as a 32-bit operand; a miss emits nothing and is reported.
    const int32_t* entry = identifiers_->Find(identifier, length);
    if (entry == nullptr) {
        return parser_->ReportError(
            kErrorUnresolvedLocal,
            Message("Reference to local ", identifier, length, " not resolvable"));
    }
    EmitInt32(*entry);
    return 0;
}

int FunctionContext::BindParameter(const char* identifier, int32_t length, int32_t local_index) {
    // Binds the identifier to the index AddParameter gave the parameter; a repeated identifier is
    // reported and the first binding is kept.
    if (!identifiers_->Insert(identifier, length, local_index)) {
        return parser_->ReportError(
            kErrorDuplicateParameter,
            Message("Duplicate parameter identifier: ", identifier, length));
    }
    return 0;
}

int FunctionContext::DeclareVariable(VariableHash* table, IdentifierTable* identifiers,
                                     const char* identifier, int32_t identifier_length,
                                     const char* name, int32_t name_length) {
    Variable* existing = nullptr;
    // An empty name skips the table check, so several nameless variables can be declared as long
    // as their identifiers differ.
    if (name_length > 0 && table->Lookup(&existing, name, name_length, false)) {
        return parser_->ReportError(kErrorDuplicateVariable,
                                    Message("Duplicate variable ", name, name_length));
    }
    if (identifiers->Find(identifier, identifier_length) != nullptr) {
        return parser_->ReportError(
            kErrorDuplicateIdentifier,
            Message("Duplicate variable identifier ", identifier, identifier_length));
    }
    // Both checks come before any change, so a reported duplicate leaves the dictionary, the table
    // and the identifiers as they were.
    int32_t name_index = dictionary_->Add(name, name_length);
    int32_t entry = table->InsertId(name_index);
    // The identifier maps to the table's entry index, which ResolveLocal later emits as the
    // operand.
    identifiers->Insert(identifier, identifier_length, entry);
    return 0;
}
