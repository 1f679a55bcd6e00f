// The engine-log reader: lines through a small and a large buffer, the fields of a record,
// timestamps and kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/win32/Win32FileManager.h"
#include "tests/support/TempDir.h"
#include "tools/LogFile.h"
#include "tools/TextFile.h"

namespace {

// Reads lines until ReadLine reports false. Each line is copied out by its text pointer and
// length, because the same String is passed back into ReadLine on the next call.
std::vector<std::string> ReadAll(TextFile& file) {
    std::vector<std::string> lines;
    String line;
    while (file.ReadLine(line)) lines.emplace_back(line.Text(), line.Length());
    return lines;
}

// Each test gets a fresh temporary directory for its input files, and a Win32FileManager
// constructed with a null argument that TextFile and LogFile open those files through.
class LogFileTest : public testing::Test {
   protected:
    TempDir dir_;
    Win32FileManager files_{nullptr};
};

// Every case is read at four capacities, so the expected lines must not depend on where refills
// fall. At capacity 1 each byte arrives in its own fill, so every CR and LF lands at a buffer
// edge.
TEST_F(LogFileTest, ReadLineSplitsAtLineFeedsAndDropsCarriageReturns) {
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    // A CR is dropped wherever it stands, not only before an LF. So "x\ry\rz\n" is one line "xyz",
    // and a trailing "abc\r" with no LF still ends as the line "abc".
    const Case cases[] = {
        {"", {}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},  // last line without its line end
        {"\n\n", {"", ""}},      // empty lines count, no empty tail
        {"x\ry\rz\n", {"xyz"}},
        {"abcdefghij\r\nklm\nn", {"abcdefghij", "klm", "n"}},
        {"abc\r", {"abc"}},
        {"\r\n", {""}},
    };
    // Capacity 3 makes lines and CR LF pairs straddle refills; 4 hits exact-size reads.
    for (int capacity : {1, 3, 4, 8192}) {
        for (const Case& c : cases) {
            std::string path = dir_.Write("text", c.content);
            // A new TextFile is built per case, so nothing buffered from the previous case can
            // leak into this one.
            TextFile file(&files_, capacity);
            ASSERT_TRUE(file.Open(path.c_str()));
            EXPECT_EQ(c.lines, ReadAll(file))
                << "capacity " << capacity << " content " << c.content;
            // The loop ended because ReadLine returned false; reaching the end of the input must
            // not count as a read failure.
            EXPECT_FALSE(file.ReadFailed());
        }
    }
}

// The 20000-byte line is more than twice the 8192-byte capacity, so it spans at least three fills.
// The short lines on either side check that reading resumes exactly after its LF.
TEST_F(LogFileTest, LineLongerThanTheBufferCrossesRefills) {
    std::string long_line(20000, 'x');
    std::string path = dir_.Write("long", "a\n" + long_line + "\nb");
    TextFile file(&files_, 8192);
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ((std::vector<std::string>{"a", long_line, "b"}), ReadAll(file));
}

// The records add up to 58890 bytes: 10 of 9 bytes, 90 of 10, 900 of 11 and 4000 of 12. That is
// more than seven times the capacity, and only the LF after the last record ends the first line.
TEST_F(LogFileTest, CarriageReturnsInsideALongLineAreDropped) {
    // CR-only line ends make a whole log one line, gathered over many refills.
    std::string records;
    std::string joined;
    for (int i = 0; i < 5000; ++i) {
        records += "record " + std::to_string(i) + "\r";
        // The expected line is the records with their CRs removed, since no CR ends a line.
        joined += "record " + std::to_string(i);
    }
    std::string path = dir_.Write("cr", records + "\nlast");
    TextFile file(&files_, 8192);
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ((std::vector<std::string>{joined, "last"}), ReadAll(file));
}

// ReadLine must return false both before any Open and after an Open that failed. LastError must
// hold the system message for the missing file.
TEST_F(LogFileTest, OpenFailureAndClosedFile) {
    TextFile file(&files_, 16);
    String line;
    EXPECT_FALSE(file.ReadLine(line));
    EXPECT_FALSE(file.Open((dir_ / "missing").c_str()));
    EXPECT_STREQ("No such file or directory", file.LastError());
    EXPECT_FALSE(file.ReadLine(line));
}

TEST_F(LogFileTest, AttachReadsFromTheFilesPositionAndReopenStartsAfresh) {
    std::string path = dir_.Write("text", "one\ntwo\n");
    // Capacity 2 makes "one" take several fills. Attach starts from a handle opened separately
    // through files_ rather than by a path.
    TextFile file(&files_, 2);
    file.Attach(files_.Open(path.c_str(), FileManager::kOpenRead));
    String line;
    ASSERT_TRUE(file.ReadLine(line));
    EXPECT_STREQ("one", line.Text());
    // Opening again forgets the buffered rest of the previous file.
    ASSERT_TRUE(file.Open(dir_.Write("other", "three\n").c_str()));
    EXPECT_EQ(std::vector<std::string>{"three"}, ReadAll(file));
}

// A line whose kind text is unknown still gets every other field, with kind 0. A process id that
// is not a number keeps its text and reads as 0. Pieces after the detail are ignored, so "x\ty"
// gives detail "x". Lines with fewer pieces than a full record leave all fields empty or zero.
TEST(LogFileParse, FieldsOfALine) {
    struct Case {
        std::string line;
        int32_t kind;
        const char* pid_text;
        double pid;
        const char* compiled;
        const char* source;
        int32_t source_line;
        const char* detail;
    };
    const std::string ts = "Jan 5 2024 10:11:12.123456\t";
    const Case cases[] = {
        {ts + "1234\tTrace\ta.zkc\ta.zk\t7", 0x40000000, "1234", 1234, "a.zkc", "a.zk", 7, ""},
        {ts + "1234.0\tFunction Call\ta.zkc\ta.zk\t7\tmain", 0x10, "1234.0", 1234, "a.zkc", "a.zk",
         7, "main"},
        {ts + "9\tTrace\ta.zkc\ta.zk\t7\tx\ty", 0x40000000, "9", 9, "a.zkc", "a.zk", 7, "x"},
        {ts + "pid\tTrace\t\t\t-3\t", 0x40000000, "pid", 0, "", "", -3, ""},
        {ts + "9\tNo Such Kind\ta\tb\t1", 0, "9", 9, "a", "b", 1, ""},
        // TABs on both sides of a sixteen-byte boundary, and past the last one.
        {ts + "1\tTrace\tabcdefghijklmno\tp\t12345678901\tq\tlast\tmore", 0x40000000, "1", 1,
         "abcdefghijklmno", "p", -539222987, "q"},  // strtol, then cut to 32 bits
        // Five pieces (the sixth field is empty and last), a lone field, an empty line.
        {ts + "1\tTrace\ta.zkc\ta.zk\t", 0, "", 0, "", "", 0, ""},
        // A known kind as the last piece of the line, with and without the TAB after it.
        {ts + "1\tFunction Call", 0, "", 0, "", "", 0, ""},
        {ts + "1\tFunction Call\t", 0, "", 0, "", "", 0, ""},
        {"just text", 0, "", 0, "", "", 0, ""},
        {"", 0, "", 0, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        LogRecord record;
        // The line number is passed in and stored unchanged, so every case expects 42 whatever the
        // line holds.
        LogFile::ParseLine(String(c.line.c_str()), 42, &record);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(42, record.line_number);
        EXPECT_EQ(c.kind, record.kind);
        EXPECT_STREQ(c.pid_text, record.process_id_text.Text());
        EXPECT_EQ(c.pid, record.process_id);
        EXPECT_STREQ(c.compiled, record.compiled_file.Text());
        EXPECT_STREQ(c.source, record.source_file.Text());
        EXPECT_EQ(c.source_line, record.source_line);
        EXPECT_STREQ(c.detail, record.detail.Text());
        // Cases that expect no fields at all must also leave the timestamp at zero, even when the
        // line begins with a valid timestamp. A short line clears the whole record, not just the
        // fields it lacks.
        if (c.kind == 0 && c.pid_text[0] == '\0') {
            EXPECT_EQ(0, record.seconds);
            EXPECT_EQ(0, record.microseconds);
        }
    }
}

// "J." is not a valid timestamp, yet the kind and file fields must still parse, so field splitting
// does not depend on it. Compiled-file widths run 0 to 69. The source and detail widths grow by
// extra, and extra == 2 appends a piece that must stay out of the detail.
TEST(LogFileParse, FieldsOfLinesOfEveryLength) {
    // TABs in every place against sixteen-byte blocks and the one-pass limit of 128 bytes:
    // the fields must be those of a plain split (seven pieces at most, the seventh ending at
    // its TAB, an empty rest not counted).
    for (int width = 0; width < 70; ++width) {
        for (int extra = 0; extra < 3; ++extra) {
            std::string compiled(width, 'c');
            std::string source(width / 2 + extra * 17, 's');
            std::string detail(width + extra * 29, 'd');
            std::string line = std::string("J.\t7\tTrace\t") + compiled + "\t" + source + "\t12\t" +
                               detail + (extra == 2 ? "\tmore" : "");
            LogRecord record;
            LogFile::ParseLine(String(line.c_str()), 1, &record);
            SCOPED_TRACE(line);
            EXPECT_EQ(LogRecord::kTrace, record.kind);
            EXPECT_EQ(compiled, record.compiled_file.Text());
            EXPECT_EQ(source, record.source_file.Text());
            EXPECT_EQ(12, record.source_line);
            EXPECT_EQ(detail, record.detail.Text());
        }
    }
}

TEST(LogFileParse, SplitLineAtGivesTheFieldsOfTheLineItEnds) {
    // Lines of every length up to a few blocks with TABs in random places (more than seven too),
    // followed by an LF and more text, or ending where the bytes end: the end found must be the
    // first LF, and the fields those ParseFields gives for the line alone.
    std::mt19937 random(34);
    const char alphabet[] = {'\t', 'a', 'b', '.', ' ', '7'};
    for (int round = 0; round < 3000; ++round) {
        const int length = static_cast<int>(random() % 200);
        std::string line;
        for (int i = 0; i < length; ++i) {
            // Every third round draws only the first two letters, TAB and 'a', giving lines
            // crowded with TABs. The other rounds use all six letters.
            line += alphabet[random() % (round % 3 == 0 ? 2 : sizeof alphabet)];
        }
        // Every fourth round starts with a valid timestamp, pid and kind, so some lines parse as
        // whole records rather than failing early.
        if (round % 4 == 1) line = "Jan 5 2024 10:11:12.123456\t7\tTrace\t" + line;
        // One round in five has no LF, so SplitLineAt must return nullptr. Otherwise the LF is
        // followed by the same line plus a trailing TAB, so any read past the LF would change the
        // fields.
        const bool has_lf = round % 5 != 0;
        const std::string bytes = line + (has_lf ? "\n" + line + "\t\n" : "");
        SCOPED_TRACE(bytes);
        LogFile::Field fields[LogFile::kFieldCount];
        int count = 0;
        const char* lf =
            LogFile::SplitLineAt(bytes.data(), bytes.data() + bytes.size(), fields, &count);
        // The alphabet holds no LF, so the first LF sits exactly at offset line.size().
        EXPECT_EQ(has_lf ? bytes.data() + line.size() : nullptr, lf);
        LogFile::ParsedLine split;
        LogFile::ParsedLine whole;
        ASSERT_TRUE(LogFile::ParseSplitFields(fields, count, nullptr, 0, &split));
        // ParseFields is given only the line's own bytes, which makes it the reference the split
        // result must match.
        ASSERT_TRUE(
            LogFile::ParseFields(bytes.data(), static_cast<int>(line.size()), nullptr, 0, &whole));
        ASSERT_EQ(whole.whole, split.whole);
        // Fields are compared only when both parses agree the line is whole; otherwise matching
        // whole flags is enough.
        if (!whole.whole) continue;
        EXPECT_EQ(whole.kind, split.kind);
        EXPECT_EQ(whole.seconds, split.seconds);
        EXPECT_EQ(whole.microseconds, split.microseconds);
        EXPECT_EQ(whole.source_line, split.source_line);
        EXPECT_EQ(whole.has_detail, split.has_detail);
        // The four text fields are compared through pointers to members as the two parses store
        // them, then their lengths one by one.
        for (auto part : {&LogFile::ParsedLine::process_id, &LogFile::ParsedLine::compiled_file,
                          &LogFile::ParsedLine::source_file, &LogFile::ParsedLine::detail}) {
            EXPECT_EQ(whole.*part, split.*part);
        }
        EXPECT_EQ(whole.process_id_length, split.process_id_length);
        EXPECT_EQ(whole.compiled_file_length, split.compiled_file_length);
        EXPECT_EQ(whole.source_file_length, split.source_file_length);
        EXPECT_EQ(whole.detail_length, split.detail_length);
    }
}

// The list covers forms strtod accepts beyond plain digits: signs, a leading blank, trailing junk,
// exponents, hexadecimal, "inf" and fractions. It also includes digit runs up to and past the
// point where a double stops holding every integer exactly. Each must come out equal to strtod's
// value, and the text must be kept verbatim.
TEST(LogFileParse, ProcessIdsReadAsStrtodDoes) {
    // Plain digits are read without the library; every id must still give strtod's number.
    const char* const ids[] = {"0",
                               "00",
                               "7",
                               "0012",
                               "123456789012345",
                               "1234567890123456",
                               "99999999999999999999",
                               "-5",
                               "+5",
                               " 5",
                               "5x",
                               "1e3",
                               "0x10",
                               "inf",
                               "12.5"};
    const std::string ts = "Jan 5 2024 10:11:12.123456\t";
    for (const char* id : ids) {
        LogRecord record;
        LogFile::ParseLine(String((ts + id + "\tTrace\ta.zkc\ta.zk\t7").c_str()), 1, &record);
        SCOPED_TRACE(id);
        EXPECT_STREQ(id, record.process_id_text.Text());
        EXPECT_EQ(std::strtod(id, nullptr), record.process_id);
    }
}

// Every output starts at -1, so the failing cases show that ParseTimestamp writes zeros rather
// than leaving the outputs untouched. A month text other than the names tested reads as January,
// and Feb 5 is jan5 plus 31 days of 86400 seconds. A fraction is required: "10:11:12" alone fails.
// An extra colon or dot, or text after the fraction, also fails.
TEST(LogFileParse, Timestamps) {
    const int32_t jan5 = 1704449472;  // 2024-01-05 10:11:12 UTC
    struct Case {
        const char* text;
        int32_t seconds;
        int32_t microseconds;
    };
    const Case cases[] = {
        {"Jan 5 2024 10:11:12.123456", jan5, 123456},
        {"Jan  5 2024 10:11:12.123456", jan5, 123456},  // day padded with a blank
        {"Jan 5  2024 10:11:12.000001", jan5, 1},       // stray blank after the day
        {"jan 5 2024 10:11:12.0", jan5, 0},             // any other month text is January
        {"JAN 5 2024 10:11:12.0", jan5, 0},
        {"Foo 5 2024 10:11:12.0", jan5, 0},
        {"Feb 5 2024 10:11:12.0", jan5 + 31 * 86400, 0},
        {"Dec 31 2023 23:59:59.999999", 1704067199, 999999},
        // A short fraction is a fraction of a second; digits past the sixth are dropped.
        {"Jan 5 2024 10:11:12.5", jan5, 500000},
        {"Jan 5 2024 10:11:12.1234567", jan5, 123456},
        {"Jan 5 2024 10:11:12", 0, 0},
        {"Jan 5 2024", 0, 0},
        {"Jan 5 2024 10:11.5", 0, 0},
        {"Jan 5 2024 10:11:12:13.5", 0, 0},
        {"Jan 5 2024 10:11:12.5.6", 0, 0},
        {"Jan 5 2024 10:11:12.5 extra blanks", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        int32_t seconds = -1;
        int32_t microseconds = -1;
        LogFile::ParseTimestamp(String(c.text), &seconds, &microseconds);
        EXPECT_EQ(c.seconds, seconds) << c.text;
        EXPECT_EQ(c.microseconds, microseconds) << c.text;
    }
}

// Kind names match only as exact, case-sensitive text. "trace", "Trace " with its trailing blank,
// and names not in the table all give 0.
TEST(LogFileParse, KindsAreComparedExactly) {
    const std::pair<const char*, int32_t> cases[] = {
        {"Function Call", 0x10},
        {"Function Parameter", 0x20},
        {"Function Return Value", 0x40},
        {"Function Return", 0x80},
        {"External Function Call", 0x100},
        {"External Function Parameter", 0x200},
        {"External Function Return Value", 0x400},
        {"External Function Return", 0x800},
        {"ZkDO Enter", 0x1000},
        {"ZkDO Exit", 0x2000},
        {"ZkCALL", 0x100000},
        {"Application Timed Out", 0x8000000},
        {"Runtime Error", 0x10000000},
        {"Fatal Error", 0x20000000},
        {"Trace", 0x40000000},
        {"trace", 0},
        {"Trace ", 0},
        {"Request Start", 0},
        {"", 0},
    };
    for (const auto& [name, bit] : cases) EXPECT_EQ(bit, LogFile::ParseKind(String(name))) << name;
}

// The 21st timestamp is split into two literals so that the escape \x7f does not swallow the
// following 9s as more hex digits.
TEST_F(LogFileTest, RecordsOfALogEqualThoseOfEachLineAlone) {
    // NextRecord reuses what the previous line gave (the seconds of a timestamp, the number
    // of a process id); every line must still read as it does on its own.
    const std::vector<std::string> timestamps = {"Jan 5 2024 10:11:12.5",
                                                 "Jan 5 2024 10:11:12.25",
                                                 "Jan 5 2024 10:11:12.x",
                                                 "Jan 5 2024 10:11:12.",
                                                 "Jan 5 2024 10:11:12.5.6",
                                                 "Jan 5 2024 10:11:12.5 x",
                                                 "Jan 5 2024 10:11:12.5:1",
                                                 "Jan 5 2024 10:11:13.1",
                                                 "J.n 5 2024 10:11:12.5",
                                                 "J.x",
                                                 "J.n 5 2024 10:11:12.7",
                                                 "Jan  5 2024 10:11:12.9",
                                                 "Jan  5 2024 10:11:12.1 junk",
                                                 "Jan  5 2024 10:11:12.2",
                                                 "",
                                                 "Jan 5 2024 10:11:12.000001",
                                                 "Jan 5 2024 10:11:12.123456",
                                                 "Jan 5 2024 10:11:12.12345x",
                                                 "Jan 5 2024 10:11:12.00000/",
                                                 "Jan 5 2024 10:11:12.99999:",
                                                 "Jan 5 2024 10:11:12.9\x7f"
                                                 "9999",
                                                 "Jan 5 2024 10:11:12.909090",
                                                 "Jan 5 2024 10:11:12.1234567",
                                                 "Jan 5 2024 10:11:12.12 456",
                                                 "Jan 5 2024 10:11:12.999999"};
    // The process id index is (i * 3) % 7. Since 3 and 7 share no factor, every id, including
    // "nan" and the empty one, follows several different predecessors.
    const std::vector<std::string> pids = {"7", "7", "7.0", "nan", "x", "", "12"};
    std::string content;
    std::vector<std::string> lines;
    // Lines with i % 5 == 0 have no detail. Lines with i % 11 == 0 become "broken " plus their
    // first 20 bytes, which breaks them mid-field.
    for (size_t i = 0; i < 200; ++i) {
        std::string line = timestamps[i % timestamps.size()] + "\t" + pids[(i * 3) % pids.size()] +
                           "\tFunction Call\ta.zkc\ta.zk\t" + std::to_string(i % 13);
        if (i % 5 != 0) line += "\tf" + std::to_string(i % 4);
        if (i % 11 == 0) line = "broken " + line.substr(0, 20);
        lines.push_back(line);
        content += line + "\n";
    }
    // Capacity 64 is shorter than most lines, so records straddle refills while NextRecord carries
    // values from line to line.
    LogFile log(&files_, 64);
    ASSERT_TRUE(log.Open(dir_.Write("log", content).c_str()));
    for (size_t i = 0; i < lines.size(); ++i) {
        LogRecord* record = log.NextRecord();
        ASSERT_NE(nullptr, record);
        LogRecord alone;
        // Line numbers start at 1, so the i-th line read alone gets i + 1.
        LogFile::ParseLine(String(lines[i].c_str()), static_cast<int32_t>(i + 1), &alone);
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(alone.line_number, record->line_number);
        EXPECT_EQ(alone.seconds, record->seconds);
        EXPECT_EQ(alone.microseconds, record->microseconds);
        EXPECT_STREQ(alone.process_id_text.Text(), record->process_id_text.Text());
        // NaN never compares equal to itself, so the number is compared only when the line alone
        // does not give NaN.
        if (!std::isnan(alone.process_id)) {
            EXPECT_EQ(alone.process_id, record->process_id);
        }
        EXPECT_EQ(alone.kind, record->kind);
        EXPECT_STREQ(alone.compiled_file.Text(), record->compiled_file.Text());
        EXPECT_STREQ(alone.source_file.Text(), record->source_file.Text());
        EXPECT_EQ(alone.source_line, record->source_line);
        EXPECT_STREQ(alone.detail.Text(), record->detail.Text());
    }
    // After the 200 lines, the next call must report the end of the log with nullptr.
    EXPECT_EQ(nullptr, log.NextRecord());
}

// With SetKinds, lines of other kinds are skipped, and so are lines with a kept kind but too few
// fields. Skipped lines still advance the count, so the kept lines report 1, 4 and 7.
TEST_F(LogFileTest, KindsPassedOverStillCountAsLines) {
    std::string path =
        dir_.Write("log",
                   "Jan 5 2024 10:11:12.000000\t1\tTrace\ta.zkc\ta.zk\t3\n"
                   "garbage\n"
                   "Jan 5 2024 10:11:13.000000\t2\tFunction Call\ta.zkc\ta.zk\t4\tf\n"
                   "Jan 5 2024 10:11:14.000000\t2\tFunction Return\ta.zkc\ta.zk\t4\tf\n"
                   // A kind kept, but too few fields: passed over.
                   "Jan 5 2024 10:11:15.000000\t2\tFunction Return\ta.zkc\n"
                   "Jan 5 2024 10:11:15.000000\t2\tFunction Return\n"
                   "Jan 5 2024 10:11:15.000000\t2\tTrace\ta.zkc\ta.zk\t8\n");
    LogFile log(&files_, 8192);
    ASSERT_TRUE(log.Open(path.c_str()));
    log.SetKinds(LogRecord::kFunctionReturn | LogRecord::kTrace);
    std::vector<std::pair<int32_t, int32_t>> seen;  // line number, kind
    for (LogRecord* record = log.NextRecord(); record != nullptr; record = log.NextRecord()) {
        seen.emplace_back(record->line_number, record->kind);
    }
    EXPECT_EQ(
        (std::vector<std::pair<int32_t, int32_t>>{{1, 0x40000000}, {4, 0x80}, {7, 0x40000000}}),
        seen);
}

// With no SetKinds call, every line comes back, including the empty line and "garbage", both with
// kind 0. CR LF endings are stripped, and the last line is read without an LF.
TEST_F(LogFileTest, NextRecordCountsEveryLine) {
    std::string path =
        dir_.Write("log",
                   "Jan 5 2024 10:11:12.000000\t1\tTrace\ta.zkc\ta.zk\t3\r\n"
                   "\r\n"
                   "garbage\n"
                   "Jan 5 2024 10:11:13.000000\t2\tFunction Call\ta.zkc\ta.zk\t4\tf");
    LogFile log(&files_, 8192);
    ASSERT_TRUE(log.Open(path.c_str()));
    std::vector<std::pair<int32_t, int32_t>> seen;  // line number, kind
    for (LogRecord* record = log.NextRecord(); record != nullptr; record = log.NextRecord()) {
        seen.emplace_back(record->line_number, record->kind);
    }
    EXPECT_EQ(
        (std::vector<std::pair<int32_t, int32_t>>{{1, 0x40000000}, {2, 0}, {3, 0}, {4, 0x10}}),
        seen);
    EXPECT_EQ(nullptr, log.NextRecord());
}

}  // namespace
