/*
 * Records each block handed out by TrackedNew in one process-wide table, drops the record in
 * TrackedDelete, and writes the blocks still recorded, with a preview of their bytes, in
 * DumpAllocations. Records come from malloc and go back through free, while blocks come from new[]
 * and go back through delete[]; each table operation holds the table's own mutex.
 */
#include "builtins/ZKBArchive/AllocationTracker.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "builtins/ZKBArchive/AllocHashTable.h"

namespace {

// Only this many leading bytes of a block appear in a report.
constexpr int kDumpedBytes = 50;

AllocHashTable tracker(true, false, 12, 512);

}  // namespace

void* TrackedNew(size_t size, const char* file, int line) {
    // A zero size still gets one byte, so each call returns a distinct block that delete[] can
    // take.
    char* block = new char[size > 0 ? size : 1];
    auto* record = static_cast<AllocationRecord*>(std::malloc(sizeof(AllocationRecord)));
    // Without room for a record, the block is still returned, just untracked.
    if (record == nullptr) return block;
    // Longer file names keep their first 127 bytes.
    std::snprintf(record->file, sizeof record->file, "%s", file ? file : "");
    record->line = line;
    record->block = block;
    record->size = static_cast<int32_t>(size);
    std::lock_guard<std::mutex> hold(tracker.Lock());
    // A block the table has no room for goes untracked.
    if (!tracker.Insert(record)) std::free(record);
    return block;
}

void TrackedDelete(void* block) {
    {
        // The lock covers only the table; the block itself is released after the lock is dropped.
        std::lock_guard<std::mutex> hold(tracker.Lock());
        std::free(tracker.Remove(block));
    }
    delete[] static_cast<char*>(block);
}

void ForgetAll() {
    std::lock_guard<std::mutex> hold(tracker.Lock());
    tracker.Clear();
}

bool DumpAllocations(const char* path) {
    // First and Next step through the table, so the lock spans the whole walk and no insert or
    // remove can come in between.
    std::lock_guard<std::mutex> hold(tracker.Lock());
    // Append mode, so each call adds one session framed by its Begin and End lines.
    FILE* out = std::fopen(path, "a");
    if (out == nullptr) return false;
    std::fputs("----------[Begin Session]----------\n", out);
    for (AllocationRecord* r = tracker.First(); r != nullptr; r = tracker.Next()) {
        // The address as 16 upper-case hexadecimal digits, the same on every platform.
        std::fprintf(out, "%s( %d ): %d bytes @ %016llX\n\t", r->file, r->line, r->size,
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(r->block)));
        const auto* bytes = static_cast<const unsigned char*>(r->block);
        // An 8-byte block shows all 8 bytes; a 200-byte block shows its first 50.
        int shown = r->size < kDumpedBytes ? r->size : kDumpedBytes;
        for (int i = 0; i < shown; i++) {
            if (std::isprint(bytes[i])) {
                std::fputc(bytes[i], out);
            } else {
                // A byte such as 10 is written as <0x0a>.
                std::fprintf(out, "<0x%02x>", bytes[i]);
            }
        }
        std::fputc('\n', out);
    }
    std::fputs("----------[End Session]----------\n", out);
    std::fclose(out);
    return true;
}
