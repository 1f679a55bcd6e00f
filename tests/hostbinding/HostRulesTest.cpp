// The test host's strictness: each rule a library can break is caught and reported with the row,
// the host function and the rule, on the rows of ZKBHostFaulty; a row that keeps the rules draws
// no report.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/hostbinding/HostRules.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/support/TempDir.h"
#include "values/Variable.h"

namespace {

// Builds the text from its length rather than a terminator, so the bytes compared are exactly
// those the value holds.
std::string Text(Variable* variable) {
    const String& text = variable->Value();
    return std::string(text.Text(), static_cast<size_t>(text.Length()));
}

// Each test gets a fresh host with the faulty library loaded and one program over two temporary
// directories; declared before host_, they are destroyed after it.
class HostRulesTest : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string error;
        ASSERT_NE(host_.Load(ZKB_HOST_FAULTY_LIBRARY, &error), nullptr) << error;
        program_ = host_.StartProgram(scripts_.Path(), data_.Path());
    }

    // Calls a row and answers its result's text.
    std::string Call(const std::string& row, std::initializer_list<Variable*> arguments = {}) {
        // A null result becomes a text naming the row, so a comparison against it fails visibly; a
        // real result is copied out and then released, as the caller holds it.
        Variable* result = host_.Call(program_, row, arguments);
        if (result == nullptr) return "(no row " + row + ")";
        std::string text = Text(result);
        result->Release();
        return text;
    }

    TempDir scripts_;
    TempDir data_;
    TestHost host_;
    TestProgram* program_ = nullptr;
};

// A Capture per case keeps each row's reports apart and shows that each row draws exactly one
// report, with the exact text.
TEST_F(HostRulesTest, EachBrokenRuleIsReportedWithRowFunctionAndRule) {
    const struct {
        const char* row;
        const char* report;
    } cases[] = {
        {"faulty_parameter_past_count",
         "host rule broken by row 'faulty_parameter_past_count' in zkVariableHash_Index: "
         "parameter index 2 outside the call's 2 parameters"},
        {"faulty_parameter_before_first",
         "host rule broken by row 'faulty_parameter_before_first' in zkVariableHash_Index: "
         "parameter index -1 outside the call's 2 parameters"},
        {"faulty_use_after_free",
         "host rule broken by row 'faulty_use_after_free' in zkVariable_SetValue_Variable: "
         "variable used after its last holder released it"},
        {"faulty_list_entry_after_free",
         "host rule broken by row 'faulty_list_entry_after_free' in "
         "zkVariable_SetValue_Variable: variable used after its last holder released it"},
        {"faulty_nocopy_length",
         "host rule broken by row 'faulty_nocopy_length' in zkVariable_SetValue_Nocopy: "
         "length 8 above the block's size 4"},
        {"faulty_nocopy_foreign",
         "host rule broken by row 'faulty_nocopy_foreign' in zkVariable_SetValue_Nocopy: "
         "the block did not come from the host's allocator"},
        {"faulty_file_location",
         "host rule broken by row 'faulty_file_location' in zkFile_Exists: "
         "file location 3 is neither the script (1) nor the data (2) storage"},
    };
    for (const auto& c : cases) {
        HostRules::Capture capture;
        Call(c.row);
        EXPECT_EQ(capture.Reports(), std::vector<std::string>{c.report}) << c.row;
    }
}

// One Capture spans the three calls, so the count of 3 shows that each row reported once while the
// host still gave a usable answer: empty for the bad index, the foreign block's text, and no more
// than the block holds.
TEST_F(HostRulesTest, TheHostAnswersHarmlesslyAfterReporting) {
    HostRules::Capture capture;
    Variable a("", 0, "a", 1);
    EXPECT_EQ(Call("faulty_parameter_past_count", {&a, &a}), "");
    // Only the bytes the block holds are taken.
    EXPECT_EQ(Call("faulty_nocopy_length"), "xxxx");
    EXPECT_EQ(Call("faulty_nocopy_foreign"), "abc");
    EXPECT_EQ(capture.Reports().size(), 3u);
}

// The first row keeps its parameter past its call without breaking a rule, so no report follows;
// the end of that call releases the parameter into quarantine, and the second row's use of it is
// what is reported.
TEST_F(HostRulesTest, AParameterKeptPastItsCallIsReportedWhenUsed) {
    HostRules::Capture capture;
    Variable value("", 0, "kept", 4);
    Call("faulty_keep_parameter", {&value});
    EXPECT_TRUE(capture.Reports().empty());
    Call("faulty_use_kept_parameter");
    EXPECT_EQ(capture.Reports(),
              std::vector<std::string>{
                  "host rule broken by row 'faulty_use_kept_parameter' in "
                  "zkVariable_SetValue_Variable: variable used after its last holder released it"});
}

// Leaks draw no report during the calls, only at EndProgram; the reports are sorted because
// EndTemporaries walks an unordered_map, whose order is unspecified.
TEST_F(HostRulesTest, TemporariesLeftAtTheProgramsEndAreReportedAndFreed) {
    HostRules::Capture capture;
    Call("faulty_leak_variable");
    Call("faulty_leak_list");
    EXPECT_TRUE(capture.Reports().empty());
    host_.EndProgram(program_);
    std::vector<std::string> reports = capture.Reports();
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "host rule broken by row 'faulty_leak_list' in "
                           "zkVariableList_Allocate: temporary list not freed by the end of the "
                           "program",
                           "host rule broken by row 'faulty_leak_variable' in "
                           "zkVariable_Allocate: temporary variable not freed by the end of the "
                           "program"}));
}

// EndProgram runs here too, so a leaked temporary would also show up as a report.
TEST_F(HostRulesTest, ARowKeepingTheRulesDrawsNoReport) {
    HostRules::Capture capture;
    Variable a("", 0, "ab", 2);
    Variable b("", 0, "cd", 2);
    EXPECT_EQ(Call("faithful_use", {&a, &b}), "abcd");
    host_.EndProgram(program_);
    EXPECT_TRUE(capture.Reports().empty()) << capture.Reports().front();
}

// With no Capture alive, Report falls through to ADD_FAILURE, which EXPECT_NONFATAL_FAILURE
// catches and matches as a substring.
TEST_F(HostRulesTest, WithoutACaptureABrokenRuleFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(Call("faulty_file_location"),
                            "host rule broken by row 'faulty_file_location' in zkFile_Exists");
}

}  // namespace
