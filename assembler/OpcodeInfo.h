// One row of the opcode set: an operation's 16-bit code, its mnemonic and the
// kinds of its operands. The top four bits of a code give the operand layout,
// which every row's operand count agrees with.
#pragma once

#include <cstdint>

// What an operand names, and so what the assembler stores for it.
enum OperandKind : int32_t {
    kOperandNone = -1,
    kOperandInteger = 0,   // signed 32-bit immediate
    kOperandFloat = 1,     // IEEE-754 double, 8 bytes
    kOperandString = 2,    // index of a text in the dictionary
    kOperandSystem = 3,    // index in the system variable table
    kOperandGlobal = 4,    // index in the global variable table
    kOperandLocal = 5,     // index in the current function's locals
    kOperandLabel = 7,     // displacement from the end of the instruction
    kOperandFunction = 8,  // index in the function table
};

struct OpcodeInfo {
    uint32_t code;            // 16-bit operation code, upper half zero
    uint32_t operand_count;   // 0, 1 or 2
    int32_t first_kind;       // OperandKind, -1 without operand
    int32_t second_kind;      // OperandKind, -1 without second operand
    int32_t mnemonic_length;  // bytes of the mnemonic
    const char* mnemonic;     // lower-case letters and '_'
};

// Operand layout bits of a code.
constexpr uint32_t kOpcodeIntOperand = 0x4000;     // one or two 32-bit operands
constexpr uint32_t kOpcodeSecondOperand = 0x1000;  // with 0x4000: two of them
constexpr uint32_t kOpcodeFloatOperand = 0x8000;   // one 64-bit float operand

constexpr int kOpcodeSize = 2;
constexpr int kIntOperandSize = 4;
constexpr int kFloatOperandSize = 8;

// Bytes of an encoded instruction with this code: 2, 6 or 10.
constexpr int InstructionLength(uint32_t code) {
    if (code & kOpcodeFloatOperand) return kOpcodeSize + kFloatOperandSize;
    if (code & kOpcodeIntOperand) {
        return kOpcodeSize + ((code & kOpcodeSecondOperand) ? 2 : 1) * kIntOperandSize;
    }
    return kOpcodeSize;
}
