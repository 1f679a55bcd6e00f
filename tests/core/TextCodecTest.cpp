// Base64, attribute and entity codecs against tables of texts, including
// malformed input that must decode by the rules rather than be rejected.
#include <gtest/gtest.h>

#include <string>

#include "core/AttributeCodec.h"
#include "core/Base64.h"
#include "core/EntityCodec.h"
#include "core/String.h"

namespace {

using Codec = char* (*)(const char*, int, int*, int*);

// Holds what a codec produced, copied out of its heap block, with the capacity the codec reported
// for that block.
struct CodecResult {
    std::string text;
    int capacity;
};

// Runs a codec that returns a new[] block and reports the text length and the block capacity
// through the two out-parameters. It checks that a NUL sits at block[length] and that room was
// left for it, copies the text, then frees the block with delete[].
CodecResult Apply(Codec codec, const std::string& input) {
    int length = -1, capacity = -1;
    char* block = codec(input.data(), static_cast<int>(input.size()), &length, &capacity);
    EXPECT_EQ('\0', block[length]);
    EXPECT_LT(length, capacity);
    CodecResult result{std::string(block, length), capacity};
    delete[] block;
    return result;
}

// Round trips through the encoder and decoder. One leftover byte gets two '=' and two leftover
// bytes get one, so {0, 0} encodes as "AAA=".
TEST(Base64, EncodeAndDecode) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFF\xFE\x80", "//6A"},
        {std::string("\0\0", 2), "AAA="},
    };
    // Base64Encode takes source, destination, byte count and returns the characters written. The
    // longest case, 6 bytes, becomes 8 characters, well inside the 64-byte buffers.
    for (const Case& c : cases) {
        char encoded[64];
        int n = Base64Encode(reinterpret_cast<const unsigned char*>(c.bytes.data()), encoded,
                             static_cast<int>(c.bytes.size()));
        EXPECT_EQ(c.text, std::string(encoded, n));
        unsigned char decoded[64];
        n = Base64Decode(c.text.data(), decoded, static_cast<int>(c.text.size()));
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(decoded), n)) << c.text;
    }
}

// The decoder never rejects input: missing padding, extra '=', stray characters and a trailing
// newline all yield bytes by its own rules.
TEST(Base64, DecodeTakesMalformedInputAsItComes) {
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Zg", "f"},
        {"Z", "\x64"},
        {"Zg===", std::string("f\0", 2)},  // two '=' dropped, the third counts as 0
        {"Zm 9v", "f`=\xBC"},              // the space counts as 'A'
        {"Zm9v\n", std::string("foo\0", 4)},
        {"=", ""},
        {"==", ""},
    };
    for (const Case& c : cases) {
        unsigned char decoded[64];
        int n = Base64Decode(c.text.data(), decoded, static_cast<int>(c.text.size()));
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(decoded), n)) << c.text;
        // Bounds the output by the input length: "Zg===" has 5 characters, allowing 5 * 3 / 4 + 2
        // = 5 bytes, and it decodes to 2.
        EXPECT_LE(n, static_cast<int>(c.text.size()) * 3 / 4 + 2);
    }
    unsigned char decoded[8];
    // A negative length makes the decoder read up to the literal's NUL, so "Zm9v" still gives 3
    // bytes.
    EXPECT_EQ(3, Base64Decode("Zm9v", decoded, -1));
}

// The String wrappers; besides the text, the test pins the capacity of each result.
TEST(Base64, StringFrontEnds) {
    struct Case {
        std::string bytes;
        std::string text;
        int encoded_capacity;
    } cases[] = {
        {"f", "Zg==", 5},
        {"foo", "Zm9v", 9},
        {"foob", "Zm9vYg==", 9},
        {std::string("a\0b", 3), "YQBi", 9},
    };
    for (const Case& c : cases) {
        String bytes(c.bytes.data(), static_cast<int>(c.bytes.size()));
        String encoded = bytes.Base64Encoded();
        EXPECT_EQ(c.text, std::string(encoded.Text(), encoded.Length()));
        EXPECT_EQ(c.encoded_capacity, encoded.Capacity());
        String decoded = encoded.Base64Decoded();
        EXPECT_EQ(c.bytes, std::string(decoded.Text(), decoded.Length()));
        // The decoded String is allocated one byte past the encoded length: "Zm9vYg==" has 8
        // characters, so the decoded capacity is 9 although only 4 bytes are used.
        EXPECT_EQ(encoded.Length() + 1, decoded.Capacity());
    }
    // Both a default String and one made from "" with length -1 must encode to an empty, non-null
    // String.
    for (const String& empty : {String(), String("", -1)}) {
        EXPECT_FALSE(empty.Base64Encoded().IsNull());
        EXPECT_EQ(0, empty.Base64Encoded().Length());
        EXPECT_EQ(0, empty.Base64Decoded().Length());
    }
}

// Space becomes '+', letters, digits and "*-._@" pass through, and every other byte, '~' and NUL
// included, becomes '%' with two uppercase hex digits.
TEST(AttributeCodec, Encode) {
    struct Case {
        std::string text;
        std::string encoded;
    } cases[] = {
        {"a b%", "a+b%25"},
        {"~", "%7E"},
        {"*-.09@AZ_az", "*-.09@AZ_az"},
        {std::string("\0\xFF/", 3), "%00%FF%2F"},
        {"x=1&y=2", "x%3D1%26y%3D2"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.encoded, Apply(AttributeEncode, c.text).text);
    CodecResult empty = Apply(AttributeEncode, "");
    EXPECT_EQ("", empty.text);
    EXPECT_EQ(1, empty.capacity);
    EXPECT_EQ(515, Apply(AttributeEncode, "abc").capacity);  // the first chunk, unit 3 + 512
}

// Lowercase and uppercase hex both decode. A '%' without two hex digits after it stays literal, so
// in "%%41" the first '%' is kept and "%41" becomes 'A'.
TEST(AttributeCodec, Decode) {
    struct Case {
        std::string text;
        std::string decoded;
    } cases[] = {
        {"%41%4a%4A%zz%4", "AJJ%zz%4"},
        {"100%", "100%"},
        {"+%2B", " +"},
        {"%", "%"},
        {"%4", "%4"},
        {"a%2", "a%2"},
        {"%00x", std::string("\0x", 2)},
        {"%%41", "%A"},
    };
    for (const Case& c : cases) {
        CodecResult result = Apply(AttributeDecode, c.text);
        EXPECT_EQ(c.decoded, result.text) << c.text;
        // Decoding never lengthens text, so the capacity is always the input length plus one.
        EXPECT_EQ(static_cast<int>(c.text.size()) + 1, result.capacity);
    }
}

// Parentheses are escaped as decimal numeric references, while quote, ampersand and angle brackets
// use named ones.
TEST(EntityCodec, Encode) {
    EXPECT_EQ("&lt;a href=&quot;x&quot;&gt;", Apply(EntityEncode, "<a href=\"x\">").text);
    EXPECT_EQ("&quot;&amp;&#40;&#41;&lt;&gt;", Apply(EntityEncode, "\"&()<>").text);
    EXPECT_EQ("plain", Apply(EntityEncode, "plain").text);
    EXPECT_EQ(1, Apply(EntityEncode, "").capacity);
    // The String overload gives the same text: "a&lt;b" is 6 characters.
    String encoded = EntityEncode(String("a<b", -1));
    EXPECT_STREQ("a&lt;b", encoded.Text());
    EXPECT_EQ(6, encoded.Length());
}

// Names match regardless of case and only decimal numeric references decode. The ';' may be left
// off at the end of the text ("&lt" gives "<"), but any other character after the name leaves it
// unchanged ("&lt\t;"). Unknown names and a bare '&' are kept.
TEST(EntityCodec, Decode) {
    struct Case {
        std::string text;
        std::string decoded;
    } cases[] = {
        {"&lt;&GT;&amp;&Quot;&#40;&#41;", "<>&\"()"},
        {"a & b", "a & b"},
        {"&foo;x", "&foo;x"},
        {"&#x28;", "&#x28;"},
        {"&&lt;", "&&lt;"},
        {"&lt", "<"},
        {"x&AMP", "x&"},
        {"&unknown", "&unknown"},
        {"&lt\t;", "&lt\t;"},
        {"&;", "&;"},
        {"&", "&"},
        {"1 &lt; 2 &gt; 0", "1 < 2 > 0"},
    };
    for (const Case& c : cases) {
        CodecResult result = Apply(EntityDecode, c.text);
        EXPECT_EQ(c.decoded, result.text) << c.text;
        // Capacity is the input length plus one, because decoding only shortens text.
        EXPECT_EQ(static_cast<int>(c.text.size()) + 1, result.capacity);
    }
}

}  // namespace
