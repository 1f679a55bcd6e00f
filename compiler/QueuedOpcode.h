// One buffered call of an OpcodeQueueQueue with the source line it was made
// on; `Replay` hands it to the back end after restoring that line. The
// entries live in the queue's arena, which also holds the texts they point to.
#pragma once

class CompilerParser;

// The base entry holds the opcode and source line. Its Replay only restores the line, and every
// subclass's Replay calls it before writing its own opcode.
class QueuedOpcode {
   public:
    QueuedOpcode(int opcode, int line) : opcode_(opcode), line_(line) {}
    virtual ~QueuedOpcode() = default;

    virtual void Replay(CompilerParser* parser);

    int Opcode() const { return opcode_; }
    // Changes the opcode of an entry still in the queue. Subclasses that pass Opcode() read it
    // only when Replay runs, so the change takes effect then.
    void SetOpcode(int opcode) { opcode_ = opcode; }
    int Line() const { return line_; }

   private:
    int opcode_;
    int line_;
};

// An opcode with two integer operands, replayed through WriteOpcode.
class QueuedOpcode_Integer : public QueuedOpcode {
   public:
    QueuedOpcode_Integer(int opcode, int line, int operand, int operand2)
        : QueuedOpcode(opcode, line), operand_(operand), operand2_(operand2) {}
    void Replay(CompilerParser* parser) override;

   private:
    int operand_;
    int operand2_;
};

// An opcode with a floating-point operand kept as a double, replayed through WriteFloatOpcode.
class QueuedOpcode_Double : public QueuedOpcode {
   public:
    QueuedOpcode_Double(int opcode, int line, double value)
        : QueuedOpcode(opcode, line), value_(value) {}
    void Replay(CompilerParser* parser) override;

   private:
    double value_;
};

class QueuedOpcode_Label : public QueuedOpcode {
   public:
    // A label has no opcode, so 0 is stored. Replay writes it from its kind and number alone.
    QueuedOpcode_Label(int line, int kind, int number)
        : QueuedOpcode(0, line), kind_(kind), number_(number) {}
    void Replay(CompilerParser* parser) override;

   private:
    int kind_;
    int number_;
};

// Replay passes the text, its length and the lowercase flag unchanged to WriteTextOperand.
class QueuedOpcode_Text : public QueuedOpcode {
   public:
    // The text is not copied: it must live as long as the entry.
    QueuedOpcode_Text(int opcode, int line, const char* text, int length, int lowercase)
        : QueuedOpcode(opcode, line), text_(text), length_(length), lowercase_(lowercase) {}
    void Replay(CompilerParser* parser) override;

   private:
    const char* text_;
    int length_;
    int lowercase_;
};

class QueuedOpcode_Variable : public QueuedOpcode {
   public:
    // Stores opcode 0 because Replay hands WriteVariableOpcode only pop, id, scope, alias id and
    // reference.
    QueuedOpcode_Variable(int line, int pop, int id, int scope, int alias_id, int reference)
        : QueuedOpcode(0, line),
          pop_(pop),
          id_(id),
          scope_(scope),
          alias_id_(alias_id),
          reference_(reference) {}
    void Replay(CompilerParser* parser) override;

   private:
    int pop_;
    int id_;
    int scope_;
    int alias_id_;
    int reference_;
};

// An opcode that refers to a label by kind and number, replayed through WriteJump.
class QueuedOpcode_With_Label : public QueuedOpcode {
   public:
    QueuedOpcode_With_Label(int opcode, int line, int kind, int number)
        : QueuedOpcode(opcode, line), kind_(kind), number_(number) {}
    void Replay(CompilerParser* parser) override;

   private:
    int kind_;
    int number_;
};

// Like QueuedOpcode_With_Label with one more immediate operand, replayed through
// WriteJumpWithOperand.
class QueuedOpcode_With_Label_and_Immediate : public QueuedOpcode {
   public:
    QueuedOpcode_With_Label_and_Immediate(int opcode, int line, int kind, int number, int immediate)
        : QueuedOpcode(opcode, line), kind_(kind), number_(number), immediate_(immediate) {}
    void Replay(CompilerParser* parser) override;

   private:
    int kind_;
    int number_;
    int immediate_;
};
