// The channel through which the compiler emits opcodes, labels and variable
// pushes and pops. OpcodeQueueOutput hands each call straight to the back end
// (writing a `lineno` whenever the source line changed); OpcodeQueueQueue
// buffers the calls of one expression with their source lines and replays
// them when flushed, making element and member accesses writable when the
// expression asked for it.
#pragma once

#include <memory>
#include <vector>

#include "compiler/QueuedOpcode.h"

class CompilerParser;

class OpcodeQueue {
 public:
  static constexpr int kPassThrough = 0;
  static constexpr int kBuffering = 1;

  OpcodeQueue(CompilerParser* parser, int mode) : parser_(parser), mode_(mode) {}
  virtual ~OpcodeQueue() = default;

  OpcodeQueue(const OpcodeQueue&) = delete;
  OpcodeQueue& operator=(const OpcodeQueue&) = delete;

  virtual void ClearReadOnly() = 0;
  virtual void Label(int kind, int number) = 0;
  virtual void Jump(int opcode, int kind, int number) = 0;
  virtual void JumpWithOperand(int opcode, int kind, int number, int operand) = 0;
  virtual void TextOperand(int opcode, const char* text, int length, int lowercase) = 0;
  // The back end's result when passed straight through, else 0.
  virtual int Opcode(int opcode, int operand, int operand2) = 0;
  virtual int FloatOpcode(int opcode, double value) = 0;
  virtual void VariableOpcode(int pop, int id, int scope, int alias_id, int reference) = 0;
  virtual void Flush() = 0;

  // This queue when it already has the mode; otherwise flushes and deletes
  // it and returns a new queue of the mode for the same parser.
  OpcodeQueue* SetMode(int mode);
  int Mode() const { return mode_; }

 protected:
  CompilerParser* parser_;

 private:
  int mode_;
};

class OpcodeQueueOutput : public OpcodeQueue {
 public:
  explicit OpcodeQueueOutput(CompilerParser* parser) : OpcodeQueue(parser, kPassThrough) {}

  void ClearReadOnly() override {}
  void Label(int kind, int number) override;
  void Jump(int opcode, int kind, int number) override;
  void JumpWithOperand(int opcode, int kind, int number, int operand) override;
  void TextOperand(int opcode, const char* text, int length, int lowercase) override;
  int Opcode(int opcode, int operand, int operand2) override;
  int FloatOpcode(int opcode, double value) override;
  void VariableOpcode(int pop, int id, int scope, int alias_id, int reference) override;
  void Flush() override {}
};

class OpcodeQueueQueue : public OpcodeQueue {
 public:
  explicit OpcodeQueueQueue(CompilerParser* parser) : OpcodeQueue(parser, kBuffering) {}

  void ClearReadOnly() override { read_only_ = false; }
  void Label(int kind, int number) override;
  void Jump(int opcode, int kind, int number) override;
  void JumpWithOperand(int opcode, int kind, int number, int operand) override;
  void TextOperand(int opcode, const char* text, int length, int lowercase) override;
  int Opcode(int opcode, int operand, int operand2) override;
  int FloatOpcode(int opcode, double value) override;
  void VariableOpcode(int pop, int id, int scope, int alias_id, int reference) override;
  void Flush() override;

  int Size() const { return static_cast<int>(opcodes_.size()); }

 private:
  int Line() const;

  std::vector<std::unique_ptr<QueuedOpcode>> opcodes_;
  bool read_only_ = true;
};
