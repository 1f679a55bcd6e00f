/*
 * Converts an int to decimal text for AddInt. It writes straight into the line buffer and returns
 * the end, from which the caller works out the new used length.
 */
#include "compiler/AssemblyLine.h"

#include <cstdint>

// The digits go two at a time from a table, the last first.
char* AssemblyLine::WriteDecimal(char* out, int value) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    uint32_t rest = static_cast<uint32_t>(value);
    if (value < 0) {
        *out++ = '-';
        // Negating in unsigned arithmetic keeps INT_MIN correct: -2147483648 becomes 2147483648
        // without signed overflow.
        rest = 0u - rest;
    }
    int digits = 1;
    for (uint32_t bound = 10; digits < 10 && rest >= bound; bound *= 10) digits++;
    char* end = out + digits;
    char* at = end;
    // The digit count fixes the end first, then pairs fill backwards: 12345 writes "45", then
    // "23", then a single '1'.
    while (rest >= 100) {
        const uint32_t pair = rest % 100;
        rest /= 100;
        at -= 2;
        std::memcpy(at, kPairs + 2 * pair, 2);
    }
    if (rest >= 10) {
        std::memcpy(at - 2, kPairs + 2 * rest, 2);
    } else {
        at[-1] = static_cast<char>('0' + rest);
    }
    return end;
}
