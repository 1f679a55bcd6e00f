// Escaping for JavaScript string literals, with and without the UTF-8 flag.
#include <gtest/gtest.h>

#include <string>

#include "core/ConsoleApplication.h"
#include "core/JavaScriptStringEncode.h"
#include "core/LinkBuffer.h"

namespace {

// Tool is a minimal console application that carries the character-set setting the encoder
// consults. Its option hooks take no arguments and accept every option, and its error text is
// empty.
class Tool : public ConsoleApplication {
   public:
    Tool() : ConsoleApplication(1, const_cast<char**>(kArguments)) {}
    const char* SystemErrorText() override { return ""; }
    int LongOptionTakesArgument(const char*) override { return 0; }
    int ShortOptionTakesArgument(char) override { return 0; }
    int HandleShortOption(char, const char*) override { return 1; }
    int HandleLongOption(const char*, const char*) override { return 1; }
    // argv-style array ending in nullptr; argc of 1 counts only the program name.
    static constexpr const char* kArguments[] = {"tool", nullptr};
};

std::string Encode(Tool& app, const std::string& text) {
    // Starting at -1 shows that the call overwrites both outputs.
    int length = -1, capacity = -1;
    // With length and capacity pointers the encoder returns a new[] block that the caller deletes.
    // It is NUL-terminated at length, and capacity exceeds length.
    char* block = JavaScriptStringEncode(&app, text.data(), static_cast<int>(text.size()), &length,
                                         &capacity);
    EXPECT_EQ('\0', block[length]);
    EXPECT_LT(length, capacity);
    std::string result(block, length);
    delete[] block;
    return result;
}

struct Case {
    std::string text;
    std::string encoded;
};

TEST(JavaScriptStringEncode, PlainAndEscapedBytes) {
    const Case cases[] = {
        {"ab<", "ab\\u003C"},
        {std::string("a\0b", 3), "a\\u0000b"},
        {"\x0B", "\\u000B"},
        {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        {"\"/\\", "\\\"\\/\\\\"},
        {" $+,-.09:@AZ_az", " $+,-.09:@AZ_az"},
        {"'&=!", "\\u0027\\u0026\\u003D\\u0021"},
        {"\x7F", "\\u007F"},
        {"", ""},
    };
    Tool app;
    for (const Case& c : cases) EXPECT_EQ(c.encoded, Encode(app, c.text)) << c.text;
    // ASCII input encodes the same way whichever character set is chosen.
    app.SetCharacterSet("iso-8859-1", -1);
    for (const Case& c : cases) EXPECT_EQ(c.encoded, Encode(app, c.text)) << c.text;
}

TEST(JavaScriptStringEncode, MultiByteSequencesWithTheUTF8Flag) {
    const Case cases[] = {
        {"\xC3\xA9", "\\u00E9"},
        {"\xE2\x82\xAC", "\\u20AC"},
        {"\xF0\x9F\x98\x80", "\\uD83D\\uDE00"},
        {"\xF0\xA0\x80\x80", "\\uD840\\uDC00"},
        {"\xF4\x8F\xBF\xBF", "\\uDBFF\\uDFFF"},
        {"x\xC3", "x\\u00C3"},  // lead byte at the end
        {"\xC3"
         "A",
         "\\u00C1"},                     // continuation taken as it comes
        {"\xE2\x82", "\\u00E2\\u0082"},  // too short for its lead byte
        {"\xC0\x80\xC1\xBF", "\\u00C0\\u0080\\u00C1\\u00BF"},
        {"\xF8\xFF", "\\u00F8\\u00FF"},
        {"\x80\xBF", "\\u0080\\u00BF"},                        // continuation bytes on their own
        {"\xF5\x80\x80\x80", "\\u00F5\\u0080\\u0080\\u0080"},  // beyond U+10FFFF
        {"a\xC3\xA9z", "a\\u00E9z"},
    };
    // A fresh Tool already decodes UTF-8; no SetCharacterSet call is needed.
    Tool app;
    for (const Case& c : cases) EXPECT_EQ(c.encoded, Encode(app, c.text));
}

TEST(JavaScriptStringEncode, WithoutTheFlagEveryHighByteIsEscaped) {
    Tool app;
    // With latin1 chosen, even a valid two-byte sequence is escaped byte by byte.
    app.SetCharacterSet("latin1", -1);
    EXPECT_EQ("\\u00C3\\u00A9\\u00F0\\u009F", Encode(app, "\xC3\xA9\xF0\x9F"));
}

TEST(JavaScriptStringEncode, AppendsToTheCallersBuffer) {
    Tool app;
    LinkBuffer buffer(8, 8);
    buffer.ConcatString("[", 1);
    // Given a LinkBuffer, the encoder appends after its existing content and returns that same
    // buffer. A length of -1 measures the text as a C string.
    EXPECT_EQ(&buffer, JavaScriptStringEncode(&app, "a\"", -1, &buffer));
    EXPECT_EQ(&buffer, JavaScriptStringEncode(&app, "b", 1, &buffer));
    EXPECT_STREQ("[a\\\"b", buffer.Data(nullptr, nullptr));

    // With a null buffer, a new LinkBuffer is returned and the caller deletes it.
    LinkBuffer* fresh = JavaScriptStringEncode(&app, "c", -1, nullptr);
    EXPECT_STREQ("c", fresh->Data(nullptr, nullptr));
    delete fresh;
}

}  // namespace
