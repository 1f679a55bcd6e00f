// LogBatch: the records of one stretch of an engine log, as the profiler takes
// them: a small event per record, and each process id and each file and
// function name stored once per batch and named by its index. Neighbouring
// records mostly repeat a few processes and names, so a batch is far smaller
// than its lines and whoever replays it reads no log text. The texts of a
// batch's processes and names lie in one block of the batch, not in a block
// each. LogBatchReader fills batches; a batch keeps its blocks from one
// stretch to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // Bytes of the batch's block of texts: Bytes() gives where they start.
    struct Text {
        size_t offset;
        int length;
    };
    struct Process {
        Text text;      // the id as the log writes it
        double number;  // the id as LogRecord::process_id has it
        uint64_t hash;
    };
    struct Name {
        Text compiled_file;
        Text detail;  // the function name of a call or return; empty on six fields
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
    // The first byte of |text|; valid until the batch changes.
    const char* Bytes(const Text& text) const { return texts_.data() + text.offset; }

   private:
    uint32_t ProcessIndex(const char* text, int length);
    bool Same(const Text& text, const char* bytes, int length) const;
    Text Keep(const char* bytes, int length);
    uint32_t NameIndex(const char* file, int file_length, const char* detail, int detail_length);
    // Grows |slots| and fills it again from the entries' hashes when one more
    // entry would leave it more than half full.
    template <typename Entry>
    static void Reserve(std::vector<uint32_t>& slots, const std::vector<Entry>& entries);

    std::vector<LogEvent> events_;
    std::vector<Process> processes_;
    std::vector<Name> names_;
    std::vector<char> texts_;
    // Open addressing over the entries: index + 1, 0 for a free slot.
    std::vector<uint32_t> process_slots_;
    std::vector<uint32_t> name_slots_;
    uint32_t last_process_ = UINT32_MAX;
    int32_t line_count_ = 0;
};
