// A readable listing of generated code for the tests: one instruction per entry, "; " between
// them, text operands in double quotes from the dictionary, floats with %g, jump labels as the
// number of the instruction they lead to ("#3"; "#end" past the last one, "#?" elsewhere), other
// operands as numbers. For example: pushnc "a"; jmp_eq #4; pushi 2; add
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "assembler/OpcodeTable.h"
#include "values/Dictionary.h"
#include "values/Segment.h"

inline std::string ListCode(const Segment& segment, const Dictionary& dictionary, int32_t from = 0,
                            int32_t to = -1) {
    if (to < 0) to = segment.Size();
    std::map<int32_t, int> starts;
    for (int32_t p = from; p < to;) {
        int16_t raw = 0;
        if (segment.ReadInt16(p, raw) < 0) break;
        starts[p] = static_cast<int>(starts.size());
        p += InstructionLength(static_cast<uint16_t>(raw));
    }
    std::string listing;
    for (int32_t p = from; p < to;) {
        int16_t raw = 0;
        if (segment.ReadInt16(p, raw) < 0) return listing + " <truncated>";
        uint32_t code = static_cast<uint16_t>(raw);
        int32_t end = p + InstructionLength(code);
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
            p = end;
            continue;
        }
        int operands = (code & kOpcodeIntOperand) ? ((code & kOpcodeSecondOperand) ? 2 : 1) : 0;
        for (int i = 0; i < operands; i++) {
            int32_t value = 0;
            segment.ReadInt32(p, value);
            p += 4;
            int32_t kind =
                info == nullptr ? kOperandInteger : (i == 0 ? info->first_kind : info->second_kind);
            if (kind == kOperandString) {
                int32_t length = 0;
                const char* text = dictionary.Get(value, &length);
                listing +=
                    " \"" + std::string(text ? text : "", static_cast<size_t>(length)) + "\"";
            } else if (kind == kOperandLabel) {
                int32_t target = end + value;
                auto found = starts.find(target);
                if (target == to) {
                    listing += " #end";
                } else if (found != starts.end()) {
                    listing += " #" + std::to_string(found->second);
                } else {
                    listing += " #?";
                }
            } else {
                listing += " " + std::to_string(value);
            }
        }
    }
    return listing;
}
