/*
 * Turns each parsed log line into a small LogEvent whose process and name are indices into
 * per-batch tables, storing each distinct process id and each (file, detail) pair once, with their
 * bytes appended to the single texts_ buffer. Lookups probe open-addressed slot tables keyed by
 * HashBytes, with linear probing. Process lookup first tries the last process, then a direct scan
 * while there are few. Clear keeps capacity for the next stretch and Release frees it.
 */
#include "tools/LogBatch.h"

#include <algorithm>
#include <cstring>

#include "tools/ShortBytes.h"

namespace {

// Must be a power of two, since SlotOf masks with slots - 1 and growth only doubles it.
constexpr size_t kFirstSlots = 64;
// A table this large is given back when a batch is cleared; a batch of more
// names than that was unusual.
constexpr size_t kLargestKeptSlots = 1 << 16;
// Up to this many processes a batch's processes are compared directly before
// a hash is taken: a log mostly interleaves the records of a few.
constexpr size_t kScannedProcesses = 8;

// The length is folded into the starting hash, so texts that differ only in length still hash
// apart. A zero-length text skips both loops and reads no byte.
uint64_t HashBytes(const char* text, int length, uint64_t seed) {
    uint64_t hash = seed ^ (static_cast<uint64_t>(length) * 0x9E3779B97F4A7C15ull);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, text + i, 8);
        hash = (hash ^ word) * 0x100000001B3ull;
        hash ^= hash >> 29;
    }
    if (i < length) {
        // The rest in one word, read without a library call: the last eight
        // bytes (overlapping the words done), or the ends of a shorter text.
        uint64_t word;
        if (length >= 8) {
            std::memcpy(&word, text + length - 8, 8);
        } else if (length >= 4) {
            uint32_t first;
            uint32_t last;
            std::memcpy(&first, text, 4);
            std::memcpy(&last, text + length - 4, 4);
            word = first | (static_cast<uint64_t>(last) << 32);
        } else {
            // For length 3 this packs bytes 0, 1 and 2. For length 1 it packs byte 0 three times.
            word = static_cast<uint8_t>(text[0]) |
                   static_cast<uint64_t>(static_cast<uint8_t>(text[length / 2])) << 8 |
                   static_cast<uint64_t>(static_cast<uint8_t>(text[length - 1])) << 16;
        }
        hash = (hash ^ word) * 0x100000001B3ull;
        hash ^= hash >> 29;
    }
    return hash * 0x9E3779B97F4A7C15ull;
}

// Takes the high half of the hash, then masks it to the power-of-two table size.
size_t SlotOf(uint64_t hash, size_t slots) { return static_cast<size_t>(hash >> 32) & (slots - 1); }

}  // namespace

// Lengths are compared first, so the byte comparison only runs on texts of equal length.
bool LogBatch::Same(const Text& text, const char* bytes, int length) const {
    return text.length == length && SameShortBytes(Bytes(text), bytes, length);
}

// An offset is returned rather than a pointer because later inserts may reallocate texts_.
LogBatch::Text LogBatch::Keep(const char* bytes, int length) {
    Text text{texts_.size(), length};
    texts_.insert(texts_.end(), bytes, bytes + length);
    return text;
}

void LogBatch::Clear() {
    events_.clear();
    processes_.clear();
    names_.clear();
    texts_.clear();
    // Every slot must read 0 (free) after the entries are cleared; otherwise it would name indices
    // past the emptied vectors.
    for (std::vector<uint32_t>* slots : {&process_slots_, &name_slots_}) {
        if (slots->size() > kLargestKeptSlots) {
            std::vector<uint32_t>().swap(*slots);
        } else {
            std::fill(slots->begin(), slots->end(), 0);
        }
    }
    // Reset so ProcessIndex never indexes the emptied processes_.
    last_process_ = UINT32_MAX;
    line_count_ = 0;
}

void LogBatch::Release() {
    std::vector<LogEvent>().swap(events_);
    std::vector<Process>().swap(processes_);
    std::vector<Name>().swap(names_);
    std::vector<char>().swap(texts_);
    std::vector<uint32_t>().swap(process_slots_);
    std::vector<uint32_t>().swap(name_slots_);
    last_process_ = UINT32_MAX;
    line_count_ = 0;
}

template <typename Entry>
void LogBatch::Reserve(std::vector<uint32_t>& slots, const std::vector<Entry>& entries) {
    // Keeps the table at most half full once one more entry is added. With 64 slots, 31 entries
    // pass (32 * 2 = 64), while 32 entries grow it to 128.
    if ((entries.size() + 1) * 2 <= slots.size()) return;
    size_t size = slots.empty() ? kFirstSlots : slots.size() * 2;
    while ((entries.size() + 1) * 2 > size) size *= 2;
    // A slot depends on the table size, so every entry is placed again from its stored hash.
    slots.assign(size, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t slot = SlotOf(entries[i].hash, size);
        while (slots[slot] != 0) slot = (slot + 1) & (size - 1);
        slots[slot] = static_cast<uint32_t>(i + 1);
    }
}

uint32_t LogBatch::ProcessIndex(const char* text, int length) {
    // A process mostly writes runs of records.
    if (last_process_ != UINT32_MAX && Same(processes_[last_process_].text, text, length)) {
        return last_process_;
    }
    // A process found by the scan is already in the table, because each new process is inserted at
    // the end of the hash probe below.
    if (processes_.size() <= kScannedProcesses) {
        for (size_t i = 0; i < processes_.size(); ++i) {
            if (Same(processes_[i].text, text, length)) {
                last_process_ = static_cast<uint32_t>(i);
                return last_process_;
            }
        }
    }
    Reserve(process_slots_, processes_);
    uint64_t hash = HashBytes(text, length, 0);
    size_t mask = process_slots_.size() - 1;
    size_t slot = SlotOf(hash, process_slots_.size());
    // The probe ends at the first free slot, and that slot receives a new entry. Reserve ran
    // first, so a free slot exists.
    for (; process_slots_[slot] != 0; slot = (slot + 1) & mask) {
        uint32_t index = process_slots_[slot] - 1;
        const Process& process = processes_[index];
        // The stored hash is compared before the bytes, which skips most mismatches cheaply.
        if (process.hash == hash && Same(process.text, text, length)) {
            last_process_ = index;
            return index;
        }
    }
    processes_.push_back(Process{Keep(text, length), LogFile::ProcessNumber(text, length), hash});
    last_process_ = static_cast<uint32_t>(processes_.size() - 1);
    process_slots_[slot] = last_process_ + 1;
    return last_process_;
}

uint32_t LogBatch::NameIndex(const char* file, int file_length, const char* detail,
                             int detail_length) {
    Reserve(name_slots_, names_);
    // The file's hash seeds the detail's, so the pair hashes as one key.
    uint64_t hash = HashBytes(detail, detail_length, HashBytes(file, file_length, 1));
    size_t mask = name_slots_.size() - 1;
    size_t slot = SlotOf(hash, name_slots_.size());
    for (; name_slots_[slot] != 0; slot = (slot + 1) & mask) {
        uint32_t index = name_slots_[slot] - 1;
        const Name& name = names_[index];
        if (name.hash == hash && Same(name.compiled_file, file, file_length) &&
            Same(name.detail, detail, detail_length)) {
            return index;
        }
    }
    const Text compiled_file = Keep(file, file_length);
    names_.push_back(Name{compiled_file, Keep(detail, detail_length), hash});
    uint32_t index = static_cast<uint32_t>(names_.size() - 1);
    name_slots_[slot] = index + 1;
    return index;
}

// Each call appends exactly one event, resolving its process before its name.
void LogBatch::Add(const LogFile::ParsedLine& line, int32_t line_number) {
    LogEvent event;
    event.line = line_number;
    event.kind = line.kind;
    event.seconds = line.seconds;
    event.microseconds = line.microseconds;
    event.process = ProcessIndex(line.process_id, line.process_id_length);
    event.name =
        NameIndex(line.compiled_file, line.compiled_file_length, line.detail, line.detail_length);
    events_.push_back(event);
}
