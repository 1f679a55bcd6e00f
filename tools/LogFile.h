// LogFile: the reader of the run-time engine's log. Each line is one record of
// TAB-separated fields: timestamp, process id, kind, compiled file, source
// file, source line and an optional detail. NextRecord hands out one record at
// a time; it stays valid until the next call, so memory does not grow with the
// log. Malformed lines give empty records of kind 0, which callers pass over.
// A log holds millions of lines, so a line is parsed in place, without a
// String per field, and the record's texts keep their blocks from line to
// line.
#pragma once

#include <cstdint>

#include "tools/LogRecord.h"
#include "tools/TextFile.h"

class LogFile : public TextFile {
   public:
    LogFile(FileManager* manager, int32_t capacity);
    ~LogFile() override;

    // The next record, owned by the LogFile; null at the end of the log.
    LogRecord* NextRecord();
    // From now on NextRecord passes over the lines whose kind has none of the
    // bits of |kinds| (0, the start: no line is passed over). Lines passed over
    // still count for the line numbers. A tool that ignores other kinds saves
    // their parsing.
    void SetKinds(int32_t kinds) { kinds_ = kinds; }

    // Fills |record| from one log line.
    static void ParseLine(const String& line, int64_t line_number, LogRecord* record);
    // "Mon D YYYY hh:mm:ss.ffffff" as UTC seconds and microseconds; both 0 when
    // the text does not have that form.
    static void ParseTimestamp(const String& text, int32_t* seconds, int32_t* microseconds);
    // The bit of a record kind name (compared exactly), 0 for an unknown name.
    static int32_t ParseKind(const String& text);

    // strtod of a process id text, without a library call for plain digits.
    static double ProcessNumber(const char* text, int length);

    // The fields of one line as ParseFields finds them: numbers, and texts
    // pointing into the line (not terminated). The detail is empty (null) on a
    // line of six fields.
    struct ParsedLine {
        bool whole;  // six or seven fields; the rest is unset when false
        bool has_detail;
        int32_t kind;
        int32_t seconds;
        int32_t microseconds;
        int32_t source_line;
        int32_t process_id_length;
        int32_t compiled_file_length;
        int32_t source_file_length;
        int32_t detail_length;
        const char* process_id;
        const char* compiled_file;
        const char* source_file;
        const char* detail;
    };

    // The timestamp up to and including its '.', with the seconds it gave: the
    // next lines of a log mostly share it and differ only in the fraction.
    struct TimestampCache {
        String prefix;
        int32_t seconds = 0;
    };

    // The fields of a line; false for a line of a kind not in |kinds| (0: of
    // any kind). Each thread that parses keeps its own cache.
    static bool ParseFields(const char* text, int length, TimestampCache* cache, int32_t kinds,
                            ParsedLine* parsed);

    // One field of a line: bytes inside the line, not terminated.
    struct Field {
        const char* text;
        int length;
    };
    static constexpr int kFieldCount = 7;
    // Finds the end of the line at |text|, its first LF before |end|, and
    // splits the line at TAB into |fields| as ParseFields does, in one pass
    // over its bytes; |*count| is the number of fields. The LF, or null when
    // the line ends at |end|. CR bytes are taken as they are.
    static const char* SplitLineAt(const char* text, const char* end, Field* fields, int* count);
    // ParseFields on a line split by SplitLineAt.
    static bool ParseSplitFields(const Field* fields, int count, TimestampCache* cache,
                                 int32_t kinds, ParsedLine* parsed);

   private:
    // Fills |record| from the fields of a line; its texts keep their blocks.
    static void Apply(const ParsedLine& parsed, int64_t line_number, LogRecord* record);
    // False, with |record| untouched, for a line of a kind not in |kinds|.
    static bool Parse(const char* text, int length, int64_t line_number, LogRecord* record,
                      TimestampCache* cache, int32_t kinds);
    static void ParseTimestampField(const char* text, int length, int32_t* seconds,
                                    int32_t* microseconds, TimestampCache* cache);

    // A log may hold more lines than a 32-bit count reaches.
    int64_t lines_read_ = 0;
    int32_t kinds_ = 0;
    LogRecord* current_ = nullptr;
    TimestampCache timestamps_;
};
