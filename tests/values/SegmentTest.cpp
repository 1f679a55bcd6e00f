/*
 * Tests Segment, a byte buffer that grows as it is written, whose reads and writes take an offset
 * and return the offset just past the value, or -1 when it does not fit; SegmentManager, which
 * numbers new segments from 1 with the start segment in slot 0 until a read picks another, and
 * writes or reads them all as one "segs" section; and the instruction listing. As the expected
 * bytes show, the section holds the entry count and start index, an offset and size per segment,
 * then all segment bytes back to back. A failed read leaves the manager as it was.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/values/StoreTestSupport.h"
#include "values/Segment.h"
#include "values/SegmentListing.h"
#include "values/SegmentManager.h"

namespace {

// The write needs bytes up to 8194, past the 8192 held, so capacity grows by a whole step to
// 16384; Size is the end of the furthest write.
TEST(Segment, WritingPastTheCapacityGrowsInWholeSteps) {
    Segment segment(0);
    EXPECT_EQ(segment.Capacity(), 8192);
    EXPECT_EQ(segment.WriteInt32(8190, 0x01020304), 8194);
    EXPECT_EQ(segment.Capacity(), 16384);
    EXPECT_EQ(segment.Size(), 8194);
    int32_t value = 0;
    EXPECT_EQ(segment.ReadInt32(8190, value), 8194);
    EXPECT_EQ(value, 0x01020304);
}

// A writer of many segments lends each its growing buffer and takes it back, cleared, for
// the next one; the segment keeps an exact copy of its bytes.
TEST(Segment, ShrinkingHandsBackTheBuffer) {
    // NewSegment uses the lent 16-byte buffer for segment 1. ShrinkToSize hands back the buffer in
    // use, by then the grown one, with its capacity, and leaves the segment exactly its 21-byte
    // size.
    SegmentManager manager;
    uint8_t* buffer = new uint8_t[16]();
    Segment* segment = manager.NewSegment(buffer, 16);
    EXPECT_EQ(segment->Index(), 1);
    EXPECT_EQ(segment->Capacity(), 16);
    EXPECT_EQ(segment->WriteInt32(0, 0x04030201), 4);
    EXPECT_EQ(segment->WriteByte(20, 9), 21);  // grows past the lent buffer
    int32_t capacity = 0;
    uint8_t* old = segment->ShrinkToSize(capacity);
    EXPECT_GE(capacity, 21);
    EXPECT_EQ(old[0], 1);
    EXPECT_EQ(old[20], 9);
    // The last byte of the returned buffer is 9 only when its capacity is exactly 21; otherwise it
    // lies in the zeroed unwritten tail.
    EXPECT_EQ(old[capacity - 1], capacity - 1 == 20 ? 9 : 0);
    delete[] old;
    EXPECT_EQ(segment->Capacity(), 21);
    EXPECT_EQ(segment->Size(), 21);
    uint8_t byte = 0xFF;
    // Byte 10 was never written, so it reads as zero.
    EXPECT_EQ(segment->ReadByte(10, byte), 11);
    EXPECT_EQ(byte, 0);
    EXPECT_EQ(segment->ReadByte(20, byte), 21);
    EXPECT_EQ(byte, 9);
    EXPECT_EQ(segment->WriteByte(30, 7), 31);  // and grows again when written past its size
    EXPECT_EQ(segment->ReadByte(25, byte), 26);
    EXPECT_EQ(byte, 0);
}

// A write at 100 sets Size to 101 and leaves the gap zero. A 4-byte read at 97 ends exactly at
// 101; at 98 it would end at 102, past the size, so it returns -1, as do negative offsets.
TEST(Segment, GapsReadAsZeroAndReadsStayInsideTheSize) {
    Segment segment(3);
    EXPECT_EQ(segment.WriteByte(100, 0xAB), 101);
    EXPECT_EQ(segment.Size(), 101);
    for (int32_t i = 0; i < 100; ++i) {
        uint8_t byte = 1;
        ASSERT_EQ(segment.ReadByte(i, byte), i + 1);
        ASSERT_EQ(byte, 0);
    }
    int32_t word = 0;
    EXPECT_EQ(segment.ReadInt32(101 - 4, word), 101);
    EXPECT_EQ(segment.ReadInt32(101 - 3, word), -1);
    EXPECT_EQ(segment.ReadInt32(-1, word), -1);
    EXPECT_EQ(segment.WriteByte(-1, 1), -1);
    EXPECT_EQ(segment.Size(), 101);
}

// Values are stored low byte first: the int16 -3 written over 0x4001 gives FD FF, the int32 -2
// gives FE FF FF FF, and the double 1.5 ends in F8 3F. Rewriting inside the size keeps Size at 14,
// and the copy keeps its own bytes.
TEST(Segment, ValuesAreLittleEndianAndOverwritesKeepTheSize) {
    Segment segment(0);
    EXPECT_EQ(segment.WriteInt16(0, int16_t(0x4001)), 2);
    EXPECT_EQ(segment.WriteInt32(2, -2), 6);
    EXPECT_EQ(segment.WriteDouble(6, 1.5), 14);
    EXPECT_EQ(segment.WriteInt16(0, int16_t(-3)), 2);
    EXPECT_EQ(segment.Size(), 14);
    const std::vector<uint8_t> expected = {0xFD, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0,
                                           0,    0,    0,    0,    0,    0xF8, 0x3F};
    EXPECT_EQ(std::vector<uint8_t>(segment.Bytes(), segment.Bytes() + 14), expected);
    int16_t half = 0;
    double real = 0;
    EXPECT_EQ(segment.ReadInt16(0, half), 2);
    EXPECT_EQ(half, -3);
    EXPECT_EQ(segment.ReadDouble(6, real), 14);
    EXPECT_EQ(real, 1.5);
    Segment copy(segment);
    segment.WriteByte(0, 0);
    EXPECT_EQ(copy.Bytes()[0], 0xFD);
}

class SegmentManagerTest : public ::testing::Test {
   protected:
    // Writes the manager as a compiled file and returns the "segs" bytes.
    Bytes WriteSegments(SegmentManager& manager) {
        TaggedFile writer(&files_);
        EXPECT_TRUE(writer.Create("out.zkc", nullptr, 0));
        EXPECT_EQ(manager.Write(writer), 1) << manager.Error().Text();
        EXPECT_TRUE(writer.Finish());
        const Bytes& file = files_.Contents("out.zkc");
        // Skips the 32-byte file header and stops at the directory, leaving just the section.
        return Bytes(file.begin() + 32, file.begin() + writer.DirectoryOffset());
    }
    // Reads a "segs" section of these bytes; the error text, or "".
    std::string ReadSegments(SegmentManager& manager, const Bytes& section) {
        TaggedFile reader(&files_);
        if (!OpenBytes(files_, reader, CompiledFile({{"segs", section}}))) return "open failed";
        return manager.Read(reader) == 1 ? "" : manager.Error().Text();
    }

    MemoryFileManager files_;
};

// Count is 1 before any NewSegment, for the start slot; 71 more bring it to 72 and the slot
// capacity to 128. StartSegment returns the same segment each call.
TEST_F(SegmentManagerTest, NumbersSegmentsAndKeepsSlotZeroForTheStart) {
    SegmentManager manager;
    EXPECT_EQ(manager.Count(), 1);
    Segment* first = manager.NewSegment();
    EXPECT_EQ(first->Index(), 1);
    for (int i = 0; i < 70; ++i) manager.NewSegment();
    EXPECT_EQ(manager.Count(), 72);
    EXPECT_EQ(manager.Capacity(), 128);
    EXPECT_EQ(manager.GetSegment(1), first);
    EXPECT_EQ(manager.StartSegment(), manager.StartSegment());
    EXPECT_EQ(manager.StartSegment()->Index(), 0);
}

TEST_F(SegmentManagerTest, WritesTheSectionByteForByte) {
    SegmentManager only;
    only.StartSegment()->WriteInt16(0, 0x0015);
    // One segment: count 1, start 0, header (0, 2), then its two bytes.
    EXPECT_EQ(WriteSegments(only), ByteWriter().U32(1).U32(0).U32(0).U32(2).U16(0x15).bytes());

    SegmentManager two;
    two.StartSegment()->WriteByte(9, 1);
    two.NewSegment()->WriteByte(19, 2);
    const Bytes section = WriteSegments(two);
    // Sizes come from the furthest byte written, 10 and 20, and offsets run on from 0 to 10: 8
    // list bytes, two 8-byte headers and 30 data bytes.
    ASSERT_EQ(section.size(), 8u + 16u + 30u);
    EXPECT_EQ(Bytes(section.begin(), section.begin() + 24),
              ByteWriter().U32(2).U32(0).U32(0).U32(10).U32(10).U32(20).bytes());
}

// Segment 1, never written, reads back empty, and segment 2 gets a capacity equal to its 8 bytes
// rather than a larger default.
TEST_F(SegmentManagerTest, ReadGivesBackTheSegments) {
    SegmentManager manager;
    manager.StartSegment()->WriteInt32(0, 42);
    manager.NewSegment();
    manager.NewSegment()->WriteDouble(0, 2.25);
    SegmentManager loaded;
    ASSERT_EQ(ReadSegments(loaded, WriteSegments(manager)), "");
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Start(), 0);
    EXPECT_EQ(loaded.GetSegment(1)->Size(), 0);
    int32_t word = 0;
    double real = 0;
    EXPECT_EQ(loaded.StartSegment()->ReadInt32(0, word), 4);
    EXPECT_EQ(word, 42);
    EXPECT_EQ(loaded.GetSegment(2)->ReadDouble(0, real), 8);
    EXPECT_EQ(real, 2.25);
    EXPECT_EQ(loaded.GetSegment(2)->Capacity(), 8);
}

// Each case reads into a manager whose 1-byte start segment shows whether a failed read changed
// anything. The start index must be below the entry count, a size with its top bit set is refused,
// and the headers must cover the data from offset 0 in order with no gap or overlap.
TEST_F(SegmentManagerTest, ReaderChecks) {
    auto segs = [](uint32_t entries, uint32_t start,
                   std::vector<std::pair<uint32_t, uint32_t>> headers, const std::string& data) {
        ByteWriter bytes;
        bytes.U32(entries).U32(start);
        for (auto [offset, size] : headers) bytes.U32(offset).U32(size);
        return Bytes(bytes.Text(data));
    };
    const char* kStart = "segment_list.start out of range";
    const char* kShort = "Unexpected end of file";
    const char* kOffset = "segment_header.offset out of range";
    struct Case {
        const char* name;
        Bytes section;
        std::string error;
    };
    // "too many entries" fails the count limit at once, while 0x0FFFFFFF passes it and then runs
    // out of bytes; an offset far past the data fails in the file layer with "Invalid offset".
    const std::vector<Case> cases = {
        {"fine", segs(2, 1, {{0, 1}, {1, 2}}, "abc"), ""},
        {"start equals entries", segs(1, 1, {{0, 0}}, ""), kStart},
        {"no segments", segs(0, 0, {}, ""), kStart},
        {"start top bit", segs(1, 0x80000000, {{0, 0}}, ""), kStart},
        {"too many entries", segs(0x10000000, 0, {}, ""), "segment_list.entries out of range"},
        {"entries past the section", segs(0x0FFFFFFF, 0, {}, ""), kShort},
        {"size top bit", segs(1, 0, {{0, 0x80000000}}, ""), "segment_header.size out of range"},
        {"bytes past the section", segs(1, 0, {{0, 4}}, "abc"), kShort},
        {"offset past the section", segs(1, 0, {{0x7FFFFFF0, 0}}, "abc"), "Invalid offset"},
        {"list cut short", ByteWriter().U32(1), kShort},
        {"segments sharing bytes", segs(2, 0, {{0, 2}, {0, 2}}, "ab"), kOffset},
        {"segments overlapping", segs(2, 0, {{0, 2}, {1, 2}}, "abc"), kOffset},
        {"a gap before a segment", segs(2, 0, {{0, 1}, {2, 1}}, "abc"), kOffset},
        {"first segment not at 0", segs(1, 0, {{1, 2}}, "abc"), kOffset},
        {"segments out of order", segs(2, 0, {{1, 2}, {0, 1}}, "abc"), kOffset},
    };
    for (const Case& c : cases) {
        SegmentManager manager;
        manager.StartSegment()->WriteByte(0, 7);
        EXPECT_EQ(ReadSegments(manager, c.section), c.error) << c.name;
        if (!c.error.empty()) {  // nothing changes on failure
            EXPECT_EQ(manager.Count(), 1) << c.name;
            EXPECT_EQ(manager.StartSegment()->Size(), 1) << c.name;
        }
    }
}

// Thousands of headers naming the same 64 KiB would each get their own copy: a file of under
// 100 KB asking for a quarter of a gigabyte.
TEST_F(SegmentManagerTest, HeadersSharingBytesAreRefusedBeforeCopying) {
    const uint32_t kEntries = 4000;
    const uint32_t kSize = 64 * 1024;
    ByteWriter bytes;
    bytes.U32(kEntries).U32(0);
    for (uint32_t i = 0; i < kEntries; ++i) bytes.U32(0).U32(kSize);
    Bytes section = bytes.bytes();
    section.resize(section.size() + kSize, 'x');
    SegmentManager manager;
    // Every header after the first starts at 0 instead of where the last one ended, so the check
    // fails before any data is copied and the count stays 1.
    EXPECT_EQ(ReadSegments(manager, section), "segment_header.offset out of range");
    EXPECT_EQ(manager.Count(), 1);
}

// A file of many empty segments: the headers are read a block at a time, and every slot still
// gives its segment, empty, with its own number; a bad header past the first block leaves the
// manager as it was.
TEST_F(SegmentManagerTest, ManyEmptySegmentsReadAsEmptySegments) {
    const uint32_t kEntries = 10000;
    // All headers but the last are empty at offset 0, and the last takes "abc"; the header at
    // bad_header gets offset 1, which breaks the run of offsets, and UINT32_MAX matches none.
    auto section = [&](uint32_t bad_header) {
        ByteWriter bytes;
        bytes.U32(kEntries).U32(kEntries - 2);
        for (uint32_t i = 0; i + 1 < kEntries; ++i) bytes.U32(i == bad_header ? 1 : 0).U32(0);
        bytes.U32(0).U32(3);
        return Bytes(bytes.Text("abc"));
    };
    SegmentManager loaded;
    ASSERT_EQ(ReadSegments(loaded, section(UINT32_MAX)), "");
    ASSERT_EQ(loaded.Count(), int32_t(kEntries));
    EXPECT_EQ(loaded.StartSegment()->Size(), 0);
    EXPECT_EQ(loaded.StartSegment()->Index(), int32_t(kEntries - 2));
    EXPECT_EQ(loaded.StartSegment(), loaded.GetSegment(int32_t(kEntries - 2)));
    // The checked indexes straddle 4096 and 8192; each slot gives an empty segment carrying its
    // own index, and the same one on a second call.
    for (int32_t i : {0, 1, 4095, 4096, 8191, 8192, int32_t(kEntries - 3)}) {
        const Segment* segment = loaded.GetSegment(i);
        ASSERT_NE(segment, nullptr) << i;
        EXPECT_EQ(segment->Size(), 0) << i;
        EXPECT_EQ(segment->Index(), i);
        EXPECT_EQ(loaded.GetSegment(i), segment) << "made once";
    }
    uint8_t byte = 0;
    EXPECT_EQ(loaded.GetSegment(int32_t(kEntries - 1))->ReadByte(2, byte), 3);
    EXPECT_EQ(byte, 'c');
    EXPECT_EQ(loaded.GetSegment(int32_t(kEntries)), nullptr);
    // Written again, the section is the same bytes; a copy gives the same segments.
    SegmentManager copy(loaded);
    EXPECT_EQ(copy.GetSegment(5)->Size(), 0);
    EXPECT_EQ(WriteSegments(copy), section(UINT32_MAX));

    SegmentManager manager;
    manager.StartSegment()->WriteByte(0, 7);
    // The bad header sits at 9000, far into the headers, yet the manager keeps its one-byte start
    // segment.
    EXPECT_EQ(ReadSegments(manager, section(9000)), "segment_header.offset out of range");
    EXPECT_EQ(manager.Count(), 1);
    EXPECT_EQ(manager.StartSegment()->Size(), 1);
}

// With a 10-byte budget and failing writes, Write returns 0 and keeps the file layer's error text.
TEST_F(SegmentManagerTest, AFailedWriteKeepsTheContainersText) {
    TaggedFile writer(&files_);
    ASSERT_TRUE(writer.Create("out.zkc", nullptr, 0));
    files_.last_file()->SetWriteBudget(10);
    files_.last_file()->SetFailWrites(true);
    SegmentManager manager;
    manager.StartSegment()->WriteInt32(0, 1);
    EXPECT_EQ(manager.Write(writer), 0);
    EXPECT_STREQ(manager.Error().Text(), "No space left on device");
}

// Writes the segment's listing to a temporary file and returns the whole file.
std::string Listing(const Segment& segment, const std::string& expression) {
    TempDir dir;
    const std::string path = dir.Path() + "/listing.txt";
    segment.ListInstructions(path.c_str(), expression.data(), int32_t(expression.size()));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each line gives the offset, name and typed operands; offsets advance by 2 plus the operand
// bytes: 0, 6, 16, 26. The code at 28 prints as an illegal instruction, and the jmp at 30 has only
// 2 bytes after it, so its operand is left off.
TEST(SegmentListing, PrintsEachInstructionWithItsOperands) {
    Segment segment(0);
    int32_t at = 0;
    at = segment.WriteInt16(at, int16_t(0x4001));  // pushc 5
    at = segment.WriteInt32(at, 5);
    at = segment.WriteInt16(at, int16_t(0x8003));  // pushf 2.5
    at = segment.WriteDouble(at, 2.5);
    at = segment.WriteInt16(at, int16_t(0x504B));  // tagerror 7, -1
    at = segment.WriteInt32(at, 7);
    at = segment.WriteInt32(at, -1);
    at = segment.WriteInt16(at, int16_t(0x0045));  // a name of the listing's own
    at = segment.WriteInt16(at, int16_t(0x003F));  // elem_ro: no listing name
    at = segment.WriteInt16(at, int16_t(0x4025));  // jmp, its operand cut off
    segment.WriteInt16(at, 1);
    EXPECT_EQ(Listing(segment, "a + b"),
              "\n\nExpression: a + b\n"
              "0\tpushc\tdword:5\n"
              "6\tpushf\tdouble:2.500000\n"
              "16\ttagerror\tdword:7, dword:-1\n"
              "26\top_do_file\t\n"
              "28\tIllegal Instruction\n\n"
              "30\tjmp\t");
}

TEST(SegmentListing, NamesTheSharedAndOwnCodes) {
    // The count is the shared codes plus the listing's own; the codes in the loop have no name.
    EXPECT_EQ(SegmentListingCount(), 111 + 15);
    EXPECT_STREQ(SegmentListingName(0x0000), "noop");
    EXPECT_STREQ(SegmentListingName(0x4111), "op_commerce_stop");
    EXPECT_STREQ(SegmentListingName(0x8003), "pushf");
    for (uint16_t code : {0x003F, 0x0052, 0x0116, 0x020F, 0x4053, 0x4112, 0x5113, 0x505C}) {
        EXPECT_EQ(SegmentListingName(code), nullptr) << code;
    }
}

}  // namespace
