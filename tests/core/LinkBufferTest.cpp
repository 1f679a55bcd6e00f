// Chunking, take-over without copying, flattening and release of LinkBuffer.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/BufferedOutput.h"
#include "core/LinkBuffer.h"
#include "core/NumberConversion.h"

namespace {

// The (used, capacity) pairs of the chain, first to last.
std::vector<std::pair<int, int>> Chunks(const LinkBuffer& buffer) {
    std::vector<std::pair<int, int>> chunks;
    for (const LinkBufferChunk* c = buffer.First(); c != nullptr; c = c->next) {
        chunks.emplace_back(c->used, c->capacity);
    }
    return chunks;
}

// Sizes the string from Total and lets CopyTo fill it, so every check also covers CopyTo across
// all chunks.
std::string Content(const LinkBuffer& buffer) {
    std::string text(buffer.Total(), '\0');
    buffer.CopyTo(text.data());
    return text;
}

// Returns a new[] block of the given capacity with the text copied without its terminator; the
// rest is left uninitialized. The tests hand these blocks to the Nocopy calls and never delete
// them themselves.
char* Block(const char* text, int capacity) {
    char* block = new char[capacity];
    std::memcpy(block, text, std::strlen(text));
    return block;
}

using Pairs = std::vector<std::pair<int, int>>;

// A new chunk's capacity is the smallest multiple of the unit strictly above what it holds: 10
// gives 512, 512 gives 1024, 600 gives 1024. Appends fill the last chunk's free room first, so
// 1000 then 100 fills 1024 with 24 bytes and puts 76 in a new 512-byte chunk.
TEST(LinkBuffer, ChunkSizesFollowTheUnits) {
    struct Case {
        std::vector<int> appends;
        Pairs chunks;
    } cases[] = {
        {{10}, {{10, 512}}},
        {{600}, {{600, 1024}}},
        {{502, 20}, {{512, 512}, {10, 512}}},
        {{512}, {{512, 1024}}},
        {{0}, {{0, 512}}},
        {{512, 0, 1}, {{513, 1024}}},
        {{1000, 100}, {{1024, 1024}, {76, 512}}},
    };
    for (const Case& c : cases) {
        LinkBuffer buffer(512, 512);
        std::string expected;
        for (int n : c.appends) {
            // Each piece's letter comes from the running length, so the content check catches
            // pieces stored out of order.
            std::string piece(n, static_cast<char>('a' + expected.size() % 26));
            buffer.ConcatString(piece.data(), n);
            expected += piece;
        }
        EXPECT_EQ(c.chunks, Chunks(buffer))
            << c.appends.size() << " appends, first " << c.appends[0];
        EXPECT_EQ(expected, Content(buffer));
        EXPECT_EQ(static_cast<int>(expected.size()), buffer.Total());
    }
}

TEST(LinkBuffer, ReleaseHandsOverTheChunkWhenItHasRoom) {
    LinkBuffer buffer(512, 512);
    std::string text(511, 'x');
    buffer.ConcatString(text.data(), 511);
    const char* own_block = buffer.First()->data;
    int length = 0, capacity = 0;
    // The last argument is extra room wanted past the text. 511 + 1 fits the 512-byte chunk, so
    // its own block is handed over and the buffer is left with no chunks.
    char* block = buffer.Release(&length, &capacity, 1);
    EXPECT_EQ(own_block, block);
    EXPECT_EQ(511, length);
    EXPECT_EQ(512, capacity);
    delete[] block;
    EXPECT_EQ(nullptr, buffer.First());
    EXPECT_EQ(0, buffer.Total());

    // Reusable, and a full chunk is flattened into a new block with the room.
    text.assign(512, 'y');
    buffer.ConcatString(text.data(), 512);
    EXPECT_EQ(Pairs({{512, 1024}}), Chunks(buffer));
    LinkBuffer full(512, 512);
    // The adopted block has no free byte, so Release copies into a new block of 512 + 1 = 513.
    full.ConcatStringNocopy(Block(text.c_str(), 512), 512, 512);
    own_block = full.First()->data;
    block = full.Release(&length, &capacity, 1);
    EXPECT_NE(own_block, block);
    EXPECT_EQ(512, length);
    EXPECT_EQ(513, capacity);
    EXPECT_EQ(text, std::string(block, length));
    delete[] block;
}

TEST(LinkBuffer, EmptyBufferGivesEmptyResults) {
    LinkBuffer buffer(16, 16);
    int length = -1, capacity = -1;
    // An empty buffer reports a 1-byte capacity for the terminator, and Data returns an empty
    // string rather than null.
    EXPECT_STREQ("", buffer.Data(&length, &capacity));
    EXPECT_EQ(0, length);
    EXPECT_EQ(1, capacity);
    // Even when empty, Release allocates a block holding just the terminator, which the caller
    // deletes.
    char* block = buffer.Release(&length, &capacity, 1);
    EXPECT_EQ(0, length);
    EXPECT_EQ(1, capacity);
    EXPECT_EQ('\0', block[0]);
    delete[] block;
    EXPECT_STREQ("", buffer.Data(nullptr, nullptr));
}

TEST(LinkBuffer, DataFlattensAndTerminates) {
    LinkBuffer buffer(4, 4);
    buffer.ConcatString("abcd", 4);
    buffer.ConcatString("efghijk", 7);
    EXPECT_EQ(Pairs({{8, 8}, {3, 4}}), Chunks(buffer));
    int length = 0, capacity = 0;
    // Data merges the 8- and 3-byte chunks into one terminated block of 11 + 1 = 12 bytes, which
    // stays as the only chunk.
    EXPECT_STREQ("abcdefghijk", buffer.Data(&length, &capacity));
    EXPECT_EQ(11, length);
    EXPECT_EQ(12, capacity);
    EXPECT_EQ(1u, Chunks(buffer).size());
}

TEST(LinkBuffer, HexDigits) {
    LinkBuffer buffer(8, 8);
    // Each byte becomes two uppercase hex digits; 0x00 keeps both zeros.
    buffer.ConcatHexChar(0x3C);
    buffer.ConcatHexChar(0xAF);
    buffer.ConcatHexChar(0x00);
    buffer.ConcatChar('!');
    EXPECT_EQ("3CAF00!", Content(buffer));
}

TEST(LinkBuffer, AppendsFillTheFreeRoomOfAnAdoptedBlock) {
    LinkBuffer buffer(512, 512);
    // The 12-byte block holds 2 bytes of text, so the next one-byte append fills its free room
    // instead of starting a chunk.
    buffer.ConcatStringNocopy(Block("-5", 12), 2, 12);
    buffer.ConcatString("x", 1);
    EXPECT_EQ(Pairs({{3, 12}}), Chunks(buffer));
    EXPECT_EQ("-5x", Content(buffer));
    // A full 1-byte block goes in front. The next prepend finds no room before it, so a new
    // 512-byte chunk is placed first.
    buffer.PrependStringNocopy(Block("<", 1), 1, 1);
    buffer.PrependString("[", 1);
    EXPECT_EQ(Pairs({{1, 512}, {1, 1}, {3, 12}}), Chunks(buffer));
    EXPECT_EQ("[<-5x", Content(buffer));
}

TEST(LinkBuffer, ConvertedNumbersAreLinkedWithoutCopy) {
    LinkBuffer buffer(512, 512);
    // The converted -5 is linked as its own block with capacity 3, leaving one byte free.
    buffer.ConcatInt(-5);
    buffer.ConcatString("x", 1);  // goes into the adopted block's free room
    EXPECT_EQ("-5x", Content(buffer));
    EXPECT_EQ(Pairs({{3, 3}}), Chunks(buffer));

    // A null first argument gives a new decimal, freed below with mpd_del. The same value is both
    // appended and prepended.
    mpd_t* decimal = DecimalFromInt(nullptr, 150);
    buffer.ConcatDouble(0.25);
    buffer.ConcatDecimal(decimal);
    buffer.PrependInt(7);
    buffer.PrependDouble(-2.5);
    buffer.PrependDecimal(decimal);
    EXPECT_EQ("150-2.57-5x0.25150", Content(buffer));
    // Each of the five conversions adds its own chunk beside the joined -5x chunk.
    EXPECT_EQ(6u, Chunks(buffer).size());
    mpd_del(decimal);
}

TEST(LinkBuffer, PrependWithoutChunksAppends) {
    // The first argument is the unit for appended chunks and the second for prepended ones.
    // Prepending to an empty buffer appends with 32, and the next prepend of 10 gets 16, the
    // smallest multiple of 8 above 10.
    LinkBuffer buffer(32, 8);
    buffer.PrependString("abc", 3);
    EXPECT_EQ(Pairs({{3, 32}}), Chunks(buffer));
    buffer.PrependString("0123456789", 10);
    EXPECT_EQ(Pairs({{10, 16}, {3, 32}}), Chunks(buffer));
    EXPECT_EQ("0123456789abc", Content(buffer));
}

TEST(LinkBuffer, CopyingWholeBuffers) {
    LinkBuffer other(2, 2);
    other.ConcatStringNocopy(Block("ab", 2), 2, 2);
    other.ConcatStringNocopy(Block("", 4), 0, 4);  // an empty chunk is skipped
    other.ConcatStringNocopy(Block("cd", 2), 2, 2);

    LinkBuffer front(8, 8);
    front.ConcatString("ef", 2);
    // The copying forms take the other buffer's bytes in order; its empty chunk adds nothing.
    front.PrependLinkBuffer(&other);
    EXPECT_EQ("abcdef", Content(front));

    LinkBuffer back(8, 8);
    back.ConcatString("ef", 2);
    back.ConcatLinkBuffer(&other);
    EXPECT_EQ("efabcd", Content(back));
    // Copying leaves the source unchanged, its empty chunk included.
    EXPECT_EQ("abcd", Content(other));
    EXPECT_EQ(3u, Chunks(other).size());
}

TEST(LinkBuffer, MovingWholeBuffersLinksTheirChains) {
    struct Case {
        const char* mine;
        const char* theirs;
        bool prepend;
        const char* expected;
    } cases[] = {
        {"12", "34", false, "1234"}, {"12", "34", true, "3412"}, {"", "34", false, "34"},
        {"", "34", true, "34"},      {"12", "", false, "12"},    {"12", "", true, "12"},
    };
    for (const Case& c : cases) {
        LinkBuffer buffer(4, 4);
        if (*c.mine) buffer.ConcatString(c.mine, static_cast<int>(std::strlen(c.mine)));
        LinkBuffer* other = new LinkBuffer(4, 4);
        const char* their_block = nullptr;
        if (*c.theirs) {
            other->ConcatString(c.theirs, static_cast<int>(std::strlen(c.theirs)));
            their_block = other->First()->data;
        }
        // The Nocopy forms take ownership of other and splice its chunks into this chain.
        if (c.prepend)
            buffer.PrependLinkBufferNocopy(other);  // deletes |other|
        else
            buffer.ConcatLinkBufferNocopy(other);
        EXPECT_EQ(c.expected, Content(buffer)) << c.mine << "+" << c.theirs << " " << c.prepend;
        // When the other buffer is empty there is no block to look for, so found starts true.
        bool found = their_block == nullptr;
        for (const LinkBufferChunk* ch = buffer.First(); ch != nullptr; ch = ch->next) {
            if (ch->data == their_block) found = true;
            if (ch->next != nullptr) {
                // Checks that the spliced chain stays doubly linked in both directions.
                EXPECT_EQ(ch, ch->next->previous);
            }
        }
        EXPECT_TRUE(found) << "the other's chunk was copied, not linked";
        // An append after the splice must land at the very end, so the chain's last chunk must
        // have been updated.
        buffer.ConcatString("!", 1);
        EXPECT_EQ(std::string(c.expected) + "!", Content(buffer));
    }
}

// Collects everything BufferedOutput hands to Sink and reports each piece as fully written.
class Collecting : public BufferedOutput {
   public:
    Collecting() : BufferedOutput(64) {}
    int Sink(const char* data, int length) override {
        text.append(data, length);
        return length;
    }
    std::string text;
};

TEST(LinkBuffer, WriteToPassesEveryChunkInOrder) {
    LinkBuffer buffer(2, 2);
    buffer.ConcatString("hello ", 6);
    buffer.PrependString(">", 1);
    buffer.ConcatString("world", 5);
    Collecting out;
    buffer.WriteTo(&out);
    // Flush forwards whatever BufferedOutput still holds to Sink before the text is read.
    out.Flush();
    EXPECT_EQ(">hello world", out.text);
}

// A buffer that already claims `total` bytes: one small block stands for them, never read.
void ClaimBytes(LinkBuffer* buffer, int total) {
    // The 16-byte block is never read, so its contents don't matter; only the claimed length
    // counts toward Total.
    buffer->ConcatStringNocopy(new char[16], total, total);
}

TEST(LinkBuffer, RefusesToGrowPastTheLongestText) {
    const struct {
        const char* what;
        void (*grow)(LinkBuffer*);
    } cases[] = {
        {"append", [](LinkBuffer* b) { b->ConcatString("0123456789", 10); }},
        {"prepend", [](LinkBuffer* b) { b->PrependString("0123456789", 10); }},
        {"append block", [](LinkBuffer* b) { b->ConcatStringNocopy(Block("x", 8), 8, 8); }},
        {"prepend block", [](LinkBuffer* b) { b->PrependStringNocopy(Block("x", 8), 8, 8); }},
        {"append other",
         [](LinkBuffer* b) {
             // The other buffer already holds 10 bytes, so the limit also applies when chains are
             // spliced, not only when bytes are copied.
             LinkBuffer* other = new LinkBuffer(8, 8);
             other->ConcatString("0123456789", 10);
             b->ConcatLinkBufferNocopy(other);
         }},
    };
    for (const auto& c : cases) {
        LinkBuffer buffer(512, 512);
        // With 5 bytes left below kMaxTotal, each growth of 8 or 10 bytes must throw and leave the
        // total and the single chunk untouched.
        ClaimBytes(&buffer, LinkBuffer::kMaxTotal - 5);
        EXPECT_THROW(c.grow(&buffer), std::length_error) << c.what;
        EXPECT_EQ(buffer.Total(), LinkBuffer::kMaxTotal - 5) << c.what;
        EXPECT_EQ(Chunks(buffer).size(), 1u) << c.what;
    }
    // Exactly the longest text is allowed; room for more than its terminator is not.
    LinkBuffer full(512, 512);
    ClaimBytes(&full, LinkBuffer::kMaxTotal - 5);
    // Reaching kMaxTotal exactly succeeds; after that, a Flatten asking for 2 spare bytes and a
    // single appended char both throw.
    full.ConcatString("01234", 5);
    EXPECT_EQ(full.Total(), LinkBuffer::kMaxTotal);
    EXPECT_THROW(full.Flatten(2), std::length_error);
    EXPECT_THROW(full.ConcatChar('x'), std::length_error);
}

}  // namespace
