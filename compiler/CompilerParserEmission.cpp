// Emission support: the string constant pool, variable ids, scratch locals,
// line numbers and the hand-over of the opcode queue.
#include <cstdio>

#include "assembler/Opcode.h"
#include "compiler/CompilerParser.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/Tokenizer.h"

namespace {

// Escape modes 0 and 2 write a text the same way; mode 1 decodes the
// source's backslash escapes. The pool keys a text by the way it is written.
char ModeKey(int mode) { return mode == 1 ? '1' : '0'; }

}  // namespace

int CompilerParser::InternString(const char* text, int length, int mode) {
    if (!constant_owner_->GeneratingCode()) return 0;
    constant_key_.assign(1, ModeKey(mode));
    constant_key_.append(text, length);
    bool added = false;
    int id = constant_pool_->FindOrAdd(constant_key_.data(), static_cast<int>(constant_key_.size()),
                                       *constant_counter_, &added);
    if (!added) return id;
    (*constant_counter_)++;
    DeclareString(DeclarationOutput(), text, length, id, mode);
    return id;
}

int CompilerParser::InternVariable(const char* name, int length, int scope) {
    SymbolTable* table;
    switch (scope) {
        case AttributeValue::kLocalScope:
            table = current_local_table_;
            break;
        case AttributeValue::kGlobalScope:
            table = global_table_;
            break;
        case AttributeValue::kSystemScope:
            table = system_table_;
            break;
        default:
            return InternString(name, length, 1);
    }
    int id = table->Find(name, length);
    if (id >= 0) return id;
    if (!constant_owner_->GeneratingCode()) return 0;
    id = table->Count();
    table->Add(name, length, id);
    DeclareVariable(DeclarationOutput(), name, length, id, scope);
    return id;
}

int CompilerParser::ScratchVariable(const char* prefix, int number) {
    if (!GeneratingCode()) return 0;
    char name[256];
    int length =
        snprintf(name, sizeof(name), "__scratch:%s_%d:%.*s", prefix, number, 32, source_digest_);
    if (length >= static_cast<int>(sizeof(name))) length = sizeof(name) - 1;
    int id = current_scratch_table_->Find(name, length);
    if (id >= 0) return id;
    id = current_local_table_->Count();
    current_local_table_->Add(name, length, id);
    current_scratch_table_->Add(name, length, id);
    DeclareVariable(DeclarationOutput(), name, length, id, AttributeValue::kLocalScope);
    return id;
}

// What a queue still holds after its flush (entries its own replay added) is
// dropped when the parser leaves it.
void CompilerParser::FlushOpcodes() {
    OpcodeQueue* old = opcodes_;
    opcodes_ = pass_through_queue_.get();
    old->Flush();
    old->Reset();
}

void CompilerParser::SelectOpcodeMode(int mode) {
    if (opcodes_->Mode() == mode) return;
    opcodes_->Flush();
    opcodes_->Reset();
    opcodes_ = mode == OpcodeQueue::kBuffering ? buffering_queue_.get() : pass_through_queue_.get();
}

// A call in code that conditional compilation drops is not recorded, so the
// function need not exist, as for calls in expressions.
void CompilerParser::DeclareFunctionCall(const char* name, int length, int argument_count) {
    if (GeneratingCode() && called_name_index_.Find(name, length) < 0) {
        const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : "";
        auto record = std::make_unique<Function_Resolution_Info>(CurrentLine(), name, length, file);
        record->SetCount(argument_count);
        call_list_.push_back(record.get());
        called_names_.push_back(record.get());
        called_name_index_.Add(name, length, static_cast<int>(called_names_.size()) - 1);
        call_records_.push_back(std::move(record));
    }
    opcodes_->TextOperand(kOpCall, name, length, 1);
}

// The `lineno` of a line change goes straight to the back end: going through
// a buffering queue that is being replayed would put it out of order.
void CompilerParser::EmitLineNumber() {
    if (explicit_line_) return;
    int line = CurrentLine();
    if (line == last_line_) return;
    last_line_ = line;
    WriteOpcode(kOpLineno, line, 0);
}

void CompilerParser::EmitExplicitLine(int line) {
    explicit_line_ = 1;
    if (line == last_line_) return;
    last_line_ = line;
    WriteOpcode(kOpLineno, line, 0);
}
