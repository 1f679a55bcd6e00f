// LogBatch: the records of one stretch of an engine log, as the profiler takes
// them: a small event per record, and each process id and each file and
// function name stored once per batch and named by its index. Neighbouring
// records mostly repeat a few processes and names, so a batch is far smaller
// than its lines and whoever replays it reads no log text. LogBatchReader
// fills batches; a batch keeps its blocks from one stretch to the next.
#pragma once

#include <cstdint>
#include <vector>

#include "core/String.h"
#include "tools/LogFile.h"

struct LogEvent {
    int32_t line;  // line number within the batch: 1 for its first line
    int32_t kind;  // one of the LogRecord kind bits
    int32_t seconds;
    int32_t microseconds;
    uint32_t process;  // index in LogBatch::Processes()
    uint32_t name;     // index in LogBatch::Names()
};

class LogBatch {
   public:
    struct Process {
        String text;    // the id as the log writes it
        double number;  // the id as LogRecord::process_id has it
        uint64_t hash;
    };
    struct Name {
        String compiled_file;
        String detail;  // the function name of a call or return; empty on six fields
        uint64_t hash;
    };

    LogBatch() = default;
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;

    // Empties the batch for the next stretch.
    void Clear();
    // Empties the batch and gives back its blocks. Allocates nothing.
    void Release();
    // Adds the record of a line of six or seven fields.
    void Add(const LogFile::ParsedLine& line, int32_t line_number);
    // Every line of the stretch counts, those that gave no event too.
    void SetLineCount(int32_t count) { line_count_ = count; }

    const std::vector<LogEvent>& Events() const { return events_; }
    const std::vector<Process>& Processes() const { return processes_; }
    const std::vector<Name>& Names() const { return names_; }
    int32_t LineCount() const { return line_count_; }

   private:
    uint32_t ProcessIndex(const char* text, int length);
    uint32_t NameIndex(const char* file, int file_length, const char* detail, int detail_length);
    // Grows |slots| and fills it again from the entries' hashes when one more
    // entry would leave it more than half full.
    template <typename Entry>
    static void Reserve(std::vector<uint32_t>& slots, const std::vector<Entry>& entries);

    std::vector<LogEvent> events_;
    std::vector<Process> processes_;
    std::vector<Name> names_;
    // Open addressing over the entries: index + 1, 0 for a free slot.
    std::vector<uint32_t> process_slots_;
    std::vector<uint32_t> name_slots_;
    uint32_t last_process_ = UINT32_MAX;
    int32_t line_count_ = 0;
};
