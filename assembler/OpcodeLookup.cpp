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

// The assembler looks a mnemonic up for every instruction, so mnemonics of up to 16 bytes are
// also kept in a small table keyed by their bytes, zero-padded to two words: one multiply, one
// or two slot reads and two word comparisons. It holds every such mnemonic, so a text of up to
// 16 bytes missing from it is no mnemonic.
class ShortMnemonics {
   public:
    static constexpr int kLongest = 16;

    ShortMnemonics() {
        for (int row = 0; row < kOpcodeCount; ++row) {
            const OpcodeInfo& info = kOpcodeTable[row];
            if (info.mnemonic_length > kLongest) continue;
            Key key = KeyOf(info.mnemonic, info.mnemonic_length);
            size_t i = SlotOf(key);
            while (slots_[i].info != nullptr) i = (i + 1) % kSlots;
            slots_[i] = Slot{key, &info};
        }
    }

    const OpcodeInfo* Find(const char* text, int length) const {
        Key key = KeyOf(text, length);
        for (size_t i = SlotOf(key);; i = (i + 1) % kSlots) {
            const Slot& slot = slots_[i];
            if (slot.info == nullptr) return nullptr;
            if (slot.key.low == key.low && slot.key.high == key.high &&
                slot.key.length == key.length) {
                return slot.info;
            }
        }
    }

   private:
    static constexpr size_t kSlots = 512;
    struct Key {
        uint64_t low;
        uint64_t high;
        int length;
    };
    struct Slot {
        Key key;
        const OpcodeInfo* info;
    };

    // Little-endian words built byte by byte: a copy through memory would stall on loading
    // the words back.
    static Key KeyOf(const char* text, int length) {
        Key key{0, 0, length};
        for (int i = 0; i < length; ++i) {
            const uint64_t byte = static_cast<unsigned char>(text[i]);
            if (i < 8) {
                key.low |= byte << (8 * i);
            } else {
                key.high |= byte << (8 * (i - 8));
            }
        }
        return key;
    }
    static size_t SlotOf(const Key& key) {
        uint64_t hash = (key.low ^ (key.high * 0x9E3779B97F4A7C15ull) ^ uint64_t(key.length)) *
                        0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(hash >> 55);  // 9 bits: kSlots
    }

    Slot slots_[kSlots] = {};
};

const ShortMnemonics kShortMnemonics;

}  // namespace

const OpcodeInfo* OpcodeLookup::Lookup(const char* mnemonic, int length) const {
    if (mnemonic == nullptr) return nullptr;
    if (length < 0) length = static_cast<int>(std::strlen(mnemonic));
    if (length <= ShortMnemonics::kLongest) return kShortMnemonics.Find(mnemonic, length);
    uint32_t hash = JenkinsHash(mnemonic, static_cast<uint32_t>(length), kMnemonicSeed);
    uint32_t row = kOpcodeDisplacement[hash >> kTopByteShift] ^ (hash & kLowBitsMask);
    if (row >= static_cast<uint32_t>(kOpcodeCount)) return nullptr;
    const OpcodeInfo* info = &kOpcodeTable[row];
    if (info->mnemonic_length != length) return nullptr;
    if (std::memcmp(info->mnemonic, mnemonic, static_cast<size_t>(length)) != 0) return nullptr;
    return info;
}
