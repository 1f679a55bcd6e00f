// A readable listing of generated code for the tests: one instruction per entry, "; " between
// them, text operands in double quotes from the dictionary, floats with %g, other operands as
// numbers. For example: pushnc "a"; pushi 2; add
#pragma once

#include <cstdio>
#include <string>

#include "assembler/OpcodeTable.h"
#include "values/Dictionary.h"
#include "values/Segment.h"

inline std::string ListCode(const Segment& segment, const Dictionary& dictionary, int32_t from = 0,
                            int32_t to = -1) {
    if (to < 0) to = segment.Size();
    std::string listing;
    for (int32_t p = from; p < to;) {
        int16_t raw = 0;
        if (segment.ReadInt16(p, raw) < 0) return listing + " <truncated>";
        uint32_t code = static_cast<uint16_t>(raw);
        const OpcodeInfo* info = OpcodeByCode(code);
        if (!listing.empty()) listing += "; ";
        listing += info != nullptr ? info->mnemonic : "?" + std::to_string(code);
        p += 2;
        if (code & kOpcodeFloatOperand) {
            double value = 0;
            segment.ReadDouble(p, value);
            char text[64];
            std::snprintf(text, sizeof text, " %g", value);
            listing += text;
            p += 8;
            continue;
        }
        int operands = (code & kOpcodeIntOperand) ? ((code & kOpcodeSecondOperand) ? 2 : 1) : 0;
        for (int i = 0; i < operands; i++) {
            int32_t value = 0;
            segment.ReadInt32(p, value);
            p += 4;
            int32_t kind = info == nullptr ? kOperandInteger : (i == 0 ? info->first_kind : info->second_kind);
            if (kind == kOperandString) {
                int32_t length = 0;
                const char* text = dictionary.Get(value, &length);
                listing += " \"" + std::string(text ? text : "", static_cast<size_t>(length)) + "\"";
            } else {
                listing += " " + std::to_string(value);
            }
        }
    }
    return listing;
}
