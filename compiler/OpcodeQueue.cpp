/*
 * Implements both opcode channels. Each pass-through method first lets the parser emit a `lineno`
 * for a changed line, then calls the matching back-end writer. Each buffering method stores the
 * call with the current line as an entry built in the arena, and Flush replays the entries in
 * order through the parser. Text operands are copied into the arena, so entries never point into
 * the caller's text. Entries are destroyed in place, and their memory comes back only when the
 * arena is reset.
 */
#include "compiler/OpcodeQueue.h"

#include <new>

#include "assembler/Opcode.h"
#include "compiler/CompilerParser.h"

// --- pass-through ---------------------------------------------------------

void OpcodeQueueOutput::Label(int kind, int number) {
    parser_->EmitLineNumber();
    parser_->WriteLabel(kind, number);
}

void OpcodeQueueOutput::Jump(int opcode, int kind, int number) {
    parser_->EmitLineNumber();
    parser_->WriteJump(opcode, kind, number);
}

void OpcodeQueueOutput::JumpWithOperand(int opcode, int kind, int number, int operand) {
    parser_->EmitLineNumber();
    parser_->WriteJumpWithOperand(opcode, kind, number, operand);
}

void OpcodeQueueOutput::TextOperand(int opcode, const char* text, int length, int lowercase) {
    parser_->EmitLineNumber();
    parser_->WriteTextOperand(opcode, text, length, lowercase);
}

int OpcodeQueueOutput::Opcode(int opcode, int operand, int operand2) {
    // A source-file opcode is written without a `lineno` before it.
    if (opcode != kOpSourcefile) parser_->EmitLineNumber();
    return parser_->WriteOpcode(opcode, operand, operand2);
}

int OpcodeQueueOutput::FloatOpcode(int opcode, double value) {
    parser_->EmitLineNumber();
    return parser_->WriteFloatOpcode(opcode, value);
}

void OpcodeQueueOutput::VariableOpcode(int pop, int id, int scope, int alias_id, int reference) {
    parser_->EmitLineNumber();
    parser_->WriteVariableOpcode(pop, id, scope, alias_id, reference);
}

// --- buffering --------------------------------------------------------------

int OpcodeQueueQueue::Line() const { return parser_->CurrentLine(); }

void OpcodeQueueQueue::Label(int kind, int number) {
    Append<QueuedOpcode_Label>(Line(), kind, number);
}

void OpcodeQueueQueue::Jump(int opcode, int kind, int number) {
    Append<QueuedOpcode_With_Label>(opcode, Line(), kind, number);
}

void OpcodeQueueQueue::JumpWithOperand(int opcode, int kind, int number, int operand) {
    Append<QueuedOpcode_With_Label_and_Immediate>(opcode, Line(), kind, number, operand);
}

void OpcodeQueueQueue::TextOperand(int opcode, const char* text, int length, int lowercase) {
    Append<QueuedOpcode_Text>(opcode, Line(), arena_.CopyText(text, length), length, lowercase);
}

int OpcodeQueueQueue::Opcode(int opcode, int operand, int operand2) {
    Append<QueuedOpcode_Integer>(opcode, Line(), operand, operand2);
    // A buffered call has no back-end result yet, so 0 is returned.
    return 0;
}

int OpcodeQueueQueue::FloatOpcode(int opcode, double value) {
    Append<QueuedOpcode_Double>(opcode, Line(), value);
    return 0;
}

void OpcodeQueueQueue::VariableOpcode(int pop, int id, int scope, int alias_id, int reference) {
    Append<QueuedOpcode_Variable>(Line(), pop, id, scope, alias_id, reference);
}

// Entries were placement-constructed in the arena, so only their destructors run here; the memory
// stays in the arena until it is reset.
void OpcodeQueueQueue::Destroy(std::vector<QueuedOpcode*>& entries) {
    for (QueuedOpcode* entry : entries) entry->~QueuedOpcode();
    entries.clear();
}

void OpcodeQueueQueue::Flush() {
    // Replaying may emit a `lineno` through the parser's current queue, which
    // can be this one while the parser switches queues: replay from a list
    // taken out of the queue, so that such an entry is kept for later instead
    // of being appended to the list being walked.
    std::vector<QueuedOpcode*> replay = std::move(spare_);
    // The replay list takes the spare vector's storage and then swaps with opcodes_, leaving
    // opcodes_ empty for calls made during the replay without allocating a new vector.
    replay.clear();
    replay.swap(opcodes_);
    // A Flush entered from inside a replay sees replaying_ above 0 and so leaves the arena alone
    // while the outer loop still walks its entries.
    replaying_++;
    for (QueuedOpcode* queued : replay) {
        if (!read_only_) {
            // read_only_ is cleared by ClearReadOnly and set again only by Reset, so once cleared,
            // every later flush turns read-only element and member accesses into their writable
            // opcodes.
            if (queued->Opcode() == kOpElemRo) queued->SetOpcode(kOpElem);
            if (queued->Opcode() == kOpMembRo) queued->SetOpcode(kOpMemb);
        }
        queued->Replay(parser_);
    }
    replaying_--;
    Destroy(replay);
    // The emptied vector keeps its capacity as storage for the next flush.
    spare_ = std::move(replay);
    // The arena is reused once nothing in it is kept.
    if (opcodes_.empty() && replaying_ == 0) arena_.Reset();
    parser_->EndExplicitLines();
}

// Drops every buffered entry and makes later flushes keep read-only accesses read-only again.
void OpcodeQueueQueue::Reset() {
    Destroy(opcodes_);
    arena_.Reset();
    read_only_ = true;
}
