// Profile statistics of one process: the call stack replay, recursion counts, identity and
// print order, the error messages, and the rows of both reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/LogFile.h"
#include "tools/ProcessProfile.h"
#include "tools/ProfileApplication.h"
#include "tools/ProfileFunction.h"
#include "tools/ProfileFunctionGraph.h"

namespace {

// Program name for the argv-style list below, which ends with nullptr and pairs with the argument
// count 1 passed at construction.
char kProgram[] = "zkprof";
char* kArguments[] = {kProgram, nullptr};

// Collects report lines and messages instead of printing them.
class RecordingApplication : public ProfileApplication {
   public:
    RecordingApplication() : ProfileApplication(1, kArguments) {}
    FileManager* GetFileManager() override { return nullptr; }
    const char* SystemErrorText() override { return ""; }
    // The copy takes Text() with Length() and so does not depend on a terminating zero; each call
    // adds one report line.
    void WriteLine(const String& line) override { lines.emplace_back(line.Text(), line.Length()); }
    // Every message is kept in arrival order, and 1 is what the profile gets back from each
    // report.
    int ReportError(const String& message) override {
        errors.emplace_back(message.Text(), message.Length());
        return 1;
    }

    // Filled by WriteLine and emptied by Flat and Graph before each print, so one vector serves
    // both reports.
    std::vector<std::string> lines;
    // Never cleared, so messages build up over every Feed of a test.
    std::vector<std::string> errors;
};

// A log line of process 1 at 10:00:00 plus `microseconds`.
std::string Line(long long microseconds, const char* kind, const char* file, const char* name) {
    char text[256];
    long long seconds = microseconds / 1000000;
    // Minutes are not carried into hours: 10250000 gives 10:00:10.250000, and 3723999999 gives
    // seconds 3723, so 10:62:03.999999.
    std::snprintf(text, sizeof text, "Jan 5 2024 10:%02lld:%02lld.%06lld\t1\t%s\t%s\ts.zk\t1\t%s",
                  seconds / 60, seconds % 60, microseconds % 1000000, kind, file, name);
    return text;
}

// By default every function is in r.zkc, so only the name tells two functions apart.
std::string Call(long long t, const char* name, const char* file = "r.zkc") {
    return Line(t, "Function Call", file, name);
}
std::string Return(long long t, const char* name, const char* file = "r.zkc") {
    return Line(t, "Function Return", file, name);
}

class ProcessProfileTest : public testing::Test {
   protected:
    // Hands the lines to the profile in order; false when one was refused.
    bool Feed(const std::vector<std::string>& log) {
        int number = 0;
        for (const std::string& text : log) {
            LogRecord record;
            // The parse result is ignored because every line built by Line is well formed.
            LogFile::ParseLine(String(text.c_str()), ++number, &record);
            // The first refused record stops the loop, and no later line reaches the profile.
            if (!profile_.HandleRecord(&record)) return false;
        }
        return true;
    }

    std::vector<std::string> Flat() {
        // Clearing first means only this report's lines are returned.
        app_.lines.clear();
        profile_.PrintFlatProfile();
        return app_.lines;
    }

    std::vector<std::string> Graph() {
        app_.lines.clear();
        profile_.PrintCallGraph();
        return app_.lines;
    }

    RecordingApplication app_;
    // Declared after app_ because it keeps &app_, and members are built in declaration order. The
    // 1 and "1" are the process id and the label shown in "Process 1".
    ProcessProfile profile_{&app_, 1, String("1")};
};

// The rule that closes each call-graph entry.
const std::string kDashes(61, '-');

TEST_F(ProcessProfileTest, SingleCall) {
    // 10.00 s to 10.25 s is 0.25 s of self time and total time, with no callee.
    ASSERT_TRUE(Feed({Call(10000000, "A"), Return(10250000, "A")}));
    // Three heading lines come first, then one row per function, then an empty line.
    EXPECT_EQ((std::vector<std::string>{
                  "Process 1 flat statistics",
                  "cumulative       self             fastest    slowest",
                  "   seconds    seconds    calls       call       call name (file)",
                  "    0.2500     0.2500        1   0.250000   0.250000 A (r.zkc)",
                  "",
              }),
              Flat());
    // The function's own line leaves the calls column empty because it has no caller.
    EXPECT_EQ((std::vector<std::string>{
                  "Process 1 call graph",
                  "     total       self                      fastest    slowest",
                  "   seconds    seconds       calls             call       call name (file)",
                  "    0.2500     0.2500                     0.250000   0.250000 A (r.zkc)",
                  kDashes,
                  "",
              }),
              Graph());
    EXPECT_TRUE(app_.errors.empty());
}

TEST_F(ProcessProfileTest, CalleeTimeIsNotSelfTime) {
    // A runs 0 to 0.3 and B runs 0.1 to 0.2, so B's 0.1 s is taken off A's self time, leaving 0.2.
    ASSERT_TRUE(Feed({Call(0, "A"), Call(100000, "B"), Return(200000, "B"), Return(300000, "A")}));
    std::vector<std::string> flat = Flat();
    // The flat cumulative column is a running sum of self time down the sorted rows: A 0.2, then B
    // 0.2 + 0.1 = 0.3.
    EXPECT_EQ("    0.2000     0.2000        1   0.200000   0.200000 A (r.zkc)", flat[3]);
    EXPECT_EQ("    0.3000     0.1000        1   0.100000   0.100000 B (r.zkc)", flat[4]);
    std::vector<std::string> graph = Graph();
    EXPECT_EQ((std::vector<std::string>{
                  "    0.3000     0.2000                     0.200000   0.200000 A (r.zkc)",
                  "    0.1000     0.1000        1/1          0.100000   0.100000     B (r.zkc)",
                  kDashes,
                  "    0.1000     0.1000        1/1          0.100000   0.100000     A (r.zkc)",
                  "    0.1000     0.1000                     0.100000   0.100000 B (r.zkc)",
                  kDashes,
                  "",
              }),
              std::vector<std::string>(graph.begin() + 3, graph.end()));
}

TEST_F(ProcessProfileTest, ManyCallersOfOneFunctionKeepTheirOwnEdges) {
    // More caller-callee pairs than the edge index holds at first: it grows, and each pair
    // keeps its counts on both of its edges.
    constexpr int kCallers = 150;
    std::vector<std::string> log;
    long long t = 0;
    for (int i = 0; i < kCallers; ++i) {
        std::string name = "f" + std::to_string(i);
        log.push_back(Call(t += 10, name.c_str()));
        // Caller i calls common i % 3 + 1 times, so f4 makes 2 calls and f5 makes 3.
        for (int k = 0; k <= i % 3; ++k) {
            log.push_back(Call(t += 10, "common"));
            log.push_back(Return(t += 10, "common"));
        }
        log.push_back(Return(t += 10, name.c_str()));
    }
    ASSERT_TRUE(Feed(log));
    ProfileFunction* common = nullptr;
    std::vector<ProfileFunction*> callers;
    profile_.Functions().ForEach([&](ProfileFunction* function) {
        if (std::string(function->Name().Text()) == "common") {
            common = function;
        } else {
            callers.push_back(function);
        }
    });
    ASSERT_NE(nullptr, common);
    ASSERT_EQ(kCallers, static_cast<int>(callers.size()));
    int edges = 0;
    common->Callers().ForEach([&](ProfileFunctionGraph* edge) {
        // substr(1) drops the leading 'f' to recover the caller's number i.
        int i = std::stoi(std::string(edge->Function()->Name().Text()).substr(1));
        EXPECT_EQ(i % 3 + 1, edge->Count()) << i;
        ++edges;
    });
    EXPECT_EQ(kCallers, edges);
    for (ProfileFunction* caller : callers) {
        int i = std::stoi(std::string(caller->Name().Text()).substr(1));
        int callees = 0;
        caller->Callees().ForEach([&](ProfileFunctionGraph* edge) {
            EXPECT_EQ(common, edge->Function());
            EXPECT_EQ(i % 3 + 1, edge->Count()) << i;
            ++callees;
        });
        EXPECT_EQ(1, callees) << i;
    }
}

TEST_F(ProcessProfileTest, DirectRecursionCountsOnlyTheOuterTotal) {
    // Names differ only in case: one function, shown with its first spelling.
    ASSERT_TRUE(Feed({Call(0, "A"), Call(100000, "a"), Return(200000, "A"), Return(400000, "A")}));
    // Self 0.4 is 0.3 outer plus 0.1 inner, in 2 calls. The slowest call, 0.3, is the outer call
    // less its recursive callee.
    EXPECT_EQ("    0.4000     0.4000        2   0.100000   0.300000 A (r.zkc)", Flat()[3]);
    std::vector<std::string> graph = Graph();
    // The recursive edge is shown as both caller and callee, as "1/2" with the [1] mark. The total
    // is 0.4, not 0.4 + 0.1.
    EXPECT_EQ((std::vector<std::string>{
                  "    0.1000     0.1000        1/2          0.100000   0.100000     A (r.zkc) [1]",
                  "    0.4000     0.4000                     0.100000   0.300000 A (r.zkc)",
                  "    0.1000     0.1000        1/2          0.100000   0.100000     A (r.zkc) [1]",
                  kDashes,
                  "",
              }),
              std::vector<std::string>(graph.begin() + 3, graph.end()));
}

TEST_F(ProcessProfileTest, IndirectRecursionMarksBothEdges) {
    // The outer A runs 0 to 0.5, B runs 0.1 to 0.4, and the inner A runs 0.2 to 0.3.
    ASSERT_TRUE(Feed({Call(0, "A"), Call(100000, "B"), Call(200000, "A"), Return(300000, "A"),
                      Return(400000, "B"), Return(500000, "A")}));
    std::vector<std::string> flat = Flat();
    // A's self time is 0.2 outer (0.5 less B's 0.3) plus 0.1 inner, which is 0.3.
    EXPECT_EQ("    0.3000     0.3000        2   0.100000   0.200000 A (r.zkc)", flat[3]);
    // B's self time is its 0.3 less the inner A's 0.1, and its cumulative value is 0.3 + 0.2.
    EXPECT_EQ("    0.5000     0.2000        1   0.200000   0.200000 B (r.zkc)", flat[4]);
    std::vector<std::string> graph = Graph();
    // In A's entry, both the caller B and the callee B carry [1]. A's total counts only the outer
    // call, 0.5.
    EXPECT_EQ((std::vector<std::string>{
                  "    0.1000     0.1000        1/2          0.100000   0.100000     B (r.zkc) [1]",
                  "    0.5000     0.3000                     0.100000   0.200000 A (r.zkc)",
                  "    0.3000     0.2000        1/1          0.200000   0.200000     B (r.zkc) [1]",
                  kDashes,
                  "    0.3000     0.2000        1/1          0.200000   0.200000     A (r.zkc)",
                  "    0.3000     0.2000                     0.200000   0.200000 B (r.zkc)",
                  "    0.1000     0.1000        1/2          0.100000   0.100000     A (r.zkc)",
                  kDashes,
                  "",
              }),
              std::vector<std::string>(graph.begin() + 3, graph.end()));
}

TEST_F(ProcessProfileTest, ReturnsThatMatchNoCallStop) {
    // A return with nothing open is refused.
    EXPECT_FALSE(Feed({Return(0, "A")}));
    EXPECT_FALSE(Feed({Call(0, "A"), Return(1, "B")}));
    // The same name in another file is another function.
    EXPECT_FALSE(Feed({Call(0, "C", "x.zkc"), Return(1, "C", "y.zkc")}));
    // The third message names 'C' twice, because each file's C is a separate function.
    EXPECT_EQ((std::vector<std::string>{
                  "Line 1: Unexpected return from 'A'",
                  "Line 2: Call stack mismatch.  Return from 'B' when expecting 'A'",
                  "Line 2: Call stack mismatch.  Return from 'C' when expecting 'C'",
              }),
              app_.errors);
}

TEST_F(ProcessProfileTest, LineNumbersPastTwoToTheThirtyFirstArePrintedWhole) {
    // Where a 2 GiB log of empty lines ends with an unmatched return.
    LogRecord record;
    // The number is past 2^31 = 2147483648, so it fits only in a wider integer than int.
    LogFile::ParseLine(String(Return(0, "A").c_str()), 2147483701LL, &record);
    EXPECT_EQ(2147483701LL, record.line_number);
    EXPECT_FALSE(profile_.HandleRecord(&record));
    EXPECT_EQ((std::vector<std::string>{"Line 2147483701: Unexpected return from 'A'"}),
              app_.errors);
}

TEST_F(ProcessProfileTest, FunctionsAreFileAndNameWithoutCase) {
    ASSERT_TRUE(Feed({
        Call(0, "f", "x.zkc"),
        Return(400000, "F", "X.ZKC"),  // one function
        Call(1000000, "f", "y.zkc"),
        Return(1300000, "f", "y.zkc"),                          // another file
        Line(2000000, "External Function Call", "x.zkc", "f"),  // a builtin
        Line(2200000, "External Function Return", "y.zkc", "F"),
    }));
    std::vector<std::string> flat = Flat();
    // Three headings, three function rows, and the trailing empty line.
    ASSERT_EQ(7u, flat.size());
    EXPECT_EQ("    0.4000     0.4000        1   0.400000   0.400000 f (x.zkc)", flat[3]);
    EXPECT_EQ("    0.7000     0.3000        1   0.300000   0.300000 f (y.zkc)", flat[4]);
    EXPECT_EQ("    0.9000     0.2000        1   0.200000   0.200000 f", flat[5]);
}

TEST_F(ProcessProfileTest, TiesOrderByCallsThenFileThenName) {
    // Equal self times: more calls first; then file and name folded to lower case, so '_'
    // sorts before letters.
    ASSERT_TRUE(Feed({
        Call(0, "b"),
        Return(100000, "b"),
        Call(200000, "a"),
        Return(300000, "a"),
        Call(400000, "_z"),
        Return(500000, "_z"),
        Call(600000, "m", "a.zkc"),
        Return(700000, "m", "a.zkc"),
        Call(800000, "c"),
        Return(850000, "c"),
        Call(900000, "c"),
        Return(950000, "c"),
    }));
    std::vector<std::string> flat = Flat();
    ASSERT_EQ(9u, flat.size());
    // c's two calls of 0.05 s add up to the same 0.1 s as the others, and c leads on calls.
    EXPECT_EQ("    0.1000     0.1000        2   0.050000   0.050000 c (r.zkc)", flat[3]);
    EXPECT_EQ("    0.2000     0.1000        1   0.100000   0.100000 m (a.zkc)", flat[4]);
    EXPECT_EQ("    0.3000     0.1000        1   0.100000   0.100000 _z (r.zkc)", flat[5]);
    EXPECT_EQ("    0.4000     0.1000        1   0.100000   0.100000 a (r.zkc)", flat[6]);
    EXPECT_EQ("    0.5000     0.1000        1   0.100000   0.100000 b (r.zkc)", flat[7]);
}

TEST_F(ProcessProfileTest, OpenCallsAtTheEndAreOnlyReported) {
    ASSERT_TRUE(Feed({Call(0, "B", "m.zkc"), Call(1000000, "A", "m.zkc")}));
    // Two calls are still open, but only the innermost, A, is named in the warning.
    profile_.ReportUnfinished();
    EXPECT_EQ((std::vector<std::string>{"Process 1: Warning: Logfile terminated unexpectedly "
                                        "prior to return from 'A'"}),
              app_.errors);
    std::vector<std::string> flat = Flat();
    // Unfinished calls add no calls and no time. A comes before B only through the name tie-break.
    EXPECT_EQ("    0.0000     0.0000        0   0.000000   0.000000 A (m.zkc)", flat[3]);
    EXPECT_EQ("    0.0000     0.0000        0   0.000000   0.000000 B (m.zkc)", flat[4]);
}

TEST_F(ProcessProfileTest, ClockSteppingBackCountsAsNoTime) {
    ASSERT_TRUE(
        Feed({Call(2000000, "A"), Call(2500000, "B"), Return(1000000, "B"), Return(2600000, "A")}));
    std::vector<std::string> flat = Flat();
    // B's time counts as zero, so A keeps its whole 0.6 s as self time.
    EXPECT_EQ("    0.6000     0.6000        1   0.600000   0.600000 A (r.zkc)", flat[3]);
    EXPECT_EQ("    0.6000     0.0000        1   0.000000   0.000000 B (r.zkc)", flat[4]);
}

TEST_F(ProcessProfileTest, FourDecimalsTruncate) {
    ASSERT_TRUE(Feed({Call(0, "A"), Return(3723999999LL, "A")}));  // 3723.999999 s
    // 3723.999999 shows as 3723.9999 in the four-decimal columns rather than rounding up to
    // 3724.0000. The six-decimal columns keep every digit and widen the field.
    EXPECT_EQ(" 3723.9999  3723.9999        1 3723.999999 3723.999999 A (r.zkc)", Flat()[3]);
}

}  // namespace
