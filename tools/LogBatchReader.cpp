#include "tools/LogBatchReader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

#include "core/File.h"
#include "platform/WinSystem.h"

namespace {

// Batches waiting or being parsed, per worker.
constexpr int kSlotsPerWorker = 2;
constexpr int kMostWorkers = 4;
// A worker's stack: its deepest calls parse a line and unwind a failed
// allocation, a few KiB; a thread's default stack would take 8 MiB of address
// space.
constexpr size_t kWorkerStack = 256 * 1024;
// The piece LineStartAfter reads at a time.
constexpr int64_t kScanPiece = 4096;
// The longest line kept, as TextFile keeps it.
constexpr int64_t kMaxLineLength = 0x7FFFFFC0;
// The first read for the rest of a line that goes on past its stretch: most
// lines end within a few hundred bytes.
constexpr int64_t kFirstLinePiece = 4096;

// Drops the CR bytes of |length| bytes in place; the new length.
int64_t DropCarriageReturns(char* text, int64_t length) {
    int64_t kept = 0;
    for (int64_t i = 0; i < length; ++i) {
        if (text[i] != '\r') text[kept++] = text[i];
    }
    return kept;
}

// An unfinished line of |length| bytes: beyond the longest line kept, its CR
// bytes go, and then the rest of it. The new length.
int64_t KeepLongestLine(char* text, int64_t length) {
    if (length <= kMaxLineLength) return length;
    return std::min(DropCarriageReturns(text, length), kMaxLineLength);
}

// A block grown for a single long line is given back once it is this large.
bool Oversized(const GrowingBlock& block, int64_t stretch) {
    return block.Capacity() > 4 * stretch + kFirstLinePiece;
}

// The records of a stretch parsed by a worker go into its batch.
bool Take(LogBatch* batch, const LogFile::ParsedLine& line, int64_t line_number) {
    // A stretch and the line that goes on past it hold fewer lines than an
    // int32_t counts.
    batch->Add(line, static_cast<int32_t>(line_number));
    return true;
}

// The reader whose OnOutOfMemory is the new-handler, the handler it replaced,
// and on the thread that reads the batches, that reader.
std::atomic<LogBatchReader*> handling_reader{nullptr};
std::atomic<std::new_handler> replaced_handler{nullptr};
thread_local LogBatchReader* reading_for = nullptr;
thread_local bool worker_thread = false;

bool Take(LogRecordSink* sink, const LogFile::ParsedLine& line, int64_t line_number) {
    return sink->TakeRecord(line, line_number);
}

}  // namespace

LogBatchReader::LogBatchReader(File* file, int32_t kinds, int32_t stretch)
    : file_(file), kinds_(kinds), stretch_(stretch > 0 ? stretch : 1), slots_(1) {}

LogBatchReader::~LogBatchReader() { Stop(); }

int LogBatchReader::DefaultWorkers() {
    // The main thread mostly waits for the workers, so they may take every
    // processor; on a single one, handing batches over would only cost.
    int processors = ProcessorCount();
    if (processors <= 1) return 0;
    return processors < kMostWorkers ? processors : kMostWorkers;
}

void LogBatchReader::Start(int workers) {
    if (workers <= 0 || !workers_.empty()) return;
    // Workers read at offsets: a file that cannot be positioned is read in
    // order on the calling thread.
    int64_t position = file_->Tell();
    char probe = 0;
    if (position < 0 || file_->ReadAt(&probe, 1, position) < 0) return;
    base_ = position;
    // Under an address-space limit every worker's own arena would take 64 MiB
    // of it, kept after the thread ends; sharing the main thread's costs them
    // some waiting on its lock instead. And the heap is kept tight: grown
    // 128 KiB ahead, it would reach past the limit at other points than a
    // reading without workers, whose last growth may fit where its does not;
    // and the blocks of the batches and buffers, allocated between the
    // profiles' blocks, would leave holes in it when freed that the limit
    // still counts, where the calling thread, reading on alone, may need a
    // block larger than any of them.
    if (AddressSpaceLimit() != 0) {
        ShareMallocArena();
        KeepMallocHeapTight();
    }
    try {
        std::vector<Slot> slots(static_cast<size_t>(workers) * kSlotsPerWorker);
        workers_.reserve(static_cast<size_t>(workers));
        // The block this thread reads on in where the workers run out of
        // memory, taken first as a reading without workers takes it: once
        // they have run out, the room they gave back may lie in pieces.
        own_bytes_.Reserve(2 * stretch_, 0, 2 * stretch_);
        slots_.swap(slots);
    } catch (const std::bad_alloc&) {
        return;  // no room for the workers' batches: NextBatch reads alone
    }
    for (int i = 0; i < workers; ++i) {
        StackThread worker;
        // Fewer workers, or none, where a thread cannot have its stack.
        if (!worker.Start(kWorkerStack, RunWorker, this)) break;
        workers_.push_back(std::move(worker));
    }
    if (workers_.empty()) {
        slots_ = std::vector<Slot>(1);
        return;
    }
    // The workers' memory must not fail a run that this thread alone would
    // complete: where it runs out, the workers give theirs back.
    LogBatchReader* none = nullptr;
    if (handling_reader.compare_exchange_strong(none, this)) {
        replaced_handler.store(std::set_new_handler(OnOutOfMemory));
        reading_for = this;
        handler_set_ = true;
    }
}

void LogBatchReader::OnOutOfMemory() {
    LogBatchReader* reader = reading_for;
    if (reader != nullptr && reader == handling_reader.load() && !reader->workers_.empty()) {
        // The batch handed out last is still in use; the reading goes on after it.
        reader->ReadOnAloneFrom(reader->consumed_ + (reader->current_ != nullptr ? 1 : 0));
        return;
    }
    // A worker: the stretch it parses fails, and NextBatch reads on alone from it. What the
    // replaced handler might free is left to the other threads.
    if (worker_thread) throw std::bad_alloc();
    std::new_handler replaced = replaced_handler.load();
    if (replaced == nullptr) throw std::bad_alloc();
    replaced();
}

void LogBatchReader::Stop() {
    if (handler_set_) {
        std::set_new_handler(replaced_handler.load());
        if (reading_for == this) reading_for = nullptr;
        handling_reader.store(nullptr);
        handler_set_ = false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (StackThread& worker : workers_) worker.Join();
    workers_.clear();
}

void LogBatchReader::RunWorker(void* reader) {
    worker_thread = true;
    static_cast<LogBatchReader*>(reader)->Work();
}

void LogBatchReader::Work() {
    Parser parser;
    const int64_t slots = static_cast<int64_t>(slots_.size());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (!stop_ && !end_seen_ && next_stretch_ >= consumed_ + slots) {
            ++idle_workers_;
            work_.wait(lock);
            --idle_workers_;
        }
        if (stop_ || end_seen_) return;
        int64_t number = next_stretch_++;
        Slot* slot = &slots_[static_cast<size_t>(number % slots)];
        lock.unlock();
        try {
            ParseStretchAt(number, &parser, slot);
        } catch (const std::bad_alloc&) {
            // An exception must not leave a thread: no later stretch is taken, and
            // NextBatch reads on alone from this one when it is due.
            slot->out_of_memory = true;
            slot->last = true;
        }
        lock.lock();
        slot->ready = true;
        if (slot->last) end_seen_ = true;
        if (waiting_ && number == consumed_) done_.notify_one();
    }
}

void LogBatchReader::ParseStretchAt(int64_t number, Parser* parser, Slot* slot) {
    LogBatch& batch = slot->batch;
    batch.Clear();
    slot->last = false;
    slot->failed = false;
    slot->out_of_memory = false;
    const int64_t begin = base_ + number * stretch_;
    // The byte before the stretch tells whether a line starts at its first byte.
    const int64_t from = number == 0 ? begin : begin - 1;
    // In the buffer: where the next stretch starts.
    const int64_t next = begin + stretch_ - from;
    std::vector<char>& bytes = parser->bytes;
    if (static_cast<int64_t>(bytes.size()) < next) bytes.resize(static_cast<size_t>(next));
    char* data = bytes.data();
    int64_t got = file_->ReadAt(data, next, from);
    if (got < 0) {
        slot->failed = true;
        slot->last = true;
        return;
    }
    if (got < next) slot->last = true;
    // Lines start in this stretch at its first byte after an LF (or at the
    // first byte of the log), before the next stretch.
    const int64_t starts_end = std::min(got, next - 1);
    int64_t start = 0;
    if (number > 0) {
        const char* lf = static_cast<const char*>(std::memchr(data, '\n', starts_end));
        if (lf == nullptr) return;  // inside a line that started before
        start = lf + 1 - data;
    }
    int64_t last_start = start;
    if (starts_end > start) {
        const char* lf = static_cast<const char*>(memrchr(data + start, '\n', starts_end - start));
        if (lf != nullptr) last_start = lf + 1 - data;
    }
    char* last_lf = last_start < got
                        ? static_cast<char*>(std::memchr(data + last_start, '\n', got - last_start))
                        : nullptr;
    int64_t count = 0;
    if (last_lf != nullptr || slot->last) {
        // Every line of the stretch ends in what was read, or at the end of the file.
        ParseLines(parser, data + start, last_lf != nullptr ? last_lf + 1 : data + got, &batch,
                   &count);
    } else {
        ParseLines(parser, data + start, data + last_start, &batch, &count);
        // The last line goes on past the stretch.
        const int64_t rest = got - last_start;
        parser->line.Reserve(rest + kFirstLinePiece, 0, kMaxLineLength + stretch_);
        std::memcpy(parser->line.Data(), data + last_start, static_cast<size_t>(rest));
        parser->line_length = rest;
        bool file_ended = false;
        if (!GatherLine(parser, from + got, &file_ended)) {
            slot->failed = true;
            slot->last = true;
        }
        // The file ended inside the line: it was cut short (truncated while
        // read). The next stretch may hold lines read before the cut, which no
        // reading from front to back could follow this line with.
        if (file_ended) slot->last = true;
        ParseLines(parser, parser->line.Data(), parser->line.Data() + parser->line_length, &batch,
                   &count);
        if (Oversized(parser->line, stretch_)) parser->line.Resize(0, 0);
    }
    batch.SetLineCount(static_cast<int32_t>(count));
}

bool LogBatchReader::GatherLine(Parser* parser, int64_t offset, bool* file_ended) {
    *file_ended = false;
    GrowingBlock& line = parser->line;
    int64_t length = parser->line_length;
    int64_t piece = kFirstLinePiece;
    for (;;) {
        // The rest of the line is read into place; the block grows
        // geometrically up to the longest line kept.
        line.Reserve(length + piece, length, kMaxLineLength + stretch_);
        int64_t got = file_->ReadAt(line.Data() + length, piece, offset);
        if (got < 0) {
            parser->line_length = length;
            return false;
        }
        const char* lf = static_cast<const char*>(std::memchr(line.Data() + length, '\n', got));
        if (lf != nullptr) {
            parser->line_length = lf + 1 - line.Data();
            return true;
        }
        length += got;
        if (got < piece) {
            *file_ended = true;
            parser->line_length = length;
            return true;
        }
        offset += got;
        length = KeepLongestLine(line.Data(), length);
        if (piece < stretch_) piece *= 2;
    }
}

int64_t LogBatchReader::ReadStretch(Slot* slot) {
    GrowingBlock& bytes = own_bytes_;
    // The start of a line the previous stretch left unfinished moves to the
    // front; the rest of the stretch is read after it.
    int64_t length = carry_length_;
    if (length > 0 && carry_start_ > 0) {
        std::memmove(bytes.Data(), bytes.Data() + carry_start_, static_cast<size_t>(length));
    }
    carry_start_ = 0;
    carry_length_ = 0;
    slot->last = false;
    slot->failed = false;
    for (;;) {
        // A line longer than a stretch: the block grows geometrically up to
        // the longest line kept, and the rest of the line is read into place.
        bytes.Reserve(length + stretch_, length, kMaxLineLength + stretch_);
        int64_t count = file_->Read(bytes.Data() + length, stretch_);
        if (count < 0) {
            slot->failed = true;
            slot->last = true;
            break;
        }
        if (count == 0) {
            slot->last = true;
            break;
        }
        int64_t start = length;
        length += count;
        const char* lf = static_cast<const char*>(memrchr(bytes.Data() + start, '\n', count));
        if (lf != nullptr) {
            int64_t cut = lf + 1 - bytes.Data();
            carry_start_ = cut;
            carry_length_ = length - cut;
            length = cut;
            break;
        }
        // No LF yet: all the block holds is one unfinished line.
        length = KeepLongestLine(bytes.Data(), length);
    }
    return length;
}

template <typename Sink>
bool LogBatchReader::ParseLines(Parser* parser, char* text, char* end, Sink* sink,
                                int64_t* count) const {
    // The next CR is searched once for all the lines before it.
    const char* cr = static_cast<const char*>(std::memchr(text, '\r', end - text));
    LogFile::Field fields[LogFile::kFieldCount];
    int field_count = 0;
    while (text < end) {
        // The line's end and its fields are found in one pass over its bytes.
        const char* found = LogFile::SplitLineAt(text, end, fields, &field_count);
        char* lf = found != nullptr ? text + (found - text) : nullptr;
        char* stop = lf != nullptr ? lf : end;
        int64_t length = stop - text;
        bool split = true;
        if (cr != nullptr && cr < stop) {
            length = DropCarriageReturns(text, length);
            cr = static_cast<const char*>(std::memchr(stop, '\r', end - stop));
            split = false;
        }
        // A last line without LF counts unless nothing is left of it.
        if (lf == nullptr && length == 0) break;
        ++*count;
        if (length > kMaxLineLength) {
            length = kMaxLineLength;
            split = false;
        }
        // A line that lost CR bytes or its end is split again as it is now.
        LogFile::ParsedLine parsed;
        bool wanted = split ? LogFile::ParseSplitFields(fields, field_count, &parser->timestamps,
                                                        kinds_, &parsed)
                            : LogFile::ParseFields(text, static_cast<int>(length),
                                                   &parser->timestamps, kinds_, &parsed);
        if (wanted && parsed.whole && !Take(sink, parsed, *count)) return false;
        text = lf != nullptr ? lf + 1 : end;
    }
    return true;
}

template <typename Sink>
bool LogBatchReader::ParseOwnStretch(Sink* sink, int64_t* count) {
    Slot* slot = &slots_[0];
    int64_t length = ReadStretch(slot);
    if (!ParseLines(&own_, own_bytes_.Data(), own_bytes_.Data() + length, sink, count)) {
        return false;
    }
    if (Oversized(own_bytes_, stretch_)) {
        // Past a long line: what is left of the stretch (less than one read)
        // moves to the front of a block of the usual size.
        if (carry_length_ > 0) {
            std::memmove(own_bytes_.Data(), own_bytes_.Data() + carry_start_,
                         static_cast<size_t>(carry_length_));
        }
        carry_start_ = 0;
        own_bytes_.Resize(2 * stretch_, carry_length_);
    }
    finished_ = slot->last;
    failed_ = slot->failed;
    return true;
}

bool LogBatchReader::ReadInOrder(LogRecordSink* sink, int64_t lines_before) {
    int64_t lines = lines_before;
    if (resume_ >= 0 && !finished_) Resume();
    while (!finished_) {
        if (!ParseOwnStretch(sink, &lines)) return false;
    }
    return true;
}

const LogBatch* LogBatchReader::NextBatch() {
    if (!workers_.empty()) {
        const LogBatch* batch = NextWorkerBatch();
        if (batch != nullptr || resume_ < 0) return batch;
    }
    if (finished_) return nullptr;
    if (resume_ >= 0) {
        Resume();
        if (finished_) return nullptr;
    }
    LogBatch* batch = &slots_[0].batch;
    batch->Clear();
    int64_t count = 0;
    ParseOwnStretch(batch, &count);
    batch->SetLineCount(static_cast<int32_t>(count));
    return batch;
}

const LogBatch* LogBatchReader::NextWorkerBatch() {
    if (workers_.empty()) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    if (current_ != nullptr) {
        current_->ready = false;
        current_ = nullptr;
        ++consumed_;
        if (idle_workers_ > 0) work_.notify_one();
    }
    if (finished_) {
        lock.unlock();
        Stop();
        return nullptr;
    }
    Slot* slot = &slots_[static_cast<size_t>(consumed_ % static_cast<int64_t>(slots_.size()))];
    while (!slot->ready) {
        waiting_ = true;
        done_.wait(lock);
    }
    waiting_ = false;
    current_ = slot;
    finished_ = slot->last;
    failed_ = slot->failed;
    if (slot->out_of_memory) {
        lock.unlock();
        current_ = nullptr;
        finished_ = false;
        ReadOnAloneFrom(consumed_);
        return nullptr;
    }
    return &slot->batch;
}

void LogBatchReader::ReadOnAloneFrom(int64_t number) {
    Stop();
    // The workers' buffers went with their threads.
    for (Slot& slot : slots_) {
        if (&slot != current_) slot.batch.Release();
    }
    resume_ = number;
}

void LogBatchReader::ReadOnAloneFromLine(int32_t line) {
    // The stretch of the batch in hand: the new-handler may already have
    // stopped the workers and set the reading on after it.
    const int64_t number = consumed_;
    Stop();
    for (Slot& slot : slots_) slot.batch.Release();
    current_ = nullptr;
    resume_ = number;
    resume_line_ = line > 1 ? line : 1;
    // The batch in hand may have been the last; its lines are read again.
    finished_ = false;
    failed_ = false;
}

void LogBatchReader::Resume() {
    current_ = nullptr;
    slots_ = std::vector<Slot>();
    slots_ = std::vector<Slot>(1);
    failed_ = false;
    // The stretch's lines are those that start in it: the batch before it
    // ended with the line that goes on into it.
    const int64_t begin = base_ + resume_ * stretch_;
    int64_t start = resume_ == 0 ? begin : LineStartAfter(begin - 1);
    if (start >= 0 && resume_line_ > 1) start = LineStartAfter(start, resume_line_ - 1);
    resume_ = -1;
    resume_line_ = 1;
    if (start < 0 || file_->Seek(start) != start) {
        finished_ = true;
        failed_ = true;
    }
}

int64_t LogBatchReader::LineStartAfter(int64_t offset, int64_t lines) {
    char piece[kScanPiece];
    for (;;) {
        int64_t got = file_->ReadAt(piece, kScanPiece, offset);
        if (got < 0) return -1;
        const char* from = piece;
        const char* end = piece + got;
        while (const char* lf = static_cast<const char*>(std::memchr(from, '\n', end - from))) {
            from = lf + 1;
            if (--lines == 0) return offset + (from - piece);
        }
        offset += got;
        if (got < kScanPiece) return offset;
    }
}
