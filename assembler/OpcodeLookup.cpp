// Perfect-hash lookup of mnemonics: the hash's top byte picks a displacement,
// which XORed with the hash's low seven bits gives the only row the mnemonic
// can be on; one comparison settles it.
#include "assembler/OpcodeLookup.h"

#include <cstring>

#include "assembler/OpcodeTable.h"
#include "core/JenkinsHash.h"

namespace {

constexpr uint32_t kMnemonicSeed = 254;
constexpr uint32_t kLowBitsMask = 0x7F;
constexpr int kTopByteShift = 24;

}  // namespace

const OpcodeInfo* OpcodeLookup::Lookup(const char* mnemonic, int length) const {
    if (mnemonic == nullptr) return nullptr;
    if (length < 0) length = static_cast<int>(std::strlen(mnemonic));
    uint32_t hash = JenkinsHash(mnemonic, static_cast<uint32_t>(length), kMnemonicSeed);
    uint32_t row = kOpcodeDisplacement[hash >> kTopByteShift] ^ (hash & kLowBitsMask);
    if (row >= static_cast<uint32_t>(kOpcodeCount)) return nullptr;
    const OpcodeInfo* info = &kOpcodeTable[row];
    if (info->mnemonic_length != length) return nullptr;
    if (std::memcmp(info->mnemonic, mnemonic, static_cast<size_t>(length)) != 0) return nullptr;
    return info;
}
