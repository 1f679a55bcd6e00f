// Engine log lines through the one-pass splitter: for every line of the input the end it finds
// must be the first LF, and its fields, parsed, those the plain split gives; a timestamp read
// through the cache of the previous lines must give what it gives alone; and the keys of short
// byte runs must be equal exactly when the bytes are. A difference traps.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tools/LogFile.h"
#include "tools/ShortBytes.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckSameFields(const LogFile::ParsedLine& a, const LogFile::ParsedLine& b) {
    Check(a.whole == b.whole);
    if (!a.whole) return;
    Check(a.kind == b.kind && a.seconds == b.seconds && a.microseconds == b.microseconds);
    Check(a.source_line == b.source_line && a.has_detail == b.has_detail);
    Check(a.process_id == b.process_id && a.process_id_length == b.process_id_length);
    Check(a.compiled_file == b.compiled_file && a.compiled_file_length == b.compiled_file_length);
    Check(a.source_file == b.source_file && a.source_file_length == b.source_file_length);
    Check(a.detail == b.detail && a.detail_length == b.detail_length);
}

void CheckKeys(const char* a, int a_length, const char* b, int b_length) {
    const ShortBytesKey key = ShortBytesKey::Of(a, a_length);
    const ShortBytesKey other = ShortBytesKey::Of(b, b_length);
    const bool same = a_length == b_length && (a_length == 0 || std::memcmp(a, b, a_length) == 0);
    if (same) Check(key == other);
    if (key.Exact() && other.Exact()) Check((key == other) == same);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Longer inputs only repeat what short ones reach, slower.
    if (size > (1u << 16)) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = text + size;
    LogFile::TimestampCache cache;
    const char* previous = text;
    int previous_length = 0;
    while (text < end) {
        LogFile::Field fields[LogFile::kFieldCount];
        int count = 0;
        const char* lf = LogFile::SplitLineAt(text, end, fields, &count);
        const char* expected = static_cast<const char*>(std::memchr(text, '\n', end - text));
        Check(lf == expected);
        const char* stop = lf != nullptr ? lf : end;
        const int length = static_cast<int>(stop - text);
        LogFile::ParsedLine split;
        LogFile::ParsedLine plain;
        LogFile::ParsedLine cached;
        Check(LogFile::ParseSplitFields(fields, count, nullptr, 0, &split));
        Check(LogFile::ParseFields(text, length, nullptr, 0, &plain));
        Check(LogFile::ParseSplitFields(fields, count, &cache, 0, &cached));
        CheckSameFields(plain, split);
        CheckSameFields(plain, cached);
        CheckKeys(text, length, previous, previous_length);
        if (plain.whole) {
            CheckKeys(plain.process_id, plain.process_id_length, plain.detail, plain.detail_length);
        }
        previous = text;
        previous_length = length;
        text = lf != nullptr ? lf + 1 : end;
    }
    return 0;
}
