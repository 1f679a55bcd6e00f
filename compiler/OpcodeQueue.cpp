#include "compiler/OpcodeQueue.h"

#include "assembler/Opcode.h"
#include "compiler/CompilerParser.h"

OpcodeQueue* OpcodeQueue::SetMode(int mode) {
  if (mode == mode_) return this;
  CompilerParser* parser = parser_;
  Flush();
  delete this;
  if (mode == kBuffering) return new OpcodeQueueQueue(parser);
  return new OpcodeQueueOutput(parser);
}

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
  opcodes_.push_back(std::make_unique<QueuedOpcode_Label>(Line(), kind, number));
}

void OpcodeQueueQueue::Jump(int opcode, int kind, int number) {
  opcodes_.push_back(std::make_unique<QueuedOpcode_With_Label>(opcode, Line(), kind, number));
}

void OpcodeQueueQueue::JumpWithOperand(int opcode, int kind, int number, int operand) {
  opcodes_.push_back(std::make_unique<QueuedOpcode_With_Label_and_Immediate>(opcode, Line(), kind, number, operand));
}

void OpcodeQueueQueue::TextOperand(int opcode, const char* text, int length, int lowercase) {
  opcodes_.push_back(std::make_unique<QueuedOpcode_Text>(opcode, Line(), text, length, lowercase));
}

int OpcodeQueueQueue::Opcode(int opcode, int operand, int operand2) {
  opcodes_.push_back(std::make_unique<QueuedOpcode_Integer>(opcode, Line(), operand, operand2));
  return 0;
}

int OpcodeQueueQueue::FloatOpcode(int opcode, double value) {
  opcodes_.push_back(std::make_unique<QueuedOpcode_Double>(opcode, Line(), value));
  return 0;
}

void OpcodeQueueQueue::VariableOpcode(int pop, int id, int scope, int alias_id, int reference) {
  opcodes_.push_back(std::make_unique<QueuedOpcode_Variable>(Line(), pop, id, scope, alias_id, reference));
}

void OpcodeQueueQueue::Flush() {
  // Replaying may emit a `lineno` through the parser's current queue, which
  // can be this one while `SetMode` flushes it: replay from a list taken out
  // of the queue, so that such an entry is kept for later instead of being
  // appended to the list being walked.
  std::vector<std::unique_ptr<QueuedOpcode>> replay;
  replay.swap(opcodes_);
  for (auto& queued : replay) {
    if (!read_only_) {
      if (queued->Opcode() == kOpElemRo) queued->SetOpcode(kOpElem);
      if (queued->Opcode() == kOpMembRo) queued->SetOpcode(kOpMemb);
    }
    queued->Replay(parser_);
  }
  parser_->EndExplicitLines();
}
