#include "tools/LogFile.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/CalendarTime.h"
#include "tools/ShortBytes.h"

namespace {

// Lines up to this length have their TABs found in one pass.
constexpr int kMaskedLength = 128;
constexpr int kTimestampParts = 5;
constexpr int kMicrosecondDigits = 6;

// Up to this many digits a decimal field cannot overflow an int.
constexpr int kPlainDigits = 9;

struct KindName {
    const char* name;
    int length;
    int32_t bit;
};

#define KIND(text, bit) \
    { text, sizeof(text) - 1, bit }
constexpr KindName kKinds[] = {
    KIND("Function Call", LogRecord::kFunctionCall),
    KIND("Function Return", LogRecord::kFunctionReturn),
    KIND("External Function Call", LogRecord::kExternalFunctionCall),
    KIND("External Function Return", LogRecord::kExternalFunctionReturn),
    KIND("Trace", LogRecord::kTrace),
    KIND("Function Parameter", LogRecord::kFunctionParameter),
    KIND("Function Return Value", LogRecord::kFunctionReturnValue),
    KIND("External Function Parameter", LogRecord::kExternalFunctionParameter),
    KIND("External Function Return Value", LogRecord::kExternalFunctionReturnValue),
    KIND("ZkDO Enter", LogRecord::kDoEnter),
    KIND("ZkDO Exit", LogRecord::kDoExit),
    KIND("ZkCALL", LogRecord::kCall),
    KIND("Application Timed Out", LogRecord::kTimedOut),
    KIND("Runtime Error", LogRecord::kRuntimeError),
    KIND("Fatal Error", LogRecord::kFatalError),
};
#undef KIND

// "Feb" to "Dec" give 2 to 12; every other text counts as January.
int MonthNumber(const String& text) {
    static const char* const kMonths[] = {"Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                          "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 11; ++i) {
        if (std::strcmp(text.Text(), kMonths[i]) == 0) return i + 2;
    }
    return 1;
}

int Decimal(const String& text) { return static_cast<int>(std::strtol(text.Text(), nullptr, 10)); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading digits of a fraction of a second as microseconds: ".5" is half
// a second, digits past the sixth are dropped.
int32_t FractionMicroseconds(const char* digits, int length) {
    int32_t value = 0;
    int used = 0;
    while (used < kMicrosecondDigits && used < length && digits[used] >= '0' &&
           digits[used] <= '9') {
        value = value * 10 + (digits[used] - '0');
        ++used;
    }
    for (int i = used; i < kMicrosecondDigits; ++i) value *= 10;
    return value;
}

// One field of a line. Left uninitialised until SplitFields sets it: it runs
// for every line of a log.
using Field = LogFile::Field;
constexpr int kFieldCount = LogFile::kFieldCount;

bool FieldEquals(const Field& field, const String& other) {
    return field.length == other.Length() && SameShortBytes(field.text, other.Text(), field.length);
}

// Assigns the field to |target| unless it holds these bytes already.
void CopyField(const Field& field, String& target) {
    if (target.IsNull() || !FieldEquals(field, target)) target.Assign(field.text, field.length);
}

// Splits a line at TAB as String::Split does with seven items: the pieces
// before each TAB, then the rest when it is not empty; a seventh piece ends at
// the seventh TAB. Returns the number of pieces.
int SplitFields(const char* text, int length, Field* fields) {
    int start = 0;
    int count = 0;
    int i = 0;
#ifdef __SSE2__
    if (length >= 16 && length <= kMaskedLength) {
        // The usual line: first a bit for each of its TABs, sixteen bytes at a
        // time (the last sixteen again, overlapping), then the pieces between
        // them. Neither loop depends on where the TABs are.
        const __m128i tabs = _mm_set1_epi8('\t');
        // Bits 0 to 63 of the line's mask, and 64 to 127.
        uint64_t words[2] = {0, 0};
        for (int block = 0; block < length; block += 16) {
            int at = block + 16 <= length ? block : length - 16;
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            uint64_t bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs)));
            if (at < 64) {
                words[0] |= bits << at;
                if (at > 48) words[1] |= bits >> (64 - at);
            } else {
                words[1] |= bits << (at - 64);
            }
        }
        for (int word = 0; word < 2; ++word) {
            for (uint64_t mask = words[word]; mask != 0; mask &= mask - 1) {
                int at = word * 64 + __builtin_ctzll(mask);
                fields[count].text = text + start;
                fields[count].length = at - start;
                start = at + 1;
                if (++count == kFieldCount) return count;
            }
        }
        i = length;
    }
    // Sixteen bytes at a time: the mask has a bit for each TAB among them.
    // The last sixteen bytes are loaded again, overlapping the ones done, with
    // the bits of those shifted out.
    const __m128i tabs = _mm_set1_epi8('\t');
    while (i < length && length >= 16) {
        int block = i + 16 <= length ? i : length - 16;
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + block));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs)));
        mask >>= i - block;
        while (mask != 0) {
            int at = i + __builtin_ctz(mask);
            mask &= mask - 1;
            fields[count].text = text + start;
            fields[count].length = at - start;
            start = at + 1;
            if (++count == kFieldCount) return count;
        }
        i = block + 16;
    }
#endif
    for (; i < length; ++i) {
        if (text[i] != '\t') continue;
        fields[count].text = text + start;
        fields[count].length = i - start;
        start = i + 1;
        if (++count == kFieldCount) return count;
    }
    fields[count].text = text + start;
    fields[count].length = length - start;
    return length - start > 0 ? count + 1 : count;
}

// Six digits and nothing else, as the engine writes a fraction of a second,
// read as microseconds into |*value|; false for any other text.
bool SixDigits(const char* text, int length, int32_t* value) {
    if (length != kMicrosecondDigits) return false;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // All six bytes at once, the first in the lowest byte of the word: two
    // overlapping loads of four, each byte checked for a digit, then the
    // digits paired and the pairs joined.
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, text, 4);
    std::memcpy(&high, text + 2, 4);
    const uint64_t word = low | static_cast<uint64_t>(high >> 16) << 32;
    constexpr uint64_t kZeros = 0x303030303030ull;
    constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0ull;
    constexpr uint64_t kSixes = 0x060606060606ull;
    // A byte is a digit when its high nibble is 3 and adding 6 keeps it so.
    if ((word & kHighNibbles) != kZeros || ((word + kSixes) & kHighNibbles) != kZeros) {
        return false;
    }
    const uint64_t digits = word - kZeros;
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FFull;
    const uint64_t pairs = (digits & kEvenBytes) * 10 + ((digits >> 8) & kEvenBytes);
    *value = static_cast<int32_t>((pairs & 0xFFFF) * 10000 + ((pairs >> 16) & 0xFFFF) * 100 +
                                  ((pairs >> 32) & 0xFFFF));
    return true;
#else
    int32_t sum = 0;
    for (int i = 0; i < kMicrosecondDigits; ++i) {
        if (!IsDigit(text[i])) return false;
        sum = sum * 10 + (text[i] - '0');
    }
    *value = sum;
    return true;
#endif
}

// True when a fraction of a second holds a byte that would make its timestamp
// split differently: a blank, ':' or '.'.
bool HasSeparator(const char* text, int length) {
    for (int i = 0; i < length; ++i) {
        if (text[i] == ' ' || text[i] == ':' || text[i] == '.') return true;
    }
    return false;
}

// strtol in base 10 of the field; a field of nothing but a few digits, the
// usual case, is read in place.
int FieldDecimal(const Field& field) {
    if (field.length > 0 && field.length <= kPlainDigits) {
        int value = 0;
        int i = 0;
        for (; i < field.length && field.text[i] >= '0' && field.text[i] <= '9'; ++i) {
            value = value * 10 + (field.text[i] - '0');
        }
        if (i == field.length) return value;
    }
    return Decimal(String(field.text, field.length));
}

// Up to this many digits a whole number is exact in a double.
constexpr int kExactDigits = 15;

// The kinds whose names have a given length, as indices into kKinds: at most
// two names share a length, and the longest has 30 bytes.
struct KindsOfLength {
    int first = -1;
    int second = -1;
};
constexpr int kLongestKind = 31;
constexpr std::array<KindsOfLength, kLongestKind + 1> kKindsByLength = [] {
    std::array<KindsOfLength, kLongestKind + 1> table{};
    for (int i = 0; i < static_cast<int>(std::size(kKinds)); ++i) {
        KindsOfLength& entry = table[static_cast<size_t>(kKinds[i].length)];
        (entry.first < 0 ? entry.first : entry.second) = i;
    }
    return table;
}();

int32_t KindOf(const char* text, int length) {
    // One lookup by length instead of a search through the names: the kinds
    // of neighbouring lines vary, and a search would stop at a different name
    // from line to line.
    if (length < 0 || length > kLongestKind) return 0;
    const KindsOfLength& candidates = kKindsByLength[static_cast<size_t>(length)];
    for (int index : {candidates.first, candidates.second}) {
        if (index >= 0 && SameShortBytes(text, kKinds[index].name, length)) {
            return kKinds[index].bit;
        }
    }
    return 0;
}

// Seconds of midnight UTC of a date. The records of a log come in runs of one
// day, and the calendar conversion costs a system call, so the last date is
// remembered. UTC has no gaps or repeats, so the time of day simply adds on.
int64_t DayStartUTC(int year, int month, int day) {
    // One per thread: LogBatchReader's workers parse at the same time.
    thread_local bool cached = false;
    thread_local int cached_year = 0;
    thread_local int cached_month = 0;
    thread_local int cached_day = 0;
    thread_local int64_t cached_start = 0;
    if (!cached || year != cached_year || month != cached_month || day != cached_day) {
        // The C library's calendar conversion shares its zone data between
        // threads; one conversion at a time.
        static std::mutex conversion;
        std::lock_guard<std::mutex> lock(conversion);
        cached_start = MakeTimeUTC(year, month, day, 0, 0, 0);
        cached = true;
        cached_year = year;
        cached_month = month;
        cached_day = day;
    }
    return cached_start;
}

}  // namespace

LogFile::LogFile(FileManager* manager, int32_t capacity) : TextFile(manager, capacity) {}

LogFile::~LogFile() { delete current_; }

LogRecord* LogFile::NextRecord() {
    // One record serves every line; its texts keep their blocks.
    if (current_ == nullptr) current_ = new LogRecord;
    for (;;) {
        const char* text = nullptr;
        int32_t length = 0;
        if (!ReadLine(&text, &length)) {
            delete current_;
            current_ = nullptr;
            return nullptr;
        }
        ++lines_read_;
        if (Parse(text, length, lines_read_, current_, &timestamps_, kinds_)) return current_;
    }
}

void LogFile::ParseLine(const String& line, int64_t line_number, LogRecord* record) {
    Parse(line.Text(), line.Length(), line_number, record, nullptr, 0);
}

bool LogFile::Parse(const char* text, int length, int64_t line_number, LogRecord* record,
                    TimestampCache* cache, int32_t kinds) {
    ParsedLine parsed;
    if (!ParseFields(text, length, cache, kinds, &parsed)) return false;
    Apply(parsed, line_number, record);
    return true;
}

bool LogFile::ParseFields(const char* text, int length, TimestampCache* cache, int32_t kinds,
                          ParsedLine* parsed) {
    Field fields[kFieldCount];
    int count = SplitFields(text, length, fields);
    return ParseSplitFields(fields, count, cache, kinds, parsed);
}

const char* LogFile::SplitLineAt(const char* text, const char* end, Field* fields, int* count) {
    const char* start = text;
    const char* at = text;
    int found = 0;
    const char* lf = nullptr;
    // Ends the field that started at |start| at the TAB |tab|.
    auto end_field = [&](const char* tab) {
        fields[found].text = start;
        fields[found].length = static_cast<int>(tab - start);
        start = tab + 1;
        ++found;
    };
#ifdef __SSE2__
    // A block at a time: a bit for each TAB and each LF among its bytes. The
    // TABs before the first LF end fields; once the last field has ended, only
    // the LF is looked for. A usual line takes two blocks of 64 bytes; the
    // last bytes before |end| go sixteen at a time, and the rest one by one.
    const __m128i tabs = _mm_set1_epi8('\t');
    const __m128i lfs = _mm_set1_epi8('\n');
    auto scan = [&](uint64_t tab_bits, uint64_t lf_bits, int size) {
        if (found < kFieldCount) {
            // Only the TABs before the LF, if there is one here.
            if (lf_bits != 0) tab_bits &= (lf_bits & (0 - lf_bits)) - 1;
            for (; tab_bits != 0 && found < kFieldCount; tab_bits &= tab_bits - 1) {
                end_field(at + __builtin_ctzll(tab_bits));
            }
        }
        if (lf_bits != 0) {
            lf = at + __builtin_ctzll(lf_bits);
            return true;
        }
        at += size;
        return false;
    };
    while (end - at >= 64) {
        uint64_t tab_bits = 0;
        uint64_t lf_bits = 0;
#pragma GCC unroll 4
        for (int i = 0; i < 64; i += 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
            tab_bits |= static_cast<uint64_t>(
                            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs))))
                        << i;
            lf_bits |= static_cast<uint64_t>(
                           static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfs))))
                       << i;
        }
        if (scan(tab_bits, lf_bits, 64)) break;
        if (found == kFieldCount) {
            // A long line past its last field: the library finds the LF.
            lf = static_cast<const char*>(std::memchr(at, '\n', end - at));
            at = lf != nullptr ? lf : end;
            break;
        }
    }
    while (lf == nullptr && end - at >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        uint64_t tab_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, tabs)));
        uint64_t lf_bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lfs)));
        if (scan(tab_bits, lf_bits, 16)) break;
    }
#endif
    if (lf == nullptr) {
        for (; at < end; ++at) {
            if (*at == '\n') {
                lf = at;
                break;
            }
            if (*at == '\t' && found < kFieldCount) end_field(at);
        }
    }
    const char* stop = lf != nullptr ? lf : end;
    if (found < kFieldCount) {
        // The rest after the last TAB is a field when it is not empty.
        fields[found].text = start;
        fields[found].length = static_cast<int>(stop - start);
        if (stop > start) ++found;
    }
    *count = found;
    return lf;
}

bool LogFile::ParseSplitFields(const Field* fields, int count, TimestampCache* cache, int32_t kinds,
                               ParsedLine* parsed) {
    bool whole = count == 6 || count == 7;
    int32_t kind = whole ? KindOf(fields[2].text, fields[2].length) : 0;
    if (kinds != 0 && (kind & kinds) == 0) return false;
    parsed->whole = whole;
    if (!whole) return true;
    ParseTimestampField(fields[0].text, fields[0].length, &parsed->seconds, &parsed->microseconds,
                        cache);
    parsed->kind = kind;
    parsed->process_id = fields[1].text;
    parsed->process_id_length = fields[1].length;
    parsed->compiled_file = fields[3].text;
    parsed->compiled_file_length = fields[3].length;
    parsed->source_file = fields[4].text;
    parsed->source_file_length = fields[4].length;
    parsed->source_line = FieldDecimal(fields[5]);
    parsed->has_detail = count == 7;
    parsed->detail = count == 7 ? fields[6].text : nullptr;
    parsed->detail_length = count == 7 ? fields[6].length : 0;
    return true;
}

void LogFile::Apply(const ParsedLine& parsed, int64_t line_number, LogRecord* record) {
    record->line_number = line_number;
    if (!parsed.whole) {
        record->seconds = 0;
        record->microseconds = 0;
        record->process_id = 0;
        record->process_id_text.Assign(nullptr, 0);
        record->kind = 0;
        record->compiled_file.Assign(nullptr, 0);
        record->source_file.Assign(nullptr, 0);
        record->source_line = 0;
        record->detail.Assign(nullptr, 0);
        return;
    }
    record->seconds = parsed.seconds;
    record->microseconds = parsed.microseconds;
    // The number is a function of the text, so an unchanged text keeps it.
    const Field process{parsed.process_id, parsed.process_id_length};
    if (!FieldEquals(process, record->process_id_text)) {
        record->process_id_text.Assign(process.text, process.length);
        record->process_id = ProcessNumber(process.text, process.length);
    }
    record->kind = parsed.kind;
    // Neighbouring records mostly name the same files and functions.
    CopyField(Field{parsed.compiled_file, parsed.compiled_file_length}, record->compiled_file);
    CopyField(Field{parsed.source_file, parsed.source_file_length}, record->source_file);
    record->source_line = parsed.source_line;
    if (parsed.has_detail) {
        CopyField(Field{parsed.detail, parsed.detail_length}, record->detail);
    } else {
        record->detail.Assign(nullptr, 0);
    }
}

void LogFile::ParseTimestampField(const char* text, int length, int32_t* seconds,
                                  int32_t* microseconds, TimestampCache* cache) {
    if (cache != nullptr) {
        // The cached prefix ends at its only '.': a text that starts with it has
        // its first '.' there too. Another fraction after it gives the same
        // seconds as long as it adds no blank, ':' or '.', which would change how
        // the text splits.
        int prefix = cache->prefix.Length();
        const char* fraction = text + prefix;
        int fraction_length = length - prefix;
        if (prefix > 0 && fraction_length > 0 &&
            SameShortBytes(text, cache->prefix.Text(), prefix)) {
            // Six digits, as the engine writes them, are the usual case.
            if (SixDigits(fraction, fraction_length, microseconds)) {
                *seconds = cache->seconds;
                return;
            }
            if (!HasSeparator(fraction, fraction_length)) {
                *seconds = cache->seconds;
                *microseconds = FractionMicroseconds(fraction, fraction_length);
                return;
            }
        }
    }
    ParseTimestamp(String(text, length), seconds, microseconds);
    if (cache == nullptr || (*seconds == 0 && *microseconds == 0)) return;
    // Only a prefix whose '.' parts the seconds from the fraction is kept: one
    // followed by nothing that splits.
    const char* dot = static_cast<const char*>(std::memchr(text, '.', length));
    if (dot != nullptr && !HasSeparator(dot + 1, static_cast<int>(text + length - dot - 1))) {
        cache->prefix.Assign(text, static_cast<int>(dot + 1 - text));
        cache->seconds = *seconds;
    }
}

void LogFile::ParseTimestamp(const String& text, int32_t* seconds, int32_t* microseconds) {
    *seconds = 0;
    *microseconds = 0;
    String parts[kTimestampParts];
    int count = text.Split(parts, kTimestampParts, " ");
    const String* day;
    const String* year;
    const String* time;
    if (count == 4) {
        day = &parts[1];
        year = &parts[2];
        time = &parts[3];
    } else if (count == 5) {
        // A day padded to two columns with a blank leaves an empty part before
        // it; a stray double blank after the day leaves one after it.
        day = parts[1].Length() > 0 ? &parts[1] : &parts[2];
        year = &parts[3];
        time = &parts[4];
    } else {
        return;
    }
    // One more slot than allowed, so that surplus separators are noticed.
    String clock[4];
    if (time->Split(clock, 4, ":") != 3) return;
    String second[3];
    if (clock[2].Split(second, 3, ".") != 2) return;
    int64_t utc = DayStartUTC(Decimal(*year), MonthNumber(parts[0]), Decimal(*day));
    if (utc != -1) {
        utc += static_cast<int64_t>(Decimal(clock[0])) * 3600 +
               static_cast<int64_t>(Decimal(clock[1])) * 60 + Decimal(second[0]);
    }
    *seconds = static_cast<int32_t>(utc);
    *microseconds = FractionMicroseconds(second[1].Text(), second[1].Length());
}

double LogFile::ProcessNumber(const char* text, int length) {
    if (length > 0 && length <= kExactDigits) {
        int64_t value = 0;
        int i = 0;
        for (; i < length && IsDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
        if (i == length) return static_cast<double>(value);
    }
    return std::strtod(String(text, length).Text(), nullptr);
}

int32_t LogFile::ParseKind(const String& text) { return KindOf(text.Text(), text.Length()); }
