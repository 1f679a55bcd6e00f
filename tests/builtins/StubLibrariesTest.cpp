// The Markdown, Redis and journal libraries answer every call with their fixed results.
#include "tests/builtins/LibraryFixture.h"

namespace {

class CmarkTest : public LibraryFixture {
   protected:
    // Each fixture only picks the library path that LibraryFixture loads.
    CmarkTest() : LibraryFixture(ZKB_CMARK_LIBRARY) {}
};

TEST_F(CmarkTest, VersionIsZeroAndHtmlIsEmptyWithTheTextUntouched) {
    // The version dumps as "0", and the HTML result dumps as empty.
    EXPECT_EQ(Call("cmark_version", {}).Dump(), "0");
    ScriptValue text = Text("# Title");
    ScriptValue html = Call("cmark_markdown_to_html", {text, Integer(0)});
    EXPECT_EQ(html.Dump(), "");
    EXPECT_EQ(text.Text(), "# Title");
}

class RedisTest : public LibraryFixture {
   protected:
    RedisTest() : LibraryFixture(ZKB_REDIS_LIBRARY) {}
};

TEST_F(RedisTest, EveryCallGivesZeroAndTheLastErrorIsUnsupported) {
    // The connect call gives 0 whatever host and port it is given, and the error text afterwards
    // is "Unsupported".
    EXPECT_EQ(Call("redis_connect", {Text("localhost"), Integer(6379), Integer(1)}).Dump(), "0");
    EXPECT_EQ(Call("redis_last_error", {}).Dump(), "Unsupported");
    // Later calls also give 0, even with a handle that was never returned.
    EXPECT_EQ(Call("redis_get", {Integer(1), Text("key")}).Dump(), "0");
    EXPECT_EQ(Call("redis_pack_f32", {Text("1.5")}).Dump(), "0");
}

class SystemdTest : public LibraryFixture {
   protected:
    SystemdTest() : LibraryFixture(ZKB_SYSTEMD_LIBRARY) {}
};

TEST_F(SystemdTest, JournalSendGivesZeroAndLeavesTheFields) {
    ScriptValue fields = Texts({"MESSAGE=hello"});
    EXPECT_EQ(Call("sd_journal_send", {fields}).Dump(), "0");
    // The fields array passed in is left as it was.
    EXPECT_EQ(fields.Dump(), "[1:MESSAGE=hello]");
}

}  // namespace
