// ZKBMath's pseudo-random numbers: the classic linear congruential generator of the Windows C
// runtime (multiplier 214013, increment 2531011, 15 bits out), whose 0..32767 range scripts
// rely on; the C library's rand here has a 31-bit range. One generator per loaded library,
// seeded with 1 until srandom is called.
#include <cstdint>

#include "builtins/ZKBMath/MathBuiltins.h"

namespace {

uint32_t random_state = 1;

int NextRandom() {
    random_state = random_state * 214013u + 2531011u;
    return static_cast<int>((random_state >> 16) & 0x7fff);
}

}  // namespace

ZIRK_EXPORT void bi_random(zkProgram, zkVariableHash parameters, zkVariable result, void**) {
    int max = zkVariable_Value_Integer(zkVariableHash_Index(parameters, 0));
    // max + 1 is taken in 64 bits: the largest max must not overflow.
    int value = max < 0 ? 0 : static_cast<int>(NextRandom() % (int64_t{max} + 1));
    zkVariable_SetValue_Integer(result, value);
}

ZIRK_EXPORT void bi_srandom(zkProgram, zkVariableHash parameters, zkVariable, void**) {
    random_state =
        static_cast<uint32_t>(zkVariable_Value_Integer(zkVariableHash_Index(parameters, 0)));
}
