// The exported builtins of ZKBMath, for the descriptor table. Each takes the program, the
// parameter table, the result variable and the cache slot, as every builtin does; arguments are
// read as doubles and results stored as doubles unless a comment says otherwise.
#pragma once

#include "hostbinding/HostInterface.h"

#define ZKB_MATH_BUILTIN(name)                                                                  \
    ZIRK_EXPORT void bi_##name(zkProgram program, zkVariableHash parameters, zkVariable result, \
                               void** cache)

// MathBuiltins.cpp: the runtime's floating-point functions and the two comparisons.
ZKB_MATH_BUILTIN(abs);
ZKB_MATH_BUILTIN(acos);
ZKB_MATH_BUILTIN(asin);
ZKB_MATH_BUILTIN(atan);
ZKB_MATH_BUILTIN(atan2);
ZKB_MATH_BUILTIN(ceil);
ZKB_MATH_BUILTIN(cos);
ZKB_MATH_BUILTIN(cosh);
ZKB_MATH_BUILTIN(exp);
ZKB_MATH_BUILTIN(floor);
ZKB_MATH_BUILTIN(fmod);
ZKB_MATH_BUILTIN(log);
ZKB_MATH_BUILTIN(log10);
ZKB_MATH_BUILTIN(power);
ZKB_MATH_BUILTIN(sin);
ZKB_MATH_BUILTIN(sinh);
ZKB_MATH_BUILTIN(sqrt);
ZKB_MATH_BUILTIN(tan);
ZKB_MATH_BUILTIN(tanh);
// A copy of a or b, chosen by zkProgram_Compare; on equal values min gives b and max gives a.
ZKB_MATH_BUILTIN(min);
ZKB_MATH_BUILTIN(max);

// MathConversions.cpp.
// The text of number as a 32-bit integer, saturated; see TextToSaturatedInteger.
ZKB_MATH_BUILTIN(int);
// The value printed with "%.*f" and the precision (0 when negative), as text.
ZKB_MATH_BUILTIN(rnd);
// The value, or 0.0 when it lies strictly between -t and t for t = 10^-(significant_digits+1).
ZKB_MATH_BUILTIN(zirk_ieee754_normalize);

// RandomGenerator.cpp.
// An integer in 0..min(max, 32767); 0 for a negative max.
ZKB_MATH_BUILTIN(random);
// Seeds the generator; sets no result.
ZKB_MATH_BUILTIN(srandom);

#undef ZKB_MATH_BUILTIN
