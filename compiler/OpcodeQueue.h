// The channel through which the compiler emits opcodes, labels and variable
// pushes and pops. OpcodeQueueOutput hands each call straight to the back end
// (writing a `lineno` whenever the source line changed); OpcodeQueueQueue
// buffers the calls of one expression with their source lines and replays
// them when flushed, making element and member accesses writable when the
// expression asked for it. A parser keeps one queue of each mode and
// switches between them.
#pragma once

#include <utility>
#include <vector>

#include "compiler/QueuedOpcode.h"
#include "compiler/QueuedOpcodeArena.h"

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
    // Back to the state of a new queue: what is still buffered is dropped.
    virtual void Reset() {}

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
    void Reset() override;
    ~OpcodeQueueQueue() override { Destroy(opcodes_); }

    int Size() const { return static_cast<int>(opcodes_.size()); }

   private:
    int Line() const;
    // Builds an entry in the arena and appends it.
    template <class Entry, class... Arguments>
    void Append(Arguments&&... arguments) {
        opcodes_.push_back(new (arena_.Allocate(sizeof(Entry)))
                               Entry(std::forward<Arguments>(arguments)...));
    }
    static void Destroy(std::vector<QueuedOpcode*>& entries);

    QueuedOpcodeArena arena_;
    std::vector<QueuedOpcode*> opcodes_;
    std::vector<QueuedOpcode*> spare_;  // storage for the next replay list
    int replaying_ = 0;
    bool read_only_ = true;
};
