// The batch reader gives the call and return records the line-by-line reader gives, in the same
// order and with the same line numbers, however the log is cut into stretches: on worker threads
// and on the calling thread, in batches and straight to a sink, from a file and from a pipe, with
// lines across stretch boundaries, lines longer than a stretch and CR bytes anywhere; and workers
// that run out of memory, or a reading thread that does, leave the rest to the calling thread,
// from the line of the batch in hand that it gives up at too.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/File.h"
#include "core/FileManager.h"
#include "core/win32/Win32File.h"
#include "core/win32/Win32FileManager.h"
#include "platform/WinFile.h"
#include "tests/support/TempDir.h"
#include "tools/LogBatch.h"
#include "tools/LogBatchReader.h"
#include "tools/LogFile.h"

namespace {

constexpr int32_t kProfiled = LogRecord::kFunctionCall | LogRecord::kFunctionReturn |
                              LogRecord::kExternalFunctionCall | LogRecord::kExternalFunctionReturn;

std::string Describe(int64_t line, int32_t seconds, int32_t microseconds, double number,
                     const String& process, int32_t kind, const String& file,
                     const String& detail) {
    std::string id = std::isnan(number) ? "NaN" : std::to_string(number);
    return std::to_string(line) + "|" + std::to_string(seconds) + "." +
           std::to_string(microseconds) + "|" + id + "|" + process.Text() + "|" +
           std::to_string(kind) + "|" + file.Text() + "|" + detail.Text();
}

// The record of |event| of |batch|, as Describe writes it, numbering its line after |line_base|.
std::string DescribeEvent(const LogBatch& batch, const LogEvent& event, int64_t line_base) {
    const LogBatch::Process& process = batch.Processes()[event.process];
    const LogBatch::Name& name = batch.Names()[event.name];
    return Describe(line_base + event.line, event.seconds, event.microseconds, process.number,
                    String(batch.Bytes(process.text), process.text.length), event.kind,
                    String(batch.Bytes(name.compiled_file), name.compiled_file.length),
                    String(batch.Bytes(name.detail), name.detail.length));
}

// Adds the records of |batch|, as Describe writes them, numbering its lines after |line_base|.
void AddRecords(const LogBatch& batch, int64_t line_base, std::vector<std::string>* records) {
    for (const LogEvent& event : batch.Events()) {
        records->push_back(DescribeEvent(batch, event, line_base));
    }
}

struct Reading {
    int32_t workers;
    int32_t stretch;
};

// Collects what ReadInOrder hands over, as Describe writes it; stops after |stop_after|
// records when that is not negative.
class Collector : public LogRecordSink {
   public:
    explicit Collector(int stop_after = -1) : stop_after_(stop_after) {}

    bool TakeRecord(const LogFile::ParsedLine& line, int64_t line_number) override {
        records.push_back(Describe(line_number, line.seconds, line.microseconds,
                                   LogFile::ProcessNumber(line.process_id, line.process_id_length),
                                   String(line.process_id, line.process_id_length), line.kind,
                                   String(line.compiled_file, line.compiled_file_length),
                                   String(line.detail, line.detail_length)));
        return stop_after_ < 0 || static_cast<int>(records.size()) < stop_after_;
    }

    std::vector<std::string> records;

   private:
    int stop_after_;
};

class LogBatchReaderTest : public testing::Test {
   protected:
    // The records of the profiled kinds, and the number of lines, as LogFile reads them.
    std::vector<std::string> LineByLine(const std::string& path, int32_t* lines) {
        LogFile log(&files_, 256 * 1024);
        EXPECT_TRUE(log.Open(path.c_str()));
        log.SetKinds(kProfiled);
        std::vector<std::string> records;
        for (LogRecord* record = log.NextRecord(); record != nullptr; record = log.NextRecord()) {
            if (record->kind == 0) continue;
            records.push_back(Describe(record->line_number, record->seconds, record->microseconds,
                                       record->process_id, record->process_id_text, record->kind,
                                       record->compiled_file, record->detail));
        }
        EXPECT_FALSE(log.ReadFailed());
        // Every line counts, so a last line of another kind counts too.
        LogFile counter(&files_, 256 * 1024);
        EXPECT_TRUE(counter.Open(path.c_str()));
        *lines = 0;
        while (counter.NextRecord() != nullptr) ++*lines;
        return records;
    }

    std::vector<std::string> Batches(const std::string& path, Reading reading, int32_t* lines) {
        std::unique_ptr<File> file(files_.Open(path.c_str(), FileManager::kOpenRead));
        EXPECT_NE(nullptr, file);
        std::vector<std::string> records;
        *lines = 0;
        if (file == nullptr) return records;
        LogBatchReader reader(file.get(), kProfiled, reading.stretch);
        reader.Start(reading.workers);
        for (const LogBatch* batch = reader.NextBatch(); batch != nullptr;
             batch = reader.NextBatch()) {
            AddRecords(*batch, *lines, &records);
            *lines += batch->LineCount();
        }
        EXPECT_FALSE(reader.ReadFailed());
        return records;
    }

    // The records ReadInOrder hands over, reading with no workers.
    std::vector<std::string> InOrder(const std::string& path, int32_t stretch) {
        std::unique_ptr<File> file(files_.Open(path.c_str(), FileManager::kOpenRead));
        EXPECT_NE(nullptr, file);
        if (file == nullptr) return {};
        LogBatchReader reader(file.get(), kProfiled, stretch);
        Collector collector;
        EXPECT_TRUE(reader.ReadInOrder(&collector));
        EXPECT_FALSE(reader.ReadFailed());
        return collector.records;
    }

    void ExpectSame(const std::string& content, const std::vector<Reading>& readings,
                    const std::string& label) {
        std::string path = dir_.Write("log", content);
        int32_t expected_lines = 0;
        std::vector<std::string> expected = LineByLine(path, &expected_lines);
        for (Reading reading : readings) {
            int32_t lines = 0;
            EXPECT_EQ(expected, Batches(path, reading, &lines))
                << label << ", " << reading.workers << " workers, stretch " << reading.stretch;
            EXPECT_EQ(expected_lines, lines) << label;
            if (reading.workers == 0) {
                EXPECT_EQ(expected, InOrder(path, reading.stretch))
                    << label << ", in order, stretch " << reading.stretch;
            }
        }
    }

    TempDir dir_;
    Win32FileManager files_{nullptr};
};

const char kCall[] = "Jan 2 2024 10:11:12.000013\t4711\tFunction Call\tlib.zkc\tsrc/lib.zk\t7\tf";
const char kReturn[] = "Jan 2 2024 10:11:13.5\t4711\tFunction Return\tlib.zkc\tsrc/lib.zk\t8\tf";

TEST_F(LogBatchReaderTest, SmallLogsGiveTheRecordsOfTheLineReader) {
    const std::string call = kCall;
    const std::string ret = kReturn;
    const std::string cases[] = {
        "",
        "\n\n",
        "\r",
        "\r\r\n\r",
        call + "\n" + ret + "\n",
        call + "\r\n" + ret,  // last line without its line end
        call + "\n" + ret + "\n\r\r",
        "short\tline\n" + call + "\nx\n\n" + ret + "\n",
        "Jan 2 2024 10:11:12.5\tnan\tTrace\ta\tb\t1\n" + call + "\r\r\n",
        "Feb 29 2024 00:00:00.000001\t12.0\tExternal Function Call\t\t\t3\tstrlen\n",
        // Processes and names that differ in a byte, and one without its name.
        call + "\n" + call.substr(0, 27) + "1\tFunction Call\tlib.zkc\tsrc/lib.zk\t7\tf\n" + call +
            "g\n" + call.substr(0, call.size() - 2) + "\n" + call + "\n" + ret,
        "Jan\r 2 2024 10:11:12.000013\t4711\tFunc\rtion Call\tlib.zkc\t\tsrc/lib.zk\t7\tf\n",
    };
    const std::vector<Reading> readings = {{0, 1}, {0, 5},  {0, 4096}, {1, 1},  {1, 7},   {3, 1},
                                           {3, 2}, {3, 13}, {3, 64},   {2, 71}, {4, 4096}};
    int index = 0;
    for (const std::string& content : cases) {
        ExpectSame(content, readings, "case " + std::to_string(index++));
    }
}

TEST_F(LogBatchReaderTest, LogsOfManyStretchesGiveTheRecordsOfTheLineReader) {
    // Lines of varying length put the stretch boundaries anywhere in a line, between a CR and
    // its LF too; one line is longer than several stretches.
    std::string content;
    int line = 0;
    while (content.size() < 1300u * 1024) {
        ++line;
        std::string text = line % 2 == 1 ? kCall : kReturn;
        text += std::string(static_cast<size_t>(line % 37), 'x');
        if (line % 11 == 0) text.insert(static_cast<size_t>(line % 30), "\r");
        if (line % 13 == 0) text += "\r";
        if (line % 17 == 0) text = "Jan 2 2024 10:11:12.5\tnan\tTrace\ta\tb\t1";
        if (line % 19 == 0) text.replace(27, 4, std::to_string(line % 7));
        if (line == 9000) text = std::string(600 * 1024, 'y') + "\tz\r";
        content += text + "\n";
    }
    const std::vector<Reading> readings = {{0, 4096}, {3, 4096}, {4, 65536}, {2, 256 * 1024}};
    ExpectSame(content, readings, "ends with LF");
    ExpectSame(content + kCall, readings, "ends without LF");
    content.resize(1024u * 1024);  // ends at a stretch's end exactly
    ExpectSame(content, readings, "ends at a stretch's end");
}

TEST_F(LogBatchReaderTest, APipeIsReadInOrderOnTheCallingThread) {
    std::string content;
    for (int i = 0; i < 3000; ++i) content += std::string(i % 2 == 0 ? kCall : kReturn) + "\n";
    std::string expected_path = dir_.Write("log", content);
    int32_t expected_lines = 0;
    std::vector<std::string> expected = LineByLine(expected_path, &expected_lines);

    std::string fifo = dir_ / "fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
    int32_t lines = 0;
    EXPECT_EQ(expected, Batches(fifo, {3, 4096}, &lines));
    EXPECT_EQ(expected_lines, lines);
    writer.join();

    // The same through ReadInOrder, which a pipe leaves without workers too.
    std::thread second_writer([&] { std::ofstream(fifo, std::ios::binary) << content; });
    EXPECT_EQ(expected, InOrder(fifo, 4096));
    second_writer.join();
}

TEST_F(LogBatchReaderTest, ASinkThatReturnsFalseStopsTheReading) {
    std::string content;
    for (int i = 0; i < 500; ++i) content += std::string(i % 2 == 0 ? kCall : kReturn) + "\n";
    const std::string path = dir_.Write("log", content);
    int32_t expected_lines = 0;
    std::vector<std::string> expected = LineByLine(path, &expected_lines);
    expected.resize(3);
    std::unique_ptr<File> file(files_.Open(path.c_str(), FileManager::kOpenRead));
    ASSERT_NE(nullptr, file);
    LogBatchReader reader(file.get(), kProfiled, 256);
    Collector collector(3);
    EXPECT_FALSE(reader.ReadInOrder(&collector));
    EXPECT_EQ(expected, collector.records);
}

// A log file that is cut short (as copy-and-truncate log rotation does) at the moment the reader
// reads on past the first stretch for that stretch's last line, once the next stretch has been
// read whole: the order in which two workers may meet a truncation.
class TruncatedWhileRead : public Win32File {
   public:
    TruncatedWhileRead(FileManager* manager, const std::string& path, int64_t stretch, off_t cut)
        : Win32File(manager,
                    CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                    GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_ATTRIBUTE_NORMAL,
                    path.c_str()),
          path_(path),
          stretch_(stretch),
          cut_(cut) {}

    std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t offset) override {
        if (offset == stretch_) {
            // The read-on of stretch 0's last line.
            std::unique_lock<std::mutex> lock(mutex_);
            // A generous bound: the other worker reads stretch 1 at once.
            next_read_.wait_for(lock, std::chrono::seconds(30), [this] { return next_done_; });
            waited_ = next_done_;
            truncated_ = truncate(path_.c_str(), cut_) == 0;
        }
        std::int64_t got = Win32File::ReadAt(buffer, count, offset);
        if (offset == stretch_ - 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            next_done_ = true;
            next_read_.notify_all();
        }
        return got;
    }

    bool Truncated() {
        std::lock_guard<std::mutex> lock(mutex_);
        return truncated_ && waited_;
    }

   private:
    std::string path_;
    int64_t stretch_;
    off_t cut_;
    std::mutex mutex_;
    std::condition_variable next_read_;
    bool next_done_ = false;
    bool waited_ = false;
    bool truncated_ = false;
};

TEST_F(LogBatchReaderTest, ALogTruncatedWhileReadEndsAtTheCutLine) {
    // Stretch 0 holds two calls and the start of a long line that goes on into stretch 1; the
    // whole lines of stretch 1 return from the outer call first, which only a reader that went
    // on past the cut would see.
    constexpr int64_t kStretch = 256;
    const std::string outer = std::string(kCall);
    std::string inner = outer;
    inner.replace(inner.size() - 1, 1, "g");
    std::string content = outer + "\n" + inner + "\n";
    const off_t cut = static_cast<off_t>(kStretch + 10);
    content += std::string(kStretch + 40 - content.size(), 'x') + "\n";
    while (content.size() < 8 * kStretch) content += std::string(kReturn) + "\n";
    const std::string path = dir_.Write("log", content);

    TruncatedWhileRead file(&files_, path, kStretch, cut);
    std::vector<std::string> records;
    int32_t lines = 0;
    {
        LogBatchReader reader(&file, kProfiled, static_cast<int32_t>(kStretch));
        reader.Start(2);
        for (const LogBatch* batch = reader.NextBatch(); batch != nullptr;
             batch = reader.NextBatch()) {
            for (const LogEvent& event : batch->Events()) {
                const LogBatch::Text& detail = batch->Names()[event.name].detail;
                records.push_back(std::to_string(lines + event.line) + " " +
                                  std::string(batch->Bytes(detail), detail.length));
            }
            lines += batch->LineCount();
        }
        EXPECT_FALSE(reader.ReadFailed());
    }
    ASSERT_TRUE(file.Truncated());
    // What reading the truncated file from front to back gives: the two calls and the cut line.
    int32_t expected_lines = 0;
    std::vector<std::string> expected;
    for (const std::string& record : LineByLine(path, &expected_lines)) {
        expected.push_back(record.substr(0, record.find('|')) + " " +
                           record.substr(record.rfind('|') + 1));
    }
    EXPECT_EQ(expected, (std::vector<std::string>{"1 f", "2 g"}));
    EXPECT_EQ(expected, records);
    EXPECT_EQ(3, expected_lines);
    EXPECT_EQ(expected_lines, lines);
}

// A log file that the workers cannot read from |failing| on, as if they had no memory left for it:
// their reads there throw std::bad_alloc; the thread that made the file reads it all.
class WorkersOutOfMemoryFrom : public Win32File {
   public:
    WorkersOutOfMemoryFrom(FileManager* manager, const std::string& path, int64_t failing)
        : Win32File(manager,
                    CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr),
                    GENERIC_READ, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, path.c_str()),
          failing_(failing) {}

    std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t offset) override {
        if (std::this_thread::get_id() != owner_ && offset + count > failing_) {
            throw std::bad_alloc();
        }
        return Win32File::ReadAt(buffer, count, offset);
    }

   private:
    int64_t failing_;
    std::thread::id owner_ = std::this_thread::get_id();
};

// Workers that run out of memory stop, and the calling thread reads on from the first line not
// handed out: every record comes once, in order, with its line number, as a reading on the
// calling thread alone gives them, wherever the workers ran out (at the first stretch, inside a
// line that goes on past its stretch, inside a line longer than a stretch, near the end).
TEST_F(LogBatchReaderTest, WorkersOutOfMemoryLeaveTheReadingToTheCallingThread) {
    constexpr int32_t kStretch = 256;
    std::string content;
    // A worker reads a few KiB past its stretch for a line that goes on past it: the log is long
    // enough for some workers to finish before the others run out.
    int64_t long_line = 0;
    for (int line = 1; content.size() < 96 * kStretch; ++line) {
        std::string text = line % 2 == 1 ? kCall : kReturn;
        text += std::string(static_cast<size_t>(line % 23), 'x');
        if (line == 150) {
            long_line = static_cast<int64_t>(content.size());
            text += std::string(5 * kStretch, 'y');
        }
        content += text + "\n";
    }
    const std::string path = dir_.Write("log", content);
    int32_t expected_lines = 0;
    const std::vector<std::string> expected = Batches(path, {0, kStretch}, &expected_lines);
    ASSERT_FALSE(expected.empty());
    for (int workers : {1, 2, 4}) {
        for (int64_t failing :
             {int64_t{0}, int64_t{1}, 40 * int64_t{kStretch} + 100, long_line + 3 * kStretch,
              static_cast<int64_t>(content.size()) - 5}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, failing from " +
                         std::to_string(failing));
            WorkersOutOfMemoryFrom file(&files_, path, failing);
            LogBatchReader reader(&file, kProfiled, kStretch);
            reader.Start(workers);
            ASSERT_TRUE(reader.HasWorkers());
            int32_t lines = 0;
            std::vector<std::string> records;
            for (const LogBatch* batch = reader.NextBatch(); batch != nullptr;
                 batch = reader.NextBatch()) {
                AddRecords(*batch, lines, &records);
                lines += batch->LineCount();
            }
            EXPECT_EQ(expected, records);
            EXPECT_EQ(expected_lines, lines);
            EXPECT_FALSE(reader.HasWorkers());
            EXPECT_FALSE(reader.ReadFailed());

            // The same where the batches of the workers are followed by ReadInOrder once they
            // stop, as the profiler reads.
            WorkersOutOfMemoryFrom again(&files_, path, failing);
            LogBatchReader second(&again, kProfiled, kStretch);
            second.Start(workers);
            records.clear();
            int64_t line_base = 0;
            for (const LogBatch* batch = second.NextWorkerBatch(); batch != nullptr;
                 batch = second.NextWorkerBatch()) {
                AddRecords(*batch, line_base, &records);
                line_base += batch->LineCount();
            }
            EXPECT_FALSE(second.HasWorkers());
            Collector collector;
            EXPECT_TRUE(second.ReadInOrder(&collector, line_base));
            records.insert(records.end(), collector.records.begin(), collector.records.end());
            EXPECT_EQ(expected, records);
        }
    }
}

// Where the reading thread runs out of memory while there are workers (the new-handler is
// called, as operator new calls it), the workers stop and give theirs back, the batch in hand
// stays as it is, and the rest comes from the calling thread.
TEST_F(LogBatchReaderTest, TheReadingThreadOutOfMemoryStopsTheWorkers) {
    constexpr int32_t kStretch = 256;
    std::string content;
    for (int line = 1; content.size() < 12 * kStretch; ++line) {
        content += std::string(line % 2 == 1 ? kCall : kReturn) + "\n";
    }
    const std::string path = dir_.Write("log", content);
    int32_t expected_lines = 0;
    const std::vector<std::string> expected = Batches(path, {0, kStretch}, &expected_lines);
    for (int workers : {1, 4}) {
        for (int handed_out : {0, 1, 5}) {
            SCOPED_TRACE(std::to_string(workers) + " workers, after " + std::to_string(handed_out) +
                         " batches");
            std::unique_ptr<File> file(files_.Open(path.c_str(), FileManager::kOpenRead));
            ASSERT_NE(nullptr, file);
            const std::new_handler before = std::get_new_handler();
            LogBatchReader reader(file.get(), kProfiled, kStretch);
            reader.Start(workers);
            ASSERT_TRUE(reader.HasWorkers());
            std::vector<std::string> records;
            int32_t lines = 0;
            int batches = 0;
            for (const LogBatch* batch = reader.NextBatch(); batch != nullptr;
                 batch = reader.NextBatch()) {
                if (batches++ == handed_out) {
                    std::new_handler handler = std::get_new_handler();
                    ASSERT_NE(nullptr, handler);
                    handler();
                    EXPECT_FALSE(reader.HasWorkers());
                    EXPECT_EQ(before, std::get_new_handler());
                }
                AddRecords(*batch, lines, &records);
                lines += batch->LineCount();
            }
            EXPECT_EQ(expected, records);
            EXPECT_EQ(expected_lines, lines);
            EXPECT_EQ(before, std::get_new_handler());
        }
    }
}

// Where the reading thread still runs out of memory while it takes in the batch in hand, it gives
// that batch up at the line of the record it was at, and ReadInOrder reads on from the start of
// that line: every record comes once, in order, with its line number, whether the new-handler had
// stopped the workers first or not, at the first line of a batch, inside it, at its last line
// (one that goes on past its stretch too) and in the last batch.
TEST_F(LogBatchReaderTest, ABatchGivenUpAtALineIsReadOnFromThatLine) {
    constexpr int32_t kStretch = 256;
    std::string content;
    for (int line = 1; content.size() < 16 * kStretch; ++line) {
        std::string text = line % 2 == 1 ? kCall : kReturn;
        text += std::string(static_cast<size_t>(line % 23), 'x');
        if (line == 12) text += std::string(3 * kStretch, 'y');
        if (line % 7 == 0) text += "\r";
        content += text + "\n";
    }
    // Short lines at the end: the batch of the last stretch, the one marked last, has lines.
    for (int line = 0; line < 200; ++line)
        content += line % 2 == 0 ? "x\n" : kCall + std::string("\n");
    content += kReturn;  // a last line without LF
    const std::string path = dir_.Write("log", content);
    int32_t expected_lines = 0;
    const std::vector<std::string> expected = Batches(path, {0, kStretch}, &expected_lines);
    for (int workers : {1, 4}) {
        // The batch given up: the first ones, and (-1) the one with the last line of the log.
        for (int given_up : {0, 1, 2, -1}) {
            // The line given up at: its first, its second, its last; 0 for the last.
            for (int32_t at : {1, 2, 0}) {
                for (bool handler_first : {false, true}) {
                    SCOPED_TRACE(std::to_string(workers) + " workers, batch " +
                                 std::to_string(given_up) + ", line " + std::to_string(at) +
                                 (handler_first ? ", after the new-handler" : ""));
                    std::unique_ptr<File> file(files_.Open(path.c_str(), FileManager::kOpenRead));
                    ASSERT_NE(nullptr, file);
                    const std::new_handler before = std::get_new_handler();
                    LogBatchReader reader(file.get(), kProfiled, kStretch);
                    reader.Start(workers);
                    ASSERT_TRUE(reader.HasWorkers());
                    std::vector<std::string> records;
                    int64_t line_base = 0;
                    int batches = 0;
                    for (const LogBatch* batch = reader.NextWorkerBatch(); batch != nullptr;
                         batch = reader.NextWorkerBatch()) {
                        const bool ends = line_base + batch->LineCount() == expected_lines;
                        if (given_up >= 0 ? batches++ < given_up : !ends) {
                            AddRecords(*batch, line_base, &records);
                            line_base += batch->LineCount();
                            continue;
                        }
                        const int32_t line =
                            at > 0 ? std::min(at, batch->LineCount()) : batch->LineCount();
                        for (const LogEvent& event : batch->Events()) {
                            if (event.line >= line) break;
                            records.push_back(DescribeEvent(*batch, event, line_base));
                        }
                        if (handler_first) std::get_new_handler()();
                        reader.ReadOnAloneFromLine(line);
                        line_base += line - 1;
                        break;
                    }
                    EXPECT_FALSE(reader.HasWorkers());
                    EXPECT_EQ(before, std::get_new_handler());
                    EXPECT_EQ(nullptr, reader.NextWorkerBatch());
                    Collector collector;
                    EXPECT_TRUE(reader.ReadInOrder(&collector, line_base));
                    EXPECT_FALSE(reader.ReadFailed());
                    records.insert(records.end(), collector.records.begin(),
                                   collector.records.end());
                    EXPECT_EQ(expected, records);
                }
            }
        }
    }
}

}  // namespace
