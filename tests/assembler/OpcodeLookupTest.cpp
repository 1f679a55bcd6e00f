// OpcodeLookup finds exactly the 149 mnemonics: every row by its own text, and
// no case variant, proper prefix or extension of any of them.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "assembler/OpcodeLookup.h"
#include "assembler/OpcodeTable.h"

namespace {

// Every row is found both with its exact length and with -1, measured to the terminator. The
// result is the address of that row in kOpcodeTable itself.
TEST(OpcodeLookup, FindsEveryMnemonic) {
    OpcodeLookup lookup;
    for (const OpcodeInfo& row : kOpcodeTable) {
        std::string text(row.mnemonic);
        EXPECT_EQ(lookup.Lookup(text.c_str(), static_cast<int>(text.size())), &row) << text;
        EXPECT_EQ(lookup.Lookup(text.c_str(), -1), &row) << text;
    }
    // pushf is the one row in the 0x80 group: one operand, of float kind.
    const OpcodeInfo* pushf = lookup.Lookup("pushf", -1);
    ASSERT_NE(pushf, nullptr);
    EXPECT_EQ(pushf->code, 0x8003u);
    EXPECT_EQ(pushf->operand_count, 1u);
    EXPECT_EQ(pushf->first_kind, kOperandFloat);
}

TEST(OpcodeLookup, RejectsVariantsOfEveryMnemonic) {
    OpcodeLookup lookup;
    std::set<std::string> mnemonics;
    for (const OpcodeInfo& row : kOpcodeTable) mnemonics.insert(row.mnemonic);
    // For each mnemonic the variants tried are: all upper case, first letter upper, last letter
    // upper, every proper prefix including the empty one, ten one-character extensions, and a
    // leading or trailing space.
    for (const std::string& text : mnemonics) {
        std::set<std::string> variants;
        std::string upper = text;
        // Characters are passed to toupper as unsigned char, since a negative char value is
        // undefined for it.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        variants.insert(upper);
        std::string first_upper = text;
        first_upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        variants.insert(first_upper);
        std::string last_upper = text;
        last_upper.back() =
            static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
        variants.insert(last_upper);
        for (size_t n = 0; n < text.size(); ++n) variants.insert(text.substr(0, n));
        for (char c : std::string("aeinrstz_0")) variants.insert(text + c);
        variants.insert(text + " ");
        variants.insert(" " + text);
        for (const std::string& variant : variants) {
            if (mnemonics.count(variant) != 0) continue;  // "pop" is a prefix of "pops"
            EXPECT_EQ(lookup.Lookup(variant.data(), static_cast<int>(variant.size())), nullptr)
                << "'" << variant << "' from " << text;
        }
    }
}

// The length bounds the compare: 5 bytes of "pushix" give "pushi" and a hit, 4 bytes of "pushi"
// give "push" and a miss. Empty text and a null pointer with -1 give null.
TEST(OpcodeLookup, LengthLimitsTheText) {
    OpcodeLookup lookup;
    EXPECT_NE(lookup.Lookup("pushix", 5), nullptr);
    EXPECT_EQ(lookup.Lookup("pushi", 4), nullptr);
    EXPECT_EQ(lookup.Lookup("", 0), nullptr);
    EXPECT_EQ(lookup.Lookup(nullptr, -1), nullptr);
}

}  // namespace
