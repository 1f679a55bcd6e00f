// ZKBMath's function descriptor table: 26 rows, each exported as bi_ plus its name.
#include "builtins/ZKBMath/MathBuiltins.h"

namespace {

// Each parameter entry gives a name, the name's byte length and a third field of 0. The lengths
// must match the names: "number" has 6 bytes.
constexpr BuiltinParameterEntry kNumber[] = {{"number", 6, 0}};
constexpr BuiltinParameterEntry kXY[] = {{"x", 1, 0}, {"y", 1, 0}};
// The order of the entries is the order of the arguments: bi_power reads number as index 0 and
// matissa as index 1.
constexpr BuiltinParameterEntry kPower[] = {{"number", 6, 0}, {"matissa", 7, 0}};
constexpr BuiltinParameterEntry kRound[] = {{"value", 5, 0}, {"precision", 9, 0}};
constexpr BuiltinParameterEntry kMax[] = {{"max", 3, 0}};
constexpr BuiltinParameterEntry kSeed[] = {{"seed", 4, 0}};
constexpr BuiltinParameterEntry kAB[] = {{"a", 1, 0}, {"b", 1, 0}};
// significant_digits comes first because bi_zirk_ieee754_normalize reads it as index 0 and value
// as index 1.
constexpr BuiltinParameterEntry kNormalize[] = {{"significant_digits", 18, 0}, {"value", 5, 0}};

// Builds a row from the name's text and its length without the NUL, the parameter count taken from
// the array's size, the array itself, and bi_name as an untyped pointer. For example, kXY gives a
// count of 2.
#define ZKB_ROW(name, parameters)                                                                 \
    {                                                                                             \
#name, sizeof(#name) - 1, sizeof(parameters) / sizeof(BuiltinParameterEntry), parameters, \
            reinterpret_cast < void*>(bi_##name)                                                  \
    }

// Twenty-six function rows come first, then an all-null row that ends the table.
const BuiltinFunctionEntry kFunctions[] = {
    ZKB_ROW(abs, kNumber),
    ZKB_ROW(acos, kNumber),
    ZKB_ROW(asin, kNumber),
    ZKB_ROW(atan, kNumber),
    ZKB_ROW(atan2, kXY),
    ZKB_ROW(ceil, kNumber),
    ZKB_ROW(cos, kNumber),
    ZKB_ROW(cosh, kNumber),
    ZKB_ROW(exp, kNumber),
    ZKB_ROW(floor, kNumber),
    ZKB_ROW(fmod, kXY),
    ZKB_ROW(int, kNumber),
    ZKB_ROW(log, kNumber),
    ZKB_ROW(log10, kNumber),
    ZKB_ROW(power, kPower),
    ZKB_ROW(rnd, kRound),
    ZKB_ROW(random, kMax),
    ZKB_ROW(srandom, kSeed),
    ZKB_ROW(sin, kNumber),
    ZKB_ROW(sinh, kNumber),
    ZKB_ROW(sqrt, kNumber),
    ZKB_ROW(tan, kNumber),
    ZKB_ROW(tanh, kNumber),
    ZKB_ROW(min, kAB),
    ZKB_ROW(max, kAB),
    ZKB_ROW(zirk_ieee754_normalize, kNormalize),
    {nullptr, 0, 0, nullptr, nullptr},
};

#undef ZKB_ROW

// The table holds the header's version constant, a second field of 0 and the row array.
const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

// Returns the address of a static table, so the pointer stays valid while the library is loaded.
ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
