// Finds an opcode row by its code through the generated rows-by-code order.
#include "assembler/OpcodeTable.h"

const OpcodeInfo* OpcodeByCode(uint32_t code) {
    int low = 0;
    int high = kOpcodeCount - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        const OpcodeInfo* row = &kOpcodeTable[kOpcodeRowsByCode[middle]];
        if (row->code == code) return row;
        if (row->code < code) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return nullptr;
}
