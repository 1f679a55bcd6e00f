// The ident list: texts added, walked and written as the idnt section and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembler/IdentList.h"
#include "tests/support/MemoryFile.h"
#include "tests/values/StoreTestSupport.h"
#include "values/TaggedFile.h"

namespace {

// Walks the list with Next until it returns null. Next reports each text's length through the
// reference, and the strings are built from that length. The cursor is not rewound, so a second
// call on the same list starts where the first one stopped.
std::vector<std::string> Texts(IdentList& list) {
    std::vector<std::string> texts;
    int32_t length = 0;
    while (const char* text = list.Next(length)) texts.emplace_back(text, length);
    return texts;
}

TEST(IdentList, AddAndWalk) {
    IdentList list;
    // A length of -1 has the list measure the text up to its terminator, so "a" is stored like
    // "bc" with an explicit 2.
    list.Add("a", -1);
    list.Add("bc", 2);
    list.Add("", 0);
    list.Add("x\0y", 3);
    // Each text takes its bytes plus one terminator: "a" 1+1, "bc" 2+1, "" 0+1 and "x\0y" 3+1,
    // which gives 10.
    EXPECT_EQ(list.Length(), 2 + 3 + 1 + 4);
    // The NUL stored inside "x\0y" splits it on the walk, so it comes back as "x" and "y".
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "bc", "", "x", "y"}));
    EXPECT_EQ(Texts(list), std::vector<std::string>{});
}

// Space grows in whole 8192-byte blocks. 8192 bytes plus a terminator is 8193, which needs 16384.
// 8190 more plus a terminator reaches exactly 16384 and still fits. "z" adds 2 bytes, giving
// 16386, so a third block brings the capacity to 24576.
TEST(IdentList, GrowsInBlocks) {
    IdentList list;
    list.Add(std::string(8192, 'x').c_str(), 8192);
    EXPECT_EQ(list.Capacity(), 16384);
    list.Add(std::string(8190, 'y').c_str(), 8190);
    EXPECT_EQ(list.Capacity(), 16384);
    list.Add("z", 1);
    EXPECT_EQ(list.Capacity(), 24576);
    const std::vector<std::string> texts = Texts(list);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "z");
}

TEST(IdentList, SectionRoundTrip) {
    // Both the empty and the filled list are written as a section and read back, so an empty
    // section must also round-trip.
    for (bool empty : {true, false}) {
        MemoryFileManager files;
        IdentList list;
        if (!empty) {
            list.Add("a", -1);
            list.Add("bc", -1);
        }
        {
            TaggedFile writer(&files);
            ASSERT_TRUE(writer.Create("out.zkc", nullptr, 0));
            ASSERT_TRUE(list.Write(writer));
            ASSERT_TRUE(writer.Finish());
            // The first directory entry is the idnt section: "a\0" and "bc\0" make 5 bytes, and an
            // empty list writes a section of size 0.
            EXPECT_EQ(writer.Directory()[0].size, empty ? 0u : 5u);
        }
        TaggedFile reader(&files);
        ASSERT_TRUE(reader.Open("out.zkc", FileManager::kOpenRead));
        IdentList copy;
        ASSERT_TRUE(copy.Read(reader));
        EXPECT_EQ(Texts(copy),
                  empty ? std::vector<std::string>{} : (std::vector<std::string>{"a", "bc"}));
    }
}

TEST(IdentList, ReaderNeedsTheWholeSection) {
    MemoryFileManager files;
    TaggedFile reader(&files);
    Bytes file = CompiledFile({{"idnt", ByteWriter().Text("abc")}});
    // The directory now promises more bytes than the section holds, so Read must refuse rather
    // than read past the data.
    file[file.size() - 4] = 200;  // the directory claims 200 bytes
    ASSERT_TRUE(OpenBytes(files, reader, file));
    IdentList list;
    EXPECT_FALSE(list.Read(reader));
    EXPECT_GT(list.Error().Length(), 0);
    TaggedFile other(&files);
    // The same list object is reused after a failed Read. A file whose only section has another
    // tag is refused with its own message.
    ASSERT_TRUE(OpenBytes(files, other, CompiledFile({{"dict", ByteWriter().U32(0)}})));
    EXPECT_FALSE(list.Read(other));
    EXPECT_STREQ(list.Error().Text(), "Invalid section");
}

}  // namespace
