// LogBatchReader: reads an engine log in stretches of a fixed size and parses
// each stretch into a LogBatch, on worker threads when the file can be read
// at an offset. A line belongs to the stretch its first byte lies in, so each
// worker reads and parses its stretch on its own (reading on past the end of
// the stretch for its last line); NextBatch hands the batches out in the order
// of the file. Without workers (a pipe, or no thread could be made) NextBatch
// reads on from the file's position and parses on the calling thread. Running
// out of memory on a worker, or on the calling thread while there are workers
// (the reader is then the new-handler), does not end the reading: the workers
// stop and give back what they held, and the calling thread reads on alone
// from the first line not handed out, so that every line comes once and in
// order. Where the calling thread still runs out while it takes in the batch
// in hand, it gives that batch up at a line (ReadOnAloneFromLine) and reads on
// from there.
//
// Lines are cut as TextFile cuts them: CR bytes are dropped, a last line
// without LF counts unless nothing is left of it, and the rest of a line
// longer than a String can hold is dropped. Only lines of six or seven fields
// of the chosen kinds give events. Memory is bounded: a buffer per thread and
// two batches per worker, more only while a single line is longer than a
// stretch. A worker has a small stack of its own and, under an address-space
// limit, allocates from the main thread's malloc arena instead of an arena of
// its own (tens of MiB of address space each), grown by what each allocation
// needs rather than 128 KiB ahead, with blocks of 16 KiB and more mapped on
// their own and given back when freed. Without workers, ReadInOrder hands the
// records straight to a LogRecordSink as the lines are parsed, with no batch
// between.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/StackThread.h"
#include "tools/GrowingBlock.h"
#include "tools/LogBatch.h"
#include "tools/LogFile.h"

class File;

// Takes the records LogBatchReader::ReadInOrder parses.
class LogRecordSink {
   public:
    virtual ~LogRecordSink() = default;
    // The record of a line of six or seven fields of a chosen kind; its texts
    // point into the reader's buffer and are valid during the call only. Line
    // numbers count every line read, 1 for the first. False stops reading.
    virtual bool TakeRecord(const LogFile::ParsedLine& line, int64_t line_number) = 0;
};

class LogBatchReader {
   public:
    static constexpr int32_t kDefaultStretch = 256 * 1024;

    // |file| is not owned, must outlive the reader and is read from its current
    // position. Only lines of a kind among |kinds| give events.
    LogBatchReader(File* file, int32_t kinds, int32_t stretch = kDefaultStretch);
    // Stops the workers and waits for them.
    ~LogBatchReader();
    LogBatchReader(const LogBatchReader&) = delete;
    LogBatchReader& operator=(const LogBatchReader&) = delete;

    // Starts up to |workers| threads when the file can be read at an offset;
    // fewer, or none, where the threads cannot have their memory.
    void Start(int workers);
    // A worker per processor the process may run on, at most four; none on a
    // single processor.
    static int DefaultWorkers();
    // The next batch, owned by the reader and valid until the next call; null
    // at the end of the log and after a failed read (the lines read before it
    // still come in batches). Once it has returned null no worker touches the
    // file any more. Where a worker ran out of memory for the batch due next,
    // the workers stop and the calling thread reads the rest as without
    // workers; std::bad_alloc comes only where the calling thread runs out.
    const LogBatch* NextBatch();
    // True once a read of the file failed.
    bool ReadFailed() const { return failed_; }
    // NextBatch while there are workers; null at the end of the log, after a
    // failed read and where the workers stopped before the end for lack of
    // memory: there are none then, and ReadInOrder (or NextBatch) reads on
    // from the first line not handed out.
    const LogBatch* NextWorkerBatch();
    // True while there are workers (Start made them and none ran out of
    // memory); NextBatch then hands out what they parse.
    bool HasWorkers() const { return !workers_.empty(); }
    // REQUIRES: a batch NextWorkerBatch handed out is in hand. Gives it up at
    // its line |line| (1 for its first): the workers stop, every batch is
    // given back, the one in hand too, and ReadInOrder reads on from the
    // start of that line. For a calling thread that runs out of memory while
    // it takes in the batch in hand. Allocates nothing.
    void ReadOnAloneFromLine(int32_t line);
    // REQUIRES: no workers. Reads the rest of the log in order on the calling
    // thread and hands each record to |sink| as its line is parsed, numbering
    // the lines on after |lines_before|. False when the sink stopped it; true
    // at the end of the log and after a failed read (ReadFailed tells which).
    bool ReadInOrder(LogRecordSink* sink, int64_t lines_before = 0);

   private:
    // Workers fill neighbouring slots at once: a cache line each keeps them
    // from slowing each other down.
    struct alignas(64) Slot {
        LogBatch batch;
        bool ready = false;          // parsed, waiting for NextBatch
        bool last = false;           // the end of the file or a failed read
        bool failed = false;         // a read failed after the lines of this batch
        bool out_of_memory = false;  // parsing it ran out of memory
    };
    // What one thread needs to read and parse.
    struct Parser {
        std::vector<char> bytes;  // the stretch
        GrowingBlock line;        // a last line that goes on past the stretch
        int64_t line_length = 0;  // the bytes of |line| in use
        LogFile::TimestampCache timestamps;
    };

    static void RunWorker(void* reader);
    void Work();
    // Stops the workers, gives back their buffers and every batch but the one
    // handed out last, and has NextBatch read on alone from stretch |number|.
    // Allocates nothing.
    void ReadOnAloneFrom(int64_t number);
    // Without workers, before the stretch read on from: drops the batches
    // the workers left and puts the file at the stretch's first line.
    void Resume();
    // The new-handler while there are workers: where the reading thread runs
    // out of memory, the workers stop and give back theirs, and the allocation
    // is tried again.
    static void OnOutOfMemory();
    // The offset after the |lines|-th LF at or after |offset|, the end of the
    // file when there are fewer; -1 after a failed read.
    int64_t LineStartAfter(int64_t offset, int64_t lines = 1);
    // Reads and parses stretch |number| of the file (a worker).
    void ParseStretchAt(int64_t number, Parser* parser, Slot* slot);
    // Reads on from |offset| into parser->line after its |line_length| bytes,
    // up to and including the next LF
    // or to the end of the file, which sets |*file_ended|. False after a
    // failed read.
    bool GatherLine(Parser* parser, int64_t offset, bool* file_ended);
    // Reads the next stretch in order into own_bytes_, after the start of a
    // line the previous one left, up to its last LF (without workers). The
    // number of bytes to parse.
    int64_t ReadStretch(Slot* slot);
    // Hands the records of the lines of [text, end) to |sink| (a LogBatch or a
    // LogRecordSink), counting the lines on from |*count|. Every line but the
    // last ends with LF. CR bytes are dropped in place. False when the sink
    // stopped it.
    template <typename Sink>
    bool ParseLines(Parser* parser, char* text, char* end, Sink* sink, int64_t* count) const;
    // Without workers: reads the next stretch in order and hands its records
    // to |sink|, counting lines on from |*count|. False when the sink stopped it.
    template <typename Sink>
    bool ParseOwnStretch(Sink* sink, int64_t* count);
    void Stop();

    File* file_;
    int32_t kinds_;
    int64_t stretch_;
    int64_t base_ = 0;  // the offset of the first stretch
    std::vector<Slot> slots_;
    // Without workers: the bytes read, and where in them the start of a line
    // not yet finished lies (read past the last LF of the stretch).
    GrowingBlock own_bytes_;
    int64_t carry_start_ = 0;
    int64_t carry_length_ = 0;
    std::vector<StackThread> workers_;
    std::mutex mutex_;
    std::condition_variable work_;  // idle workers wait for a free slot
    std::condition_variable done_;  // NextBatch waits for its batch
    // Guarded by mutex_:
    bool stop_ = false;
    bool end_seen_ = false;     // a batch marked last was made: no later stretch is needed
    int64_t next_stretch_ = 0;  // the number of the next stretch to take
    int64_t consumed_ = 0;      // the number of the stretch NextBatch hands out next
    int idle_workers_ = 0;
    bool waiting_ = false;  // NextBatch waits for stretch consumed_
    // Used only by the thread of NextBatch:
    bool handler_set_ = false;  // OnOutOfMemory is the new-handler for this reader
    int64_t resume_ = -1;       // the stretch to read on from alone, -1 for none
    int32_t resume_line_ = 1;   // the line of that stretch to read on from, 1 for its first
    Slot* current_ = nullptr;
    Parser own_;  // reads and parses when there are no workers
    bool finished_ = false;
    bool failed_ = false;
};
