// Code emission into a segment, labels, and the identifiers of locals.
#include "assembler/FunctionContext.h"

#include "assembler/AssemblerParser.h"
#include "assembler/OpcodeInfo.h"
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

String Message(const char* prefix, const char* text, int32_t length, const char* suffix = "") {
    String message(prefix);
    message.Append(text, length);
    message += suffix;
    return message;
}

}  // namespace

FunctionContext::FunctionContext(AssemblerParser* parser, Dictionary* dictionary,
                                 Function* function, Segment* segment,
                                 ResolvablePlaceHolderTree* identifiers, VariableHash* variables)
    : parser_(parser),
      dictionary_(dictionary),
      function_(function),
      segment_(segment),
      identifiers_(identifiers),
      variables_(variables) {}

FunctionContext::~FunctionContext() {
    if (function_ != nullptr) delete identifiers_;
}

// Identifiers arrive as pieces of the input text; the trees want NUL-terminated keys.
const char* FunctionContext::Key(const char* text, int32_t length) {
    scratch_.Assign(text, length);
    return scratch_.Text();
}

void FunctionContext::EmitOpcode(int32_t code) {
    position_ = segment_->WriteInt16(position_, static_cast<int16_t>(code));
}

void FunctionContext::EmitInt32(int32_t value) {
    position_ = segment_->WriteInt32(position_, value);
}

void FunctionContext::EmitFloat64(double value) {
    position_ = segment_->WriteDouble(position_, value);
}

int FunctionContext::DefineLabel(const char* name, int32_t length) {
    if (labels_.Find(Key(name, length)) != nullptr) {
        return parser_->ReportError(kErrorDuplicateLabel,
                                    Message("Duplicate label: ", name, length));
    }
    labels_.Insert(new ResolvablePlaceHolder(name, length, position_, nullptr, 0, 0));
    return 0;
}

int FunctionContext::ReferenceLabel(const char* name, int32_t length, int32_t opcode,
                                    int32_t operand_number) {
    references_.Insert(
        new ResolvablePlaceHolder(name, length, position_, nullptr, opcode, operand_number),
        ListPosition::kTail);
    EmitInt32(0);
    return 0;
}

int FunctionContext::ResolveLabels() {
    for (ResolvablePlaceHolder* reference = references_.First(); reference != nullptr;
         reference = references_.Next()) {
        ResolvablePlaceHolder* label = labels_.Find(reference->Name());
        if (label == nullptr) {
            return parser_->ReportError(
                kErrorUndefinedLabel,
                Message("Label ", reference->Name(), reference->Length(), " not defined"));
        }
        int32_t displacement = label->Value() - reference->Value() - kIntOperandSize;
        // A second 32-bit operand after the label still belongs to the instruction.
        if (reference->OperandNumber() == 1 &&
            (static_cast<uint32_t>(reference->Opcode()) & kOpcodeSecondOperand) != 0) {
            displacement -= kIntOperandSize;
        }
        segment_->WriteInt32(reference->Value(), displacement);
    }
    return 0;
}

int FunctionContext::ResolveLocal(const char* identifier, int32_t length) {
    ResolvablePlaceHolder* entry = identifiers_->Find(Key(identifier, length));
    if (entry == nullptr) {
        return parser_->ReportError(
            kErrorUnresolvedLocal,
            Message("Reference to local ", identifier, length, " not resolvable"));
    }
    EmitInt32(entry->Value());
    return 0;
}

int FunctionContext::BindParameter(const char* identifier, int32_t length, int32_t local_index) {
    if (identifiers_->Find(Key(identifier, length)) != nullptr) {
        return parser_->ReportError(
            kErrorDuplicateParameter,
            Message("Duplicate parameter identifier: ", identifier, length));
    }
    identifiers_->Insert(new ResolvablePlaceHolder(identifier, length, local_index, nullptr, 0, 0));
    return 0;
}

int FunctionContext::DeclareVariable(VariableHash* table, ResolvablePlaceHolderTree* tree,
                                     const char* identifier, int32_t identifier_length,
                                     const char* name, int32_t name_length) {
    Variable* existing = nullptr;
    if (name_length > 0 && table->Lookup(&existing, name, name_length, false)) {
        return parser_->ReportError(kErrorDuplicateVariable,
                                    Message("Duplicate variable ", name, name_length));
    }
    if (tree->Find(Key(identifier, identifier_length)) != nullptr) {
        return parser_->ReportError(
            kErrorDuplicateIdentifier,
            Message("Duplicate variable identifier ", identifier, identifier_length));
    }
    int32_t name_index = dictionary_->Add(name, name_length);
    int32_t entry = table->InsertId(name_index);
    tree->Insert(new ResolvablePlaceHolder(identifier, identifier_length, entry, nullptr, 0, 0));
    return 0;
}
