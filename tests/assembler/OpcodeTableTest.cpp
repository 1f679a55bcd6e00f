// Checks the generated opcode table: its shape, the operand layouts the codes
// promise, and finding rows by code.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "assembler/OpcodeTable.h"

namespace {

// Codes and mnemonics are unique. Codes fit in 16 bits with bit 0x2000 clear, and mnemonics are
// lowercase letters, digits and underscore. The top nibble is the operand layout: 0 means none, 5
// means two, and any other value means one.
TEST(OpcodeTable, RowsAgreeWithTheirCodes) {
    std::set<uint32_t> codes;
    std::set<std::string> names;
    std::map<uint32_t, int> groups;
    for (const OpcodeInfo& row : kOpcodeTable) {
        SCOPED_TRACE(row.mnemonic);
        EXPECT_TRUE(codes.insert(row.code).second);
        EXPECT_TRUE(names.insert(row.mnemonic).second);
        EXPECT_EQ(row.code & 0xFFFF0000u, 0u);
        EXPECT_EQ(row.code & 0x2000u, 0u);
        EXPECT_EQ(row.mnemonic_length, static_cast<int>(std::strlen(row.mnemonic)));
        for (const char* c = row.mnemonic; *c; ++c) {
            EXPECT_TRUE((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_');
        }
        uint32_t layout = row.code >> 12;
        // Example: httpn is 0x5113, so its layout is 5 and it takes two operands; retn is 0x003C,
        // so its layout is 0 and it takes none.
        uint32_t expected_count = layout == 0 ? 0 : (layout == 5 ? 2 : 1);
        EXPECT_EQ(row.operand_count, expected_count);
        EXPECT_EQ(row.first_kind == -1, row.operand_count == 0);
        EXPECT_EQ(row.second_kind == -1, row.operand_count < 2);
        // Only layout 8 starts with a float operand, and kind 6 never appears in any row.
        EXPECT_EQ(row.first_kind == kOperandFloat, layout == 8);
        EXPECT_NE(row.first_kind, 6);
        EXPECT_NE(row.second_kind, 6);
        ++groups[row.code >> 8];
    }
    // Rows per high code byte; for example 0x5305 counts under 0x53. The counts add up to 149, one
    // per mnemonic.
    std::map<uint32_t, int> expected = {{0x00, 61}, {0x01, 4}, {0x02, 27}, {0x40, 28}, {0x41, 16},
                                        {0x50, 4},  {0x51, 3}, {0x53, 5},  {0x80, 1}};
    EXPECT_EQ(groups, expected);
}

TEST(OpcodeTable, FindsEveryRowByCode) {
    for (const OpcodeInfo& row : kOpcodeTable) {
        EXPECT_EQ(OpcodeByCode(row.code), &row) << row.mnemonic;
    }
    // Codes with no row, among them 0x5306, one past storegi.
    for (uint32_t code : {0x0001u, 0x021Bu, 0x4000u, 0x5305u + 1, 0x8000u, 0xFFFFu}) {
        EXPECT_EQ(OpcodeByCode(code), nullptr) << code;
    }
}

// One expected row, with -1 for an operand the row does not have.
struct Spot {
    const char* mnemonic;
    uint32_t code;
    int first;
    int second;
};

TEST(OpcodeTable, SpotRows) {
    const Spot spots[] = {
        {"pushf", 0x8003, kOperandFloat, -1},
        {"retn", 0x003C, -1, -1},
        {"call", 0x403D, kOperandFunction, -1},
        {"httpn", 0x5113, kOperandLabel, kOperandInteger},
        {"pushdc", 0x5008, kOperandString, kOperandString},
        {"storegi", 0x5305, kOperandGlobal, kOperandInteger},
        {"poprl", 0x4054, kOperandLocal, -1},
        {"pops", 0x400C, kOperandSystem, -1},
    };
    for (const Spot& spot : spots) {
        const OpcodeInfo* row = OpcodeByCode(spot.code);
        ASSERT_NE(row, nullptr) << spot.mnemonic;
        EXPECT_STREQ(row->mnemonic, spot.mnemonic);
        EXPECT_EQ(row->first_kind, spot.first);
        EXPECT_EQ(row->second_kind, spot.second);
    }
    EXPECT_EQ(kOpRetn, 0x003C);
    EXPECT_EQ(kOpPop3Delete, 0x0108);
    EXPECT_EQ(kOpHttpCf, 0x4112);
}

// These lengths fit a 2-byte code plus 4 bytes per label or integer operand and 8 for a float:
// retn 2, jmp 6, httpn 10, pushf 10.
TEST(OpcodeTable, InstructionLengths) {
    EXPECT_EQ(InstructionLength(kOpRetn), 2);
    EXPECT_EQ(InstructionLength(kOpJmp), 6);
    EXPECT_EQ(InstructionLength(kOpHttpn), 10);
    EXPECT_EQ(InstructionLength(kOpPushf), 10);
}

}  // namespace
