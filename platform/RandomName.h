// The random part of the names of files and directories made beside others: the work files of a
// whole-file save, the directory a private save goes through. Such names need only differ from
// the names already there (a name that exists is never taken, and a maker draws again), so
// where no random source is to be had the clock and a counter stand in. Standard C++ only: the
// builtin libraries use it as well as the platform layer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

// 64 bits drawn from the system's random source; the clock mixed with a counter where the
// source cannot be opened.
inline std::uint64_t RandomNameNumber() noexcept {
    try {
        std::random_device source;
        return (static_cast<std::uint64_t>(source()) << 32) ^ source();
    } catch (...) {
        static std::atomic<std::uint64_t> counter{0};
        auto now = std::chrono::system_clock::now().time_since_epoch().count();
        return static_cast<std::uint64_t>(now) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    }
}

// `value` as 16 lowercase hexadecimal digits.
inline std::string HexDigits(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kDigits[value & 15];
    return text;
}

// 16 lowercase hexadecimal digits drawn at random.
inline std::string RandomNameDigits() { return HexDigits(RandomNameNumber()); }
