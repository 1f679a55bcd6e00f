// Buffering, flushing and the whitespace policies of the output streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/BufferedOutput.h"
#include "core/ConsoleOutput.h"
#include "core/NullOutput.h"
#include "core/win32/Win32StandardOutput.h"

namespace {

// Records every chunk its sink receives.
class RecordingOutput : public BufferedOutput {
   public:
    // The size is the buffer size handed to BufferedOutput.
    explicit RecordingOutput(int size) : BufferedOutput(size) {}
    // Accepts every byte, so the buffer never sees a short write.
    int Sink(const char* data, int length) override {
        chunks.emplace_back(data, length);
        return length;
    }
    // Everything the sink received plus what still waits.
    std::string All() {
        // Flushes first so that bytes still waiting in the buffer are counted too.
        Flush();
        std::string all;
        for (const std::string& c : chunks) all += c;
        return all;
    }
    std::vector<std::string> chunks;
};

// With an 8-byte buffer, the 20 bytes leave as two full 8-byte chunks and 4 bytes stay waiting.
// Flush returns the 4 it sent, and a second Flush returns 0.
TEST(BufferedOutput, LongDataPassesThroughInBufferSizedChunks) {
    RecordingOutput out(8);
    EXPECT_EQ(20, out.Write("abcdefghijklmnopqrst", 20));
    EXPECT_EQ((std::vector<std::string>{"abcdefgh", "ijklmnop"}), out.chunks);
    EXPECT_EQ(4, out.Waiting());
    EXPECT_EQ(4, out.Flush());
    EXPECT_EQ("qrst", out.chunks.back());
    EXPECT_EQ(0, out.Flush());
}

// The 6 waiting bytes plus 4 new ones exceed 8, so the 6 go out as their own chunk and "abcd"
// waits. Length -1 measures the text. An empty write returns 0 and leaves the buffer alone.
TEST(BufferedOutput, DataThatDoesNotFitFlushesTheWaitingBytesFirst) {
    RecordingOutput out(8);
    out.Write("123456", 6);
    EXPECT_TRUE(out.chunks.empty());
    out.Write("abcd", -1);
    EXPECT_EQ((std::vector<std::string>{"123456"}), out.chunks);
    EXPECT_EQ(4, out.Waiting());
    EXPECT_EQ(0, out.Write("", 0));
    EXPECT_EQ(4, out.Waiting());
}

// WriteText returns the full input size even when spaces are dropped. Under kCompressSpace, a
// whitespace run becomes one space; a run at the start of the stream, or right after written
// whitespace, vanishes, even when the run spans two writes. When both flags are set, kSkipSpace
// decides. Flags 0 pass text unchanged.
TEST(Output, WhitespacePolicies) {
    struct Case {
        int flags;
        std::vector<std::string> writes;
        std::string expected;
    } cases[] = {
        {Output::kCompressSpace, {"one   two"}, "one two"},
        {Output::kCompressSpace, {"  lead"}, "lead"},  // fresh stream counts as after space
        {Output::kCompressSpace, {"text ", " \t\n "}, "text "},  // all-whitespace after whitespace
        {Output::kCompressSpace, {"a", "  \t b  c"}, "a b c"},   // run at the start after text
        {Output::kCompressSpace, {"a \n", "\n b"}, "a b"},       // run split across writes
        {Output::kSkipSpace, {"  x"}, " x"},
        {Output::kSkipSpace, {"a", " b", " ", " c"}, "a b c"},
        {Output::kSkipSpace | Output::kCompressSpace, {"  x"}, " x"},  // skip wins
        {0, {"  a   b  "}, "  a   b  "},
    };
    for (const Case& c : cases) {
        RecordingOutput out(64);
        out.SetFlags(c.flags);
        EXPECT_EQ(c.flags, out.GetFlags());
        for (const std::string& w : c.writes) {
            EXPECT_EQ(static_cast<int>(w.size()),
                      out.WriteText(w.data(), static_cast<int>(w.size())));
        }
        EXPECT_EQ(c.expected, out.All())
            << "flags " << c.flags << " first write '" << c.writes[0] << "'";
    }
}

TEST(Output, CompressedWritesWordAndOneSpaceAsOnePiece) {
    // With a 1-byte buffer, each piece WriteText emits shows up as a separate chunk, so the three
    // spaces are seen arriving as a single " ".
    RecordingOutput out(1);  // every Write reaches the sink at once
    out.SetFlags(Output::kCompressSpace);
    out.WriteText("one   two", 9);
    out.Flush();
    EXPECT_EQ((std::vector<std::string>{"o", "n", "e", " ", "t", "w", "o"}), out.chunks);
}

TEST(Output, HeadersOfAPlainStreamAreFreedAndIgnored) {
    RecordingOutput out(8);
    char* name = new char[5];
    char* value = new char[6];
    // With the flags set to 1, the stream frees the name and value blocks it is given; a plain
    // stream writes no headers.
    EXPECT_EQ(0, out.OutputHeader(name, 4, 1, value, 5, 1));  // ASan reports a leak otherwise
    EXPECT_EQ(0, out.OutputHeader("Name", "value"));
    EXPECT_EQ("", out.All());
}

TEST(Output, DirectWriteFlushes) {
    RecordingOutput out(64);
    out.Write("a", 1);
    // WriteDirect sends the waiting "a" and the new "bc" to the sink as one chunk. It returns only
    // the new length.
    EXPECT_EQ(2, out.WriteDirect("bc", 2));
    EXPECT_EQ((std::vector<std::string>{"abc"}), out.chunks);
    EXPECT_EQ(0, out.OutputKind());
}

std::string g_null_received;
// Returns 7 whatever it receives, so the tests can tell that the callback's result is what gets
// passed back.
int RecordNull(const char* data, int length) {
    g_null_received.append(data, length);
    return 7;
}

TEST(NullOutput, DiscardsOrPassesToTheCallbackIgnoringFlags) {
    // With no callback, Write returns the measured length (5) and discards the bytes. Flush
    // returns 1.
    NullOutput discard(nullptr);
    EXPECT_EQ(5, discard.Write("hello", -1));
    EXPECT_EQ(1, discard.Flush());
    EXPECT_EQ(2, discard.OutputKind());

    g_null_received.clear();
    NullOutput passing(RecordNull);
    passing.SetFlags(Output::kCompressSpace | Output::kSkipSpace);
    // With a callback, text goes through unchanged despite the whitespace flags, and WriteText
    // returns the callback's 7.
    EXPECT_EQ(7, passing.WriteText("  a   b", 7));
    EXPECT_EQ("  a   b", g_null_received);
}

// Waiting bytes are flushed by any write that contains '\n' or '\r'. This includes the text after
// the '\r' in the same write, so "cr\rmore" leaves nothing waiting.
TEST(ConsoleOutput, FlushesAtALineEnd) {
    ConsoleOutput out(8192);
    out.Write("", -1);
    out.Write("partial", -1);
    EXPECT_EQ(7, out.Waiting());
    out.Write(" line\n", -1);
    EXPECT_EQ(0, out.Waiting());
    out.Write("cr\rmore", -1);
    EXPECT_EQ(0, out.Waiting());
    out.Write("tail", 4);
    EXPECT_EQ(4, out.Waiting());
    out.Write("\n", 1);
    EXPECT_EQ(0, out.Waiting());
}

TEST(Win32StandardOutput, UnbufferedFlushesEveryWrite) {
    // With 0 as the first argument every write is flushed at once; with 1 the byte stays in the
    // buffer.
    Win32StandardOutput unbuffered(0, 64);
    unbuffered.Write("x", 1);
    EXPECT_EQ(0, unbuffered.Waiting());
    Win32StandardOutput buffered(1, 64);
    buffered.Write("y", 1);
    EXPECT_EQ(1, buffered.Waiting());
}

}  // namespace
