// Correctly rounded double-to-decimal digit generation with exact big-integer arithmetic, in
// the modes of David M. Gay's dtoa: 0 and 1 give the shortest digits that read back as the
// same double (mode 1 with Steele and White's stopping rule: both ends of the rounding
// interval excluded, so 1e23 gives 9999999999999999e7), 2 and 3 a fixed number of digits or
// of places after the point.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/NumberConversion.h"

namespace {

// An unsigned big integer large enough for every scaled value the generator makes: at most
// about 2^1140 for the smallest subnormal, 2^1080 for the largest double.
class Big {
   public:
    static constexpr int kWords = 48;

    explicit Big(uint64_t value = 0) {
        words_[0] = static_cast<uint32_t>(value);
        words_[1] = static_cast<uint32_t>(value >> 32);
        used_ = words_[1] != 0 ? 2 : (words_[0] != 0 ? 1 : 0);
    }

    bool IsZero() const { return used_ == 0; }

    void ShiftLeft(int bits) {
        if (used_ == 0 || bits == 0) return;
        int whole = bits / 32;
        int part = bits % 32;
        uint32_t result[kWords] = {};
        for (int i = 0; i < used_; i++) {
            uint64_t shifted = static_cast<uint64_t>(words_[i]) << part;
            result[i + whole] |= static_cast<uint32_t>(shifted);
            if (i + whole + 1 < kWords)
                result[i + whole + 1] |= static_cast<uint32_t>(shifted >> 32);
        }
        std::memcpy(words_, result, sizeof words_);
        used_ = used_ + whole + 1 < kWords ? used_ + whole + 1 : kWords;
        Trim();
    }

    void Multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (int i = 0; i < used_; i++) {
            uint64_t product = static_cast<uint64_t>(words_[i]) * factor + carry;
            words_[i] = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0 && used_ < kWords) words_[used_++] = static_cast<uint32_t>(carry);
    }

    void MultiplyPow10(int exponent) {
        for (; exponent >= 9; exponent -= 9) Multiply(1000000000u);
        static const uint32_t kSmall[9] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};
        if (exponent > 0) Multiply(kSmall[exponent]);
    }

    int Compare(const Big& other) const {
        if (used_ != other.used_) return used_ < other.used_ ? -1 : 1;
        for (int i = used_ - 1; i >= 0; i--) {
            if (words_[i] != other.words_[i]) return words_[i] < other.words_[i] ? -1 : 1;
        }
        return 0;
    }

    void Add(const Big& other) {
        uint64_t carry = 0;
        int n = used_ > other.used_ ? used_ : other.used_;
        for (int i = 0; i < n; i++) {
            uint64_t sum =
                carry + (i < used_ ? words_[i] : 0u) + (i < other.used_ ? other.words_[i] : 0u);
            words_[i] = static_cast<uint32_t>(sum);
            carry = sum >> 32;
        }
        used_ = n;
        if (carry != 0 && used_ < kWords) words_[used_++] = static_cast<uint32_t>(carry);
    }

    // REQUIRES: *this >= other.
    void Subtract(const Big& other) {
        int64_t borrow = 0;
        for (int i = 0; i < used_; i++) {
            int64_t difference =
                static_cast<int64_t>(words_[i]) - (i < other.used_ ? other.words_[i] : 0u) - borrow;
            borrow = difference < 0 ? 1 : 0;
            words_[i] = static_cast<uint32_t>(difference + (borrow << 32));
        }
        Trim();
    }

    // Replaces *this by *this mod divisor and returns the quotient, which is below 10.
    int DivideDigit(const Big& divisor) {
        int digit = 0;
        while (Compare(divisor) >= 0) {
            Subtract(divisor);
            digit++;
        }
        return digit;
    }

   private:
    void Trim() {
        while (used_ > 0 && words_[used_ - 1] == 0) used_--;
    }

    uint32_t words_[kWords] = {};
    int used_ = 0;
};

// Sign of (a + b) - c.
int CompareSum(const Big& a, const Big& b, const Big& c) {
    Big sum = a;
    sum.Add(b);
    return sum.Compare(c);
}

// Adds one unit in the last digit, carrying; all nines become "1" one place higher.
void RoundUp(std::string& digits, int& k) {
    while (!digits.empty() && digits.back() == '9') digits.pop_back();
    if (digits.empty()) {
        digits = "1";
        k++;
    } else {
        digits.back()++;
    }
}

struct Scaled {
    Big r;  // value = r / s
    Big s;
    Big m_plus;   // distance to the upper end of the rounding interval, times s
    Big m_minus;  // distance to the lower end
    int k;        // floor(log10(value)): 1 <= r / s < 10
    bool even;    // mantissa even: the interval ends round to the value itself
};

Scaled Scale(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    int exponent_field = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    uint64_t f = exponent_field == 0 ? mantissa : mantissa | (uint64_t{1} << 52);
    int e = exponent_field == 0 ? -1074 : exponent_field - 1075;
    // At a power of two the gap below is half the gap above.
    bool unequal_gaps = mantissa == 0 && exponent_field > 1;

    Scaled sc{Big(f), Big(1), Big(1), Big(1), 0, (f & 1) == 0};
    int extra = unequal_gaps ? 2 : 1;
    sc.r.ShiftLeft(extra);
    if (e >= 0) {
        sc.r.ShiftLeft(e);
        sc.s.ShiftLeft(extra);
        sc.m_plus.ShiftLeft(e + extra - 1);
        sc.m_minus.ShiftLeft(e);
    } else {
        sc.s.ShiftLeft(extra - e);
        sc.m_plus.ShiftLeft(extra - 1);
    }

    int k = static_cast<int>(std::floor(std::log10(v)));
    if (k >= 0) {
        sc.s.MultiplyPow10(k);
    } else {
        sc.r.MultiplyPow10(-k);
        sc.m_plus.MultiplyPow10(-k);
        sc.m_minus.MultiplyPow10(-k);
    }
    // The logarithm may be off by one near powers of ten.
    for (;;) {
        Big ten_s = sc.s;
        ten_s.Multiply(10);
        if (sc.r.Compare(ten_s) < 0) break;
        sc.s = ten_s;
        k++;
    }
    while (sc.r.Compare(sc.s) < 0) {
        sc.r.Multiply(10);
        sc.m_plus.Multiply(10);
        sc.m_minus.Multiply(10);
        k--;
    }
    sc.k = k;
    return sc;
}

// Modes 0 and 1: digits until the rest can be left off (or rounded up) while the result
// stays inside the rounding interval; mode 1 never accepts an end of the interval.
void ShortestDigits(double v, int mode, std::string& digits, int& k) {
    Scaled sc = Scale(v);
    k = sc.k;
    bool inclusive = mode == 0 && sc.even;
    for (;;) {
        int digit = sc.r.DivideDigit(sc.s);
        int low = sc.r.Compare(sc.m_minus);
        int high = CompareSum(sc.r, sc.m_plus, sc.s);
        if (high == 0 && inclusive) {
            if (digit == 9) {
                digits += '9';
                RoundUp(digits, k);
                return;
            }
            digits += static_cast<char>('0' + digit + (low > 0 ? 1 : 0));
            return;
        }
        if (low < 0 || (low == 0 && inclusive)) {
            if (!sc.r.IsZero() && high > 0) {
                Big twice = sc.r;
                twice.ShiftLeft(1);
                int half = twice.Compare(sc.s);
                if (half > 0 || (half == 0 && (digit & 1) != 0)) {
                    digits += static_cast<char>('0' + digit);
                    RoundUp(digits, k);
                    return;
                }
            }
            digits += static_cast<char>('0' + digit);
            return;
        }
        if (high > 0) {
            digits += static_cast<char>('0' + digit);
            RoundUp(digits, k);
            return;
        }
        digits += static_cast<char>('0' + digit);
        sc.r.Multiply(10);
        sc.m_plus.Multiply(10);
        sc.m_minus.Multiply(10);
    }
}

// Modes 2 and 3: ndigits significant digits, or ndigits places after the point, rounded half
// to even; trailing zeros are dropped. No digits at all (k = -1 - ndigits) when the value
// rounds to zero at that place.
void FixedDigits(double v, int mode, int ndigits, std::string& digits, int& k) {
    Scaled sc = Scale(v);
    k = sc.k;
    int limit = mode == 2 ? (ndigits <= 0 ? 1 : ndigits) : ndigits + k + 1;
    if (limit <= 0) {
        Big five_s = sc.s;
        five_s.Multiply(5);
        if (limit < 0 || sc.r.Compare(five_s) <= 0) {
            k = -1 - ndigits;
        } else {
            digits = "1";
            k++;
        }
        return;
    }
    int digit = 0;
    for (int i = 1;; i++) {
        digit = sc.r.DivideDigit(sc.s);
        digits += static_cast<char>('0' + digit);
        if (sc.r.IsZero()) return;
        if (i >= limit) break;
        sc.r.Multiply(10);
    }
    sc.r.ShiftLeft(1);
    int half = sc.r.Compare(sc.s);
    if (half > 0 || (half == 0 && (digit & 1) != 0)) {
        RoundUp(digits, k);
    } else {
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
    }
}

// Appends to the caller's buffer, tracking whether everything (and the final NUL) fits.
class Writer {
   public:
    Writer(char* buffer, int size) : buffer_(buffer), size_(size) {}
    void Put(char c) {
        if (length_ + 1 < size_) buffer_[length_] = c;
        length_++;
    }
    void Put(const char* text, int n) {
        for (int i = 0; i < n; i++) Put(text[i]);
    }
    void Repeat(char c, int n) {
        for (int i = 0; i < n; i++) Put(c);
    }
    int Length() const { return length_; }
    int Finish() {
        if (length_ + 1 > size_) return -1;
        buffer_[length_] = 0;
        return length_;
    }

   private:
    char* buffer_;
    int size_;
    int length_ = 0;
};

constexpr double kSmallIntegerLimit = 1e15;
constexpr int kSpecialDecpt = 9999;

}  // namespace

int DoubleToDigits(char* buffer, int size, double value, int mode, int ndigits, int* decpt,
                   int* sign) {
    *sign = std::signbit(value) ? 1 : 0;
    Writer out(buffer, size);
    if (std::isnan(value) || std::isinf(value)) {
        *decpt = kSpecialDecpt;
        if (std::isnan(value)) {
            out.Put("NaN", 3);
        } else {
            out.Put("Infinity", 8);
        }
        return out.Finish();
    }
    if (value == 0) {
        *decpt = 1;
        out.Put('0');
        return out.Finish();
    }
    if (mode < 0 || mode > 9) mode = 0;
    if (mode > 5) mode -= 4;
    double v = std::fabs(value);

    std::string digits;
    int k = 0;
    bool positional = mode <= 1;
    if (positional && v < kSmallIntegerLimit && v == std::floor(v)) {
        // Small integers: every integer digit, and no sign.
        digits = std::to_string(static_cast<uint64_t>(v));
        *decpt = static_cast<int>(digits.size());
        out.Put(digits.data(), static_cast<int>(digits.size()));
        return out.Finish();
    }
    if (mode <= 1) {
        ShortestDigits(v, mode, digits, k);
    } else if (mode <= 3) {
        FixedDigits(v, mode, ndigits, digits, k);
    } else {
        // Modes 4 and 5: as 2 and 3, or the shortest digits when those are shorter.
        FixedDigits(v, mode - 2, ndigits, digits, k);
        std::string shortest;
        int shortest_k = 0;
        ShortestDigits(v, 0, shortest, shortest_k);
        if (!digits.empty() && shortest.size() < digits.size()) {
            digits = shortest;
            k = shortest_k;
        }
    }
    int point = k + 1;  // digits d1 d2 ... stand for 0.d1d2... times 10^point
    int n = static_cast<int>(digits.size());
    if (!positional) {
        *decpt = point;
        out.Put(digits.data(), n);
        return out.Finish();
    }
    if (value < 0) out.Put('-');
    if (point <= 0) {
        out.Put('0');
        *decpt = out.Length();
        out.Put('.');
        out.Repeat('0', -point);
        out.Put(digits.data(), n);
    } else if (point >= n) {
        *decpt = point;
        out.Put(digits.data(), n);
        out.Repeat('0', point - n);
    } else {
        out.Put(digits.data(), point);
        *decpt = out.Length();
        out.Put('.');
        out.Put(digits.data() + point, n - point);
    }
    return out.Finish();
}
