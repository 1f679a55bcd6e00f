// ZKBMath's pseudo-random numbers: the classic linear congruential generator of the Windows C
// runtime (multiplier 214013, increment 2531011, 15 bits out), whose 0..32767 range scripts
// rely on; the C library's rand here has a 31-bit range. Each program has a generator of its
// own, kept in its persistent store under "Zirk-Random-State" and seeded with 1 until srandom
// is called, so programs running side by side neither share nor race on one state.
#include <cstdint>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBMath/MathBuiltins.h"

namespace {

constexpr char kStateKey[] = "Zirk-Random-State";
constexpr int kStateKeyLength = sizeof kStateKey - 1;

// The program's generator state, made (seeded with 1) on first use; null without memory.
uint32_t* State(zkProgram program) {
    auto* state =
        static_cast<uint32_t*>(zkProgram_Lookup_Persistent(program, kStateKey, kStateKeyLength));
    if (state != nullptr) return state;
    state = static_cast<uint32_t*>(zkProgram_Allocate(program, sizeof(uint32_t)));
    if (state == nullptr) return nullptr;
    *state = 1;
    zkProgram_Register_Persistent(program, kStateKey, kStateKeyLength, state, zkProgram_Free);
    return state;
}

int NextRandom(zkProgram program) {
    uint32_t* state = State(program);
    if (state == nullptr) return 0;
    *state = *state * 214013u + 2531011u;
    return static_cast<int>((*state >> 16) & 0x7fff);
}

}  // namespace

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_random, FailWithZero) {
    int max = zkVariable_Value_Integer(zkVariableHash_Index(parameters, 0));
    // max + 1 is taken in 64 bits: the largest max must not overflow.
    int value = max < 0 ? 0 : static_cast<int>(NextRandom(program) % (int64_t{max} + 1));
    zkVariable_SetValue_Integer(result, value);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_srandom, FailWithZero) {
    uint32_t* state = State(program);
    if (state == nullptr) return;
    *state = static_cast<uint32_t>(zkVariable_Value_Integer(zkVariableHash_Index(parameters, 0)));
}
