// Conversions between the numeric forms of the value model (32-bit integers, doubles and
// libmpdec decimals) and text. Text results are new blocks from array new, NUL-terminated,
// handed over as (block, length, capacity) for String::Adopt; the length and capacity
// pointers may be null. Parsers report bad input by setting *error to 1 (when error is not
// null) and returning 0. Every decimal operation runs in the process-wide decimal64 context
// (core/DecimalContext.h); functions given a null decimal create one with mpd_new and return
// it, and the caller owns it.
#pragma once

#include <mpdecimal.h>

// Correctly rounded decimal digits of a double into the caller's buffer, in the modes of
// Gay's dtoa (0/1 shortest, 1 with both interval ends excluded; 2/3 ndigits significant
// digits or places after the point; 4/5 as 2/3 but shorter when the shortest digits are; 6-9
// as 2-5). *sign is 1 when the sign bit is set. NaN and infinities give "NaN" / "Infinity"
// with *decpt 9999; zero gives "0" with *decpt 1. Modes 0 and 1 lay the number out without
// an exponent ('-' first except for integral values below 1e15, "0.000ddd" below 1, zeros up
// to the point for large values); *decpt is then the offset of the point when one was
// written. Other modes write the bare digits with *decpt as in dtoa. Returns the length
// written, or -1 when the text and its NUL do not fit in size bytes.
int DoubleToDigits(char* buffer, int size, double value, int mode, int ndigits, int* decpt,
                   int* sign);

// The shortest text that reads back as the same double, never with an exponent: "0", "-0",
// "0.05", "1000000000000000", "99999999999999990000000" for 1e23, "NaN", "Infinity",
// "-Infinity".
char* DoubleToText(double value, int* length, int* capacity);
char* IntToText(int value, int* length, int* capacity);
// The reduced decimal in fixed-point notation: 1.50 gives "1.5", 1E+2 gives "100".
char* DecimalToText(const mpd_t* decimal, int* length, int* capacity);

// Optional '-', then decimal digits, or "0x" and hexadecimal digits (not after '-'). 32-bit
// arithmetic wraps without an error. length -1 means NUL-terminated.
int TextToInt(const char* text, int length, int* error);
// strtod over the whole text, plus the words NaN, Inf, Infinity (either case, with an
// optional '-', recognised by an explicit length) and "0x" integers. Overflow to infinity
// sets the error; underflow does not. size is the size of the caller's block holding the
// text: when a NUL follows the text inside it the text is read in place.
double TextToDouble(const char* text, int length, int size, int* error);
// libmpdec's decimal syntax, plus "0x" integers; rounding to 16 digits is no error. A NUL
// inside the length is an error; an empty text gives 0 without error.
mpd_t* TextToDecimal(mpd_t* decimal, const char* text, int length, int size, int* error);

mpd_t* DecimalFromInt(mpd_t* decimal, int value);
mpd_t* DecimalFromDouble(mpd_t* decimal, double value);
mpd_t* DecimalCopy(mpd_t* decimal, const mpd_t* source);
// Truncates toward zero; NaN gives 0, values beyond the 32-bit range and infinities give
// 2147483647 or -2147483647.
int DecimalToInt(const mpd_t* decimal);
double DecimalToDouble(const mpd_t* decimal);
// Precision and scale of the reduced value; 0 and 0 for NaN and infinities.
void DecimalDigits(const mpd_t* decimal, int* precision, int* scale);
