// ZKBMath's wrappers of the runtime's floating-point functions, and min and max. Arguments
// outside a function's domain give the runtime's answer (NaN or an infinity).
#include "builtins/ZKBMath/MathBuiltins.h"

#include <cmath>

#include "builtins/BuiltinGuard.h"

namespace {

// Reads parameter index as a double. Only the two-argument builtins read index 1.
double Argument(zkVariableHash parameters, int index) {
    return zkVariable_Value_Double(zkVariableHash_Index(parameters, index));
}

}  // namespace

// Defines the exported builtin bi_name under ZIRK_GUARDED_ENTRY with FailWithZero; it stores
// function of the first argument as a double.
#define ZKB_UNARY(name, function)                                              \
    ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_##name, FailWithZero) {                  \
        zkVariable_SetValue_Double(result, function(Argument(parameters, 0))); \
    }
// Argument 0 is the function's first operand: fmod(7, 3) stores 1.0, and power(2, 10) stores
// 1024.0.
#define ZKB_BINARY(name, function)                                                              \
    ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_##name, FailWithZero) {                                   \
        zkVariable_SetValue_Double(result,                                                      \
                                   function(Argument(parameters, 0), Argument(parameters, 1))); \
    }

// abs uses fabs, so abs(-3) stores 3.0 rather than an integer.
ZKB_UNARY(abs, std::fabs)
ZKB_UNARY(acos, std::acos)
ZKB_UNARY(asin, std::asin)
ZKB_UNARY(atan, std::atan)
// The first argument is the ordinate, as in the runtime's atan2.
ZKB_BINARY(atan2, std::atan2)
ZKB_UNARY(ceil, std::ceil)
ZKB_UNARY(cos, std::cos)
ZKB_UNARY(cosh, std::cosh)
ZKB_UNARY(exp, std::exp)
ZKB_UNARY(floor, std::floor)
ZKB_BINARY(fmod, std::fmod)
ZKB_UNARY(log, std::log)
ZKB_UNARY(log10, std::log10)
ZKB_BINARY(power, std::pow)
ZKB_UNARY(sin, std::sin)
ZKB_UNARY(sinh, std::sinh)
ZKB_UNARY(sqrt, std::sqrt)
ZKB_UNARY(tan, std::tan)
ZKB_UNARY(tanh, std::tanh)

#undef ZKB_UNARY
#undef ZKB_BINARY

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_min, FailWithZero) {
    zkVariable a = zkVariableHash_Index(parameters, 0);
    zkVariable b = zkVariableHash_Index(parameters, 1);
    // zkProgram_Compare decides the order, so the stored value is one of the arguments themselves
    // and is never read as a double.
    zkVariable_SetValue_Variable(result, zkProgram_Compare(program, a, b) < 0 ? a : b);
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_max, FailWithZero) {
    zkVariable a = zkVariableHash_Index(parameters, 0);
    zkVariable b = zkVariableHash_Index(parameters, 1);
    // For max(2, 5) the comparison is negative, so b, which is 5, is stored.
    zkVariable_SetValue_Variable(result, zkProgram_Compare(program, a, b) < 0 ? b : a);
}
