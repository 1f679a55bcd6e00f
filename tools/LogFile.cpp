#include "tools/LogFile.h"

#include <cstdlib>
#include <cstring>

#include "core/CalendarTime.h"

namespace {

constexpr int kFieldCount = 7;
constexpr int kTimestampParts = 5;
constexpr int kMicrosecondDigits = 6;

struct KindName {
  const char* name;
  int32_t bit;
};

constexpr KindName kKinds[] = {
    {"Function Call", LogRecord::kFunctionCall},
    {"Function Parameter", LogRecord::kFunctionParameter},
    {"Function Return Value", LogRecord::kFunctionReturnValue},
    {"Function Return", LogRecord::kFunctionReturn},
    {"External Function Call", LogRecord::kExternalFunctionCall},
    {"External Function Parameter", LogRecord::kExternalFunctionParameter},
    {"External Function Return Value", LogRecord::kExternalFunctionReturnValue},
    {"External Function Return", LogRecord::kExternalFunctionReturn},
    {"ZkDO Enter", LogRecord::kDoEnter},
    {"ZkDO Exit", LogRecord::kDoExit},
    {"ZkCALL", LogRecord::kCall},
    {"Application Timed Out", LogRecord::kTimedOut},
    {"Runtime Error", LogRecord::kRuntimeError},
    {"Fatal Error", LogRecord::kFatalError},
    {"Trace", LogRecord::kTrace},
};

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

// The leading digits of a fraction of a second as microseconds: ".5" is half
// a second, digits past the sixth are dropped.
int32_t FractionMicroseconds(const String& text) {
  const char* digits = text.Text();
  int32_t value = 0;
  int used = 0;
  while (used < kMicrosecondDigits && digits[used] >= '0' && digits[used] <= '9') {
    value = value * 10 + (digits[used] - '0');
    ++used;
  }
  for (int i = used; i < kMicrosecondDigits; ++i) value *= 10;
  return value;
}

// Seconds of midnight UTC of a date. The records of a log come in runs of one
// day, and the calendar conversion costs a system call, so the last date is
// remembered. UTC has no gaps or repeats, so the time of day simply adds on.
int64_t DayStartUTC(int year, int month, int day) {
  static bool cached = false;
  static int cached_year = 0;
  static int cached_month = 0;
  static int cached_day = 0;
  static int64_t cached_start = 0;
  if (!cached || year != cached_year || month != cached_month || day != cached_day) {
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
  delete current_;
  current_ = nullptr;
  String line;
  if (!ReadLine(line)) return nullptr;
  ++lines_read_;
  current_ = new LogRecord;
  ParseLine(line, lines_read_, current_);
  return current_;
}

void LogFile::ParseLine(const String& line, int32_t line_number, LogRecord* record) {
  record->line_number = line_number;
  record->seconds = 0;
  record->microseconds = 0;
  record->process_id = 0;
  record->process_id_text.Reset();
  record->kind = 0;
  record->compiled_file.Reset();
  record->source_file.Reset();
  record->source_line = 0;
  record->detail.Reset();
  String fields[kFieldCount];
  int count = line.Split(fields, kFieldCount, "\t");
  if (count != 6 && count != 7) return;
  ParseTimestamp(fields[0], &record->seconds, &record->microseconds);
  record->process_id_text = fields[1];
  record->process_id = std::strtod(fields[1].Text(), nullptr);
  record->kind = ParseKind(fields[2]);
  record->compiled_file = fields[3];
  record->source_file = fields[4];
  record->source_line = Decimal(fields[5]);
  if (count == 7) record->detail = fields[6];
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
    utc += static_cast<int64_t>(Decimal(clock[0])) * 3600 + static_cast<int64_t>(Decimal(clock[1])) * 60 +
           Decimal(second[0]);
  }
  *seconds = static_cast<int32_t>(utc);
  *microseconds = FractionMicroseconds(second[1]);
}

int32_t LogFile::ParseKind(const String& text) {
  for (const KindName& kind : kKinds) {
    if (static_cast<size_t>(text.Length()) == std::strlen(kind.name) &&
        std::memcmp(text.Text(), kind.name, text.Length()) == 0) {
      return kind.bit;
    }
  }
  return 0;
}
