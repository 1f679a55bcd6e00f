// The allocation tracker of ZKBArchive, compiled into the test: its address-keyed table against
// a std::map model, and the report it appends to a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "builtins/ZKBArchive/AllocHashTable.h"
#include "builtins/ZKBArchive/AllocationTracker.h"
#include "tests/support/TempDir.h"

namespace {

// Builds a record with malloc, because records handed back by Remove are released with free. The
// block field holds the address that the table is keyed on, and the file name is derived from that
// address.
AllocationRecord* Record(uintptr_t address) {
    auto* record = static_cast<AllocationRecord*>(std::malloc(sizeof(AllocationRecord)));
    std::snprintf(record->file, sizeof record->file, "f%zu", static_cast<size_t>(address));
    record->line = 1;
    record->block = reinterpret_cast<void*>(address);
    record->size = 0;
    return record;
}

TEST(AllocHashTable, AgreesWithAModelAndKeepsEntryOrder) {
    AllocHashTable table(true, false, 4, 8);  // 16 buckets: long chains
    std::map<uintptr_t, bool> model;
    std::vector<uintptr_t> order;
    std::mt19937 random(7);
    for (int step = 0; step < 3000; step++) {
        // Addresses are multiples of 16 from 0x1000, drawn from 1500 slots, so the same address
        // recurs often.
        uintptr_t address = 0x1000 + (random() % 1500) * 16;
        // A recorded address is removed on about half of its draws and otherwise left alone. A new
        // address is always inserted, so the table never receives a duplicate.
        if (model.count(address) && random() % 2) {
            AllocationRecord* removed = table.Remove(reinterpret_cast<void*>(address));
            ASSERT_NE(removed, nullptr);
            EXPECT_EQ(removed->block, reinterpret_cast<void*>(address));
            std::free(removed);
            model.erase(address);
            // std::erase keeps the other addresses in their insertion order, which the walk below
            // must reproduce.
            std::erase(order, address);
        } else if (!model.count(address)) {
            table.Insert(Record(address));
            model[address] = true;
            order.push_back(address);
        }
        ASSERT_EQ(table.Records(), static_cast<int>(model.size()));
    }
    // 0x10 lies below every address used here, so it can never be found.
    EXPECT_EQ(table.Remove(reinterpret_cast<void*>(0x10)), nullptr);
    std::vector<uintptr_t> walked;
    // First and Next walk the records in the order they were inserted, not in bucket order.
    for (AllocationRecord* r = table.First(); r; r = table.Next()) {
        walked.push_back(reinterpret_cast<uintptr_t>(r->block));
    }
    EXPECT_EQ(walked, order);
    EXPECT_LE(table.UsedBuckets(), 16);
    table.Clear();
    EXPECT_EQ(table.First(), nullptr);
    EXPECT_EQ(table.UsedBuckets(), 0);
}

// A table that has never had a record takes its memory only at the first Insert: until then
// every operation works on nothing.
TEST(AllocHashTable, AnUnusedTableAnswersWithoutItsArrays) {
    // A table that has never held a record must answer Remove, First, Clear and Records correctly,
    // and still accept a first Insert afterwards.
    AllocHashTable table(true, false, 12, 512);
    EXPECT_EQ(table.Remove(reinterpret_cast<void*>(0x1000)), nullptr);
    EXPECT_EQ(table.First(), nullptr);
    table.Clear();
    EXPECT_EQ(table.Records(), 0);
    EXPECT_TRUE(table.Insert(Record(0x1000)));
    AllocationRecord* removed = table.Remove(reinterpret_cast<void*>(0x1000));
    ASSERT_NE(removed, nullptr);
    std::free(removed);
}

TEST(AllocationTracker, DumpsTheBlocksStillRecorded) {
    // ForgetAll drops whatever earlier code recorded, so the dump below lists only the blocks made
    // here.
    ForgetAll();
    char* kept = static_cast<char*>(TrackedNew(5, "archive.cpp", 12));
    // The stored bytes include 0x01 and a newline. The dump shows these as <0x01> and <0x0a> while
    // printing the other bytes as they are.
    std::memcpy(kept, "a\x01z\n!", 5);
    void* freed = TrackedNew(3, "gone.cpp", 1);
    char* big = static_cast<char*>(TrackedNew(60, "big.cpp", 99));
    std::memset(big, 'x', 60);
    // The freed block must not appear in the dump.
    TrackedDelete(freed);

    TempDir directory;
    std::string path = directory / "dump.txt";
    // The file already holds a line, so the expected text shows that the dump appends a session
    // rather than overwriting the file.
    directory.Write("dump.txt", "before\n");
    ASSERT_TRUE(DumpAllocations(path.c_str()));
    // Addresses appear in the dump as 16 uppercase hex digits, padded with zeros.
    char address[2][32];
    std::snprintf(address[0], sizeof address[0], "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(kept)));
    std::snprintf(address[1], sizeof address[1], "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(big)));
    // Blocks are listed in allocation order. Only the first 50 of the 60 bytes are shown.
    EXPECT_EQ(TempDir::Read(path),
              "before\n----------[Begin Session]----------\n"
              "archive.cpp( 12 ): 5 bytes @ " +
                  std::string(address[0]) +
                  "\n\ta<0x01>z<0x0a>!\n"
                  "big.cpp( 99 ): 60 bytes @ " +
                  address[1] + "\n\t" + std::string(50, 'x') +
                  "\n----------[End Session]----------\n");

    // With nothing recorded, the next dump appends an empty session directly after the first one.
    ForgetAll();
    ASSERT_TRUE(DumpAllocations(path.c_str()));
    EXPECT_NE(TempDir::Read(path).find("[End Session]----------\n"
                                       "----------[Begin Session]----------\n"
                                       "----------[End Session]----------\n"),
              std::string::npos);
    // Blocks that the tracker no longer records can still be deleted.
    TrackedDelete(kept);  // no longer recorded: only freed
    TrackedDelete(big);
    // A path inside a folder that does not exist makes the dump fail.
    EXPECT_FALSE(DumpAllocations((directory / "no/such/dir").c_str()));
}

}  // namespace
