// Keyword extraction: the stop-word table, the stemmer, and the keyword rows of ZKBString
// (extraction outside markup, keyword tests, and weighted merging over several calls).
#include <set>
#include <string>
#include <vector>

#include "builtins/ZKBString/KeywordExclusionLookup.h"
#include "builtins/ZKBString/PorterStemmer.h"
#include "hostbinding/HostProvider.h"
#include "tests/builtins/LibraryFixture.h"

namespace {

// Tests the stop-word lookup, the Porter stemmer, and the ZKBString keyword builtins that extract,
// test and merge keywords. Stem copies a word into a NUL-terminated buffer, has the stemmer
// shorten it in place, and checks that a terminator sits at the returned length. The
// KeywordRowsTest fixture calls the builtins by name and turns their count and filled array into
// one comparable string such as "2 [1:link,2:text]". The merge tests rely on call order:
// keyword_extract_merge adds weighted texts to a table kept per program, and
// keyword_extract_merge_results hands that table back and leaves it empty.
std::string Stem(const std::string& word) {
    std::vector<char> buffer(word.begin(), word.end());
    buffer.push_back('\0');
    int length = PorterStemmer().Stem(buffer.data(), static_cast<int>(word.size()));
    EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0') << word;
    return std::string(buffer.data(), static_cast<size_t>(length));
}

// Each listed stop word must be found in lower and upper case, and every other candidate must be
// rejected, so the lookup matches exactly the table's set.
TEST(KeywordExclusion, FindsEveryStopWordAndNothingElse) {
    std::set<std::string> stop_words;
    for (int slot = 0; slot < KeywordExclusionCount(); slot++) {
        std::string word = KeywordExclusionWord(slot);
        stop_words.insert(word);
        EXPECT_TRUE(KeywordExclusionLookup(word.data(), static_cast<int>(word.size()))) << word;
        std::string upper = word;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(KeywordExclusionLookup(upper.data(), static_cast<int>(upper.size()))) << upper;
    }
    // The set drops repeats, so this pins 43 distinct stop words.
    EXPECT_EQ(stop_words.size(), 43u);
    // Every text of up to three letters or digits, and each stop word with a byte more or less.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789'";
    // The empty string comes first; with 37 symbols this adds 1+37+1369+50653 = 52060 short texts
    // before the near misses.
    std::vector<std::string> candidates = {""};
    for (char a : alphabet) {
        candidates.push_back(std::string(1, a));
        for (char b : alphabet) {
            candidates.push_back(std::string{a, b});
            for (char c : alphabet) candidates.push_back(std::string{a, b, c});
        }
    }
    for (const std::string& word : stop_words) {
        candidates.push_back(word + "s");
        candidates.push_back("x" + word);
        // For a one-letter stop word this leaves the empty string, which is already a candidate.
        candidates.push_back(word.substr(1));
        // The same bytes plus a trailing NUL, one byte longer, must not match, so the lookup goes
        // by the given length and does not stop at the NUL.
        candidates.push_back(std::string(word.data(), word.size()) + std::string(1, '\0'));
    }
    // Words close in spelling to stop words; the expected answer still comes only from membership
    // in the table's set.
    for (const char* word : {"these", "those", "there", "their", "youre", "an", "at"}) {
        candidates.push_back(word);
    }
    // The expected value is membership in stop_words, so a candidate that is itself a stop word
    // must be found.
    for (const std::string& word : candidates) {
        EXPECT_EQ(KeywordExclusionLookup(word.data(), static_cast<int>(word.size())),
                  stop_words.count(word) == 1)
            << word;
    }
}

// The first group pins the results that differ from the published algorithm; the last row checks
// that bytes above 127 pass through unchanged while the final s is still removed.
TEST(PorterStemmer, StemsWithTheDepartures) {
    const struct {
        const char* word;
        const char* stem;
    } cases[] = {
        // Departures from the published rules.
        {"relational", "relate"},
        {"probate", "probate"},
        {"debate", "debate"},
        {"is", "is"},
        {"as", "as"},
        {"archaeology", "archaeolog"},
        // The published rules.
        {"caresses", "caress"},
        {"ponies", "poni"},
        {"ties", "ti"},
        {"caress", "caress"},
        {"cats", "cat"},
        {"feed", "feed"},
        {"agreed", "agre"},
        {"bled", "bled"},
        {"plastered", "plaster"},
        {"motoring", "motor"},
        {"sing", "sing"},
        {"hopping", "hop"},
        {"tanned", "tan"},
        {"falling", "fall"},
        {"hissing", "hiss"},
        {"fizzed", "fizz"},
        {"failing", "fail"},
        {"filing", "file"},
        {"sized", "size"},
        {"troubled", "troubl"},
        {"happy", "happi"},
        {"sky", "sky"},
        {"generalization", "gener"},
        {"generalizations", "gener"},
        {"oscillators", "oscil"},
        {"connection", "connect"},
        {"connective", "connect"},
        {"connecting", "connect"},
        {"conditional", "condit"},
        {"rational", "ration"},
        {"controll", "control"},
        {"roll", "roll"},
        {"cease", "ceas"},
        {"rate", "rate"},
        {"running", "run"},
        {"runners", "runner"},
        {"dogs", "dog"},
        {"ion", "ion"},
        {"ies", "i"},
        {"email", "email"},
        {"", ""},
        {"a", "a"},
        {"\xE9t\xE9s", "\xE9t\xE9"},
    };
    // Going through Stem, every case also checks the terminator at the new length.
    for (const auto& c : cases) EXPECT_EQ(Stem(c.word), c.stem) << c.word;
}

// A y counts as a vowel after a consonant and as a consonant after a vowel, however long the run.
TEST(PorterStemmer, LongRunsOfY) {
    // The last y follows a consonant, so it counts as a vowel and turns to i.
    EXPECT_EQ(Stem("syzygy"), "syzygi");
    std::string run(200000, 'y');
    // The ing is removed and the final y becomes i, leaving 199999 y's and then an i.
    EXPECT_EQ(Stem(run + "ing"), run.substr(0, run.size() - 1) + "i");
}

// Each test builds its own fixture with the ZKBString library loaded.
class KeywordRowsTest : public LibraryFixture {
   protected:
    KeywordRowsTest() : LibraryFixture(ZKB_STRING_LIBRARY) {}

    // keyword_extract's count and array as "count [1:a,...]".
    std::string Extract(const std::string& text) {
        // keyword_extract fills this array; if it finds no keywords, Dump adds nothing after the
        // space, giving "0 ".
        ScriptValue keywords = Empty();
        ScriptValue count = Call("keyword_extract", {Text(text), keywords});
        return count.Text() + " " + keywords.Dump();
    }
    // The call's return value is ignored; only the table it adds to is checked, through Results.
    void Merge(const std::string& text, int weight) {
        Call("keyword_extract_merge", {Text(text), Integer(weight)});
    }
    std::string Results() {
        ScriptValue keywords = Empty();
        ScriptValue count = Call("keyword_extract_merge_results", {keywords});
        return count.Text() + " " + keywords.Dump();
    }
};

// Quoted attribute values may hold > without closing the tag, an unterminated tag hides the rest
// of the text, "--" yields one empty keyword, and stop words never reach the array.
TEST_F(KeywordRowsTest, ExtractsStemmedWordsOutsideMarkup) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"<p title='a>b'>Running runners ran, and the RUNNING dogs!</p>",
         "4 [1:run,2:runner,3:ran,4:dog]"},
        {"e-mail", "1 [1:email]"},
        {"--", "1 [1:]"},
        {"", "0 "},
        {"  \t\r\n ", "0 "},
        {"foo<b>bar</b>baz", "3 [1:foo,2:bar,3:baz]"},
        {"<a href=\"x>y\" alt='\"'>link</a> text", "2 [1:link,2:text]"},
        {"word <b unterminated", "1 [1:word]"},
        {"The THE the of OF", "0 "},
        {"you're", "1 [1:your]"},
        {"CAF\xC9 caf\xE9", "2 [1:caf\xC9,2:caf\xE9]"},  // bytes above 127 keep their case
    };
    for (const auto& c : cases) EXPECT_EQ(Extract(c.text), c.expected) << c.text;

    // Only index 1 is overwritten; the later old elements stay, and the count says how many are
    // new.
    ScriptValue keywords = Texts({"old1", "old2", "old3"});
    EXPECT_EQ(CallInteger("keyword_extract", {Text("cats"), keywords}), 1);
    EXPECT_EQ(keywords.Dump(), "[1:cat,2:old2,3:old3]");
}

// "run" matches the stemmed "running", but "Run" does not, so the listed words are compared
// exactly, with no case folding.
TEST_F(KeywordRowsTest, KeywordInTestsStemsExactly) {
    ScriptValue words = Texts({"run", "Run", "walk"});
    EXPECT_EQ(Call("keyword_in", {words, Text("running fast")}).Dump(), "[1:1,2:0,3:0]");
    ScriptValue gappy = Texts({"fast"});
    ScriptValue slow = Text("slow");
    // Element 3 is set while index 2 stays unused, and the result keeps the same gap.
    zkVariable_Set_Array_Element(3, slow.Handle(), gappy.Handle());
    EXPECT_EQ(Call("keyword_in", {gappy, Text("running fast")}).Dump(), "[1:1,3:0]");
    ScriptValue fast = Text("fast");
    // A single text instead of an array gives a single 1 or 0.
    EXPECT_EQ(Call("keyword_in", {fast, Text("running fast")}).Dump(), "1");
    EXPECT_EQ(Call("keyword_in", {slow, Text("running fast")}).Dump(), "0");
    ScriptValue empty = Texts({});
    // An empty array gives a plain 0, not an empty array.
    EXPECT_EQ(Call("keyword_in", {empty, Text("x")}).Dump(), "0");
}

// Only the indices in use are visited, up to the last index an array can have.
TEST_F(KeywordRowsTest, KeywordInWalksTheUsedIndices) {
    // The last case is the largest int index; the result still holds only the two indices in use.
    for (int last : {100000000, 2147483646, 2147483647}) {
        ScriptValue words = Texts({"run"});
        ScriptValue walk = Text("walk");
        zkVariable_Set_Array_Element(last, walk.Handle(), words.Handle());
        EXPECT_EQ(Call("keyword_in", {words, Text("running fast")}).Dump(),
                  "[1:1," + std::to_string(last) + ":0]");
    }
}

// The stem's weight is the subkey weights plus the call's weight once more: 1+1+1 = 3 here, and
// with weight 2, three uses give 6 and 6+2 = 8.
TEST_F(KeywordRowsTest, MergingGathersWeightsAndUnstemmedForms) {
    Call("keyword_extract_merge_init", {});
    Merge("Run running", 1);
    EXPECT_EQ(Results(),
              "1 [1:{stemmed:run,subkey_count:2,subkeys:[1:{keyword:run,weight:1},"
              "2:{keyword:running,weight:1}],weight:3}]");

    Call("keyword_extract_merge_init", {});
    Merge("Run run RUN", 2);
    EXPECT_EQ(Results(),
              "1 [1:{stemmed:run,subkey_count:1,subkeys:[1:{keyword:run,weight:6}],weight:8}]");

    Call("keyword_extract_merge_init", {});
    // At weight 0 the stem is still listed, but no subkeys are recorded.
    Merge("Run running", 0);
    EXPECT_EQ(Results(), "1 [1:{stemmed:run,subkey_count:0,weight:0}]");
}

TEST_F(KeywordRowsTest, MergeResultsComeLargestWeightFirst) {
    Merge("apple banana", 1);
    Merge("banana cherry", 2);
    Merge("cherry", 5);
    Merge("date elder fig", 1);
    std::string results = Results();
    std::vector<std::string> order;
    for (const char* stem : {"cherri", "banana", "appl", "date", "elder", "fig"}) {
        // results.find gives each stem's place in the dump, stored as text and compared as numbers
        // below.
        order.push_back(std::to_string(results.find(std::string("stemmed:") + stem + ",")));
    }
    // Six distinct stems were merged.
    EXPECT_EQ(results.substr(0, 2), "6 ");
    // cherry 2*2+5, banana 2+2, then the weight-2 stems in the order they came.
    for (size_t i = 1; i < order.size(); i++) {
        // Each stem must appear before the next one in the expected order.
        EXPECT_LT(std::stoul(order[i - 1]), std::stoul(order[i])) << results;
    }
}

TEST_F(KeywordRowsTest, MergeTableLivesPerProgramAndResultsEmptyIt) {
    // The table is only created by the first merge; 21 is the length of its name.
    EXPECT_EQ(program_->LookupPersistent(false, "keyword_extract_merge", 21), nullptr);
    Merge("alpha", 1);
    EXPECT_NE(program_->LookupPersistent(false, "keyword_extract_merge", 21), nullptr);
    EXPECT_EQ(Results(),
              "1 [1:{stemmed:alpha,subkey_count:1,subkeys:[1:{keyword:alpha,weight:1}],"
              "weight:2}]");
    // The texts went to the result: the table starts afresh.
    EXPECT_EQ(Results(), "0 ");
    Merge("beta", 1);
    // The first 19 characters cover the count and the first stem's name.
    EXPECT_EQ(Results().substr(0, 19), "1 [1:{stemmed:beta,");
    // Another program has a table of its own.
    Merge("gamma", 1);
    TestProgram* other = host_.StartProgram();
    ScriptValue keywords = Empty();
    const BuiltinFunctionEntry* row = host_.FindFunction("keyword_extract_merge_results", -1);
    // The builtin is called directly through the host so that it runs for the other program.
    ScriptValue count(host_.Call(other, row, {keywords.get()}));
    EXPECT_EQ(count.Text(), "0");
    host_.EndProgram(other);
}

}  // namespace
