// Feeds the compiled-file readers truncated, mutated and random files. Each
// reader must fail cleanly or succeed; under AddressSanitizer any read out of
// bounds or runaway allocation ends the test. The runs are bounded by counts,
// not by time, so they repeat exactly.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/values/CompiledFileReaders.h"
#include "tests/values/StoreTestSupport.h"
#include "values/Dictionary.h"
#include "values/Segment.h"
#include "values/SegmentManager.h"
#include "values/VariableHash.h"

namespace {

// A small but complete file: every section kind the readers know.
Bytes SampleFile() {
    MemoryFileManager files;
    Dictionary dictionary;
    VariableHash globals(&dictionary, 12, 16, 0);
    VariableHash system(&dictionary, 4, 16, 0);
    for (const char* name : {"count", "total", "name", "a", "b", "long variable name"}) {
        globals.InsertName(name, -1);
    }
    system.InsertName("request", -1);
    system.InsertName("Request", -1);
    dictionary.Add("constant text", -1);
    dictionary.Add("text", -1);
    dictionary.Compact();
    SegmentManager segments;
    segments.StartSegment()->WriteInt32(0, 0x4001);
    segments.NewSegment()->WriteDouble(0, 3.5);
    segments.NewSegment();

    TaggedFile writer(&files);
    EXPECT_TRUE(writer.Create("sample.zkc", nullptr, 0));
    EXPECT_TRUE(dictionary.Write(writer));
    EXPECT_TRUE(globals.WriteSection(&writer, TaggedFile::Tag("glbl")));
    EXPECT_TRUE(system.WriteSection(&writer, TaggedFile::Tag("syst")));
    EXPECT_EQ(segments.Write(writer), 1);
    EXPECT_TRUE(writer.Finish());
    return files.Contents("sample.zkc");
}

TEST(ReaderFuzz, TheSampleReadsCompletely) {
    EXPECT_EQ(ReadCompiledFile(SampleFile()), 1 + 1 + 2 + 1);
}

TEST(ReaderFuzz, EveryTruncationFailsCleanly) {
    const Bytes sample = SampleFile();
    int complete = 0;
    for (size_t length = 0; length < sample.size(); ++length) {
        complete +=
            ReadCompiledFile(Bytes(sample.begin(), sample.begin() + long(length))) == 5 ? 1 : 0;
    }
    EXPECT_EQ(complete, 0);  // the directory is last: no prefix is a whole file
}

TEST(ReaderFuzz, MutatedFilesNeverBreakTheReaders) {
    const Bytes sample = SampleFile();
    std::mt19937 random(2024);
    const uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x20};
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = sample;
        const int changes = 1 + int(random() % 6);
        for (int c = 0; c < changes; ++c) {
            // Leave the magic alone most of the time so the sections get read.
            const size_t at = 4 + random() % (bytes.size() - 4);
            bytes[at] = random() % 2 == 0 ? uint8_t(random()) : kInteresting[random() % 7];
        }
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        ReadCompiledFile(bytes);
    }
}

TEST(ReaderFuzz, RandomFilesBehindAValidHeaderNeverBreakTheReaders) {
    std::mt19937 random(99);
    for (int round = 0; round < 2000; ++round) {
        const size_t body = random() % 200;
        ByteWriter bytes;
        bytes.Text("Zirk").U32(0x10001 + random() % 13).Raw(Bytes(16, 0));
        const uint32_t entries = random() % 5;
        const uint32_t directory = 32 + uint32_t(body);
        bytes.U32(directory).U32(entries);
        for (size_t i = 0; i < body; ++i) bytes.U8(random());
        const char* tags[] = {"dict", "glbl", "syst", "segs"};
        for (uint32_t e = 0; e < entries; ++e) {
            const uint32_t offset = 32 + uint32_t(random() % (body + 1));
            const uint32_t size = uint32_t(random() % (directory - offset + 8));
            bytes.Text(tags[random() % 4]).U32(offset).U32(size);
        }
        ReadCompiledFile(bytes);
    }
}

// The directory's section sizes are not checked against the file. A section whose header
// announces many records, in a small file whose directory claims almost 2 GB for the section,
// must fail as reading it would ("Unexpected end of file") before room is made for the records:
// the readers size their buffers by what the file holds, not by what the directory claims.
TEST(ReaderFuzz, SectionsTheDirectoryOverstatesFailBeforeAllocating) {
    const uint32_t kClaimed = 0x7FFFFF00;
    const struct {
        const char* tag;
        Bytes header;
    } cases[] = {
        // 0x7FFFFFF entries of 8 bytes: 1 GiB of records.
        {"dict", ByteWriter().U32(0x7FFFFFF).U32(0).U32(0)},
        // 0x7FFF buckets and 0x7FFFFFF names: 1 GiB of records.
        {"glbl", ByteWriter().U16(0x7FFF).U8(15).U32(0x7FFFFFF)},
        // 0xFFFFF00 segment headers: 2 GiB of slots.
        {"segs", ByteWriter().U32(0xFFFFF00).U32(0)},
        // One segment of almost 2 GB.
        {"segs", ByteWriter().U32(1).U32(0).U32(0).U32(0x7FFFFE00)},
    };
    for (const auto& c : cases) {
        Bytes bytes = CompiledFile({{c.tag, c.header}});
        // The only directory entry's size: a little-endian word at directory offset + 8.
        const uint32_t directory = uint32_t(bytes[24]) | uint32_t(bytes[25]) << 8 |
                                   uint32_t(bytes[26]) << 16 | uint32_t(bytes[27]) << 24;
        for (int i = 0; i < 4; ++i) bytes[directory + 8 + i] = uint8_t(kClaimed >> (8 * i));

        MemoryFileManager files;
        TaggedFile file(&files);
        ASSERT_TRUE(OpenBytes(files, file, bytes)) << c.tag;
        int32_t size = 0;
        ASSERT_TRUE(file.SeekSection(TaggedFile::Tag(c.tag), &size)) << c.tag;
        EXPECT_EQ(uint32_t(size), kClaimed) << c.tag;
        // The header and the directory follow the section's first byte.
        EXPECT_EQ(file.Remaining(), int32_t(bytes.size()) - TaggedFile::kHeaderSize) << c.tag;
        file.ResetSection();

        std::string error;
        if (std::string(c.tag) == "dict") {
            Dictionary dictionary;
            EXPECT_FALSE(dictionary.Read(file));
            error = dictionary.Error().Text();
        } else if (std::string(c.tag) == "glbl") {
            Dictionary dictionary;
            VariableHash table(&dictionary, 8, 4, 0);
            EXPECT_FALSE(table.ReadSection(&file, TaggedFile::Tag("glbl")));
            error = table.Error().Text();
        } else {
            SegmentManager segments;
            EXPECT_EQ(segments.Read(file), 0);
            error = segments.Error().Text();
        }
        EXPECT_EQ(error, "Unexpected end of file") << c.tag;
    }
}

}  // namespace
