// The array and structure builtins of ZKBSystem: the merge sort and its callback protocol,
// binary search, combining, filter expressions and their cache, and the thin operations.
#include <functional>
#include <string>
#include <vector>

#include "tests/builtins/BuiltinFixture.h"

namespace {

// An array's elements in index order as "index=value".
std::vector<std::string> Items(Variable* array) {
    // Walks the indices in use from ArrayMin with ArrayNext until the index is no longer positive.
    // "?" marks an index that has no element.
    std::vector<std::string> items;
    for (int i = array->ArrayMin(); i > 0; i = array->ArrayNext(i)) {
        Variable* element = array->Element(AggregateKey(i), false);
        items.push_back(std::to_string(i) + "=" + (element ? Text(element) : "?"));
    }
    return items;
}

class Arrays : public BuiltinFixture {
   protected:
    // The fixture loads the system builtins library, and each test calls the builtins by name.
    Arrays() : BuiltinFixture(ZKB_SYSTEM_LIBRARY) {}

    void SetUp() override {
        BuiltinFixture::SetUp();
        // compare(a, b, data): a - b as numbers; counts its calls; "fail" as data fails.
        program_->DefineFunction(
            "compare", [this](TestProgram&, const std::vector<Variable*>& a, Variable* result) {
                // calls_ counts every invocation so the tests can check how many comparisons a
                // builtin made.
                calls_++;
                // With data "fail", the callback fails from the second call onward, counting all
                // calls made since the fixture started. The first comparison therefore succeeds
                // and the failure arrives partway through a sort.
                if (a.size() == 3 && Text(a[2]) == "fail" && calls_ > 1) return false;
                // Returns a - b, so compare(3, 1) = 2 puts 3 after 1, and compare(2, 2) = 0 means
                // equal.
                result->SetValueInteger(a[0]->ValueInteger() - a[1]->ValueInteger());
                return true;
            });
        program_->DefineFunction(
            "same", [this](TestProgram&, const std::vector<Variable*>& a, Variable* result) {
                calls_++;
                // Returns 1 when the first characters match, so "a1" and "a2" count as the same.
                result->SetValueInteger(Text(a[0]).substr(0, 1) == Text(a[1]).substr(0, 1));
                return true;
            });
        program_->DefineFunction(
            "join", [](TestProgram&, const std::vector<Variable*>& a, Variable* result) {
                // Concatenates the two values, for example "a1" + "a2" gives "a1a2".
                std::string text = Text(a[0]) + Text(a[1]);
                result->SetValue(text.data(), static_cast<int>(text.size()));
                return true;
            });
        program_->DefineFunction(
            "zero", [this](TestProgram&, const std::vector<Variable*>&, Variable* result) {
                calls_++;
                // Reports every pair as equal, so a stable sort must keep the original order.
                result->SetValueInteger(0);
                return true;
            });
    }

    // An array with the values at the given indices.
    Variable* Sparse(const std::vector<std::pair<int, std::string>>& items) {
        // Builds an array whose elements sit only at the given indices, leaving gaps between them.
        Variable* array = Array({});
        array->MakeAggregate(Variable::kArray);
        for (const auto& [index, text] : items) {
            Variable* element = new Variable("", 0, text.data(), static_cast<int>(text.size()));
            array->SetElement(AggregateKey(index), element);
            element->Release();
        }
        return array;
    }

    int calls_ = 0;
};

TEST_F(Arrays, SortIsAStableMergeSortOverTheElementVariables) {
    const struct {
        std::vector<std::string> values;
        std::vector<std::string> sorted;
    } cases[] = {
        {{"3", "1", "2"}, {"1=1", "2=2", "3=3"}},
        {{"5", "4", "3", "2", "1", "0", "-1"}, {"1=-1", "2=0", "3=1", "4=2", "5=3", "6=4", "7=5"}},
        {{"2", "1", "2", "1", "3", "0", "9", "8", "7"},
         {"1=0", "2=1", "3=1", "4=2", "5=2", "6=3", "7=7", "8=8", "9=9"}},
        {{"x"}, {"1=x"}},
    };
    for (const auto& c : cases) {
        Variable* array = Array(c.values);
        // The sort returns the element count and renumbers the elements from 1. Duplicate values
        // keep their relative order.
        EXPECT_EQ(CallInteger("zirk_array_sort", {array, Value("compare"), Value("")}),
                  static_cast<int>(c.values.size()));
        EXPECT_EQ(Items(array), c.sorted);
    }
}

TEST_F(Arrays, SortKeepsTheSameVariablesAndCloseGaps) {
    // The gaps at 2, 5 and 9 close up into indices 1 to 3.
    Variable* array = Sparse({{2, "9"}, {5, "1"}, {9, "5"}});
    Variable* nine = Element(array, 2);
    EXPECT_EQ(CallInteger("zirk_array_sort", {array, Value("compare"), Value("")}), 3);
    EXPECT_EQ(Items(array), (std::vector<std::string>{"1=1", "2=5", "3=9"}));
    // The Variable holding "9" is the same object after the sort. The sort moves variables between
    // indices instead of copying their values.
    EXPECT_EQ(Element(array, 3), nine);
}

TEST_F(Arrays, SortCallsTheCallbackSparingly) {
    const struct {
        std::vector<std::string> values;
        const char* callback;
        int calls;
        std::vector<std::string> after;
    } cases[] = {
        // Sorted input: four pair calls, then one probe per pair of runs (2 + 1).
        {{"1", "2", "3", "4", "5", "6", "7", "8"},
         "compare",
         7,
         {"1=1", "2=2", "3=3", "4=4", "5=5", "6=6", "7=7", "8=8"}},
        // Reversed runs cost two probes each.
        {{"4", "3", "2", "1"}, "compare", 2 + 2, {"1=1", "2=2", "3=3", "4=4"}},
        // All equal: the order stays.
        {{"b", "a", "c"}, "zero", 2, {"1=b", "2=a", "3=c"}},
    };
    for (const auto& c : cases) {
        // The counter is reset per case, because it accumulates across the whole fixture.
        calls_ = 0;
        Variable* array = Array(c.values);
        EXPECT_EQ(CallInteger("zirk_array_sort", {array, Value(c.callback), Value("")}),
                  static_cast<int>(c.values.size()));
        EXPECT_EQ(calls_, c.calls) << c.callback;
        EXPECT_EQ(Items(array), c.after);
    }
}

TEST_F(Arrays, SortFailuresChangeNothing) {
    Variable* array = Array({"3", "2", "1"});
    const std::vector<std::string> unchanged = {"1=3", "2=2", "3=1"};
    // The comparison fails on its second call, the sort returns 0, and the array is left in its
    // original order.
    EXPECT_EQ(CallInteger("zirk_array_sort", {array, Value("compare"), Value("fail")}), 0);
    EXPECT_EQ(Items(array), unchanged);
    // An empty or unknown callback name gives 0 when there is anything to compare.
    EXPECT_EQ(CallInteger("zirk_array_sort", {array, Value(""), Value("")}), 0);
    EXPECT_EQ(CallInteger("zirk_array_sort", {array, Value("missing"), Value("")}), 0);
    EXPECT_EQ(Items(array), unchanged);
    EXPECT_EQ(CallInteger("zirk_array_sort", {Array({}), Value("compare"), Value("")}), 0);
    EXPECT_EQ(CallInteger("zirk_array_sort", {Value("scalar"), Value("compare"), Value("")}), 0);
    // A single element needs no comparison, so the sort returns 1 even without a callback.
    EXPECT_EQ(CallInteger("zirk_array_sort", {Array({"only"}), Value(""), Value("")}), 1);
}

TEST_F(Arrays, BinarySearchProbesTheMiddle) {
    Variable* array = Array({"10", "20", "30", "40", "50"});
    const struct {
        int key;
        int found;
    } cases[] = {{10, 1}, {30, 3}, {50, 5}, {35, 0}, {5, 0}, {60, 0}};
    for (const auto& c : cases) {
        // The search returns the index of the match, or 0 when the key is missing, including keys
        // below the first value or above the last.
        EXPECT_EQ(CallInteger("zirk_array_binarysearch",
                              {Value(c.key), array, Value("compare"), Value("")}),
                  c.found)
            << c.key;
    }
    // By now the loop above has called compare several times, so with "fail" the very first call
    // fails and the search answers 0.
    EXPECT_EQ(
        CallInteger("zirk_array_binarysearch", {Value(40), array, Value("compare"), Value("fail")}),
        0);
    // A scalar is not searched and gives 0.
    EXPECT_EQ(
        CallInteger("zirk_array_binarysearch", {Value(1), Value("x"), Value("compare"), Value("")}),
        0);
}

TEST_F(Arrays, CombineMergesNeighboursOrAllEqualElements) {
    const struct {
        const char* flag;
        int count;
        std::vector<std::string> after;
    } cases[] = {
        {"", 3, {"1=a1a2a4", "2=b3", "3=c5"}},
        {" Sorted ,x", 4, {"1=a1a2", "2=b3", "3=a4", "4=c5"}},
        {"unsorted", 3, {"1=a1a2a4", "2=b3", "3=c5"}},
    };
    for (const auto& c : cases) {
        Variable* array = Array({"a1", "a2", "b3", "a4", "c5"});
        // With no flag or "unsorted", every element equal to an earlier one is joined into that
        // earlier one wherever it sits (a4 joins a1a2). " Sorted ,x" joins only neighbours, so a4
        // stays separate. The result is the count left.
        EXPECT_EQ(CallInteger("zirk_array_combine",
                              {array, Value("same"), Value("join"), Value(c.flag), Value("")}),
                  c.count)
            << c.flag;
        EXPECT_EQ(Items(array), c.after) << c.flag;
    }
    // An empty comparison callback name makes combine return 0.
    EXPECT_EQ(CallInteger("zirk_array_combine",
                          {Array({"a"}), Value(""), Value("join"), Value(""), Value("")}),
              0);
}

// Merged elements go from their own indices and the later ones move down one index each; no
// element is lost, duplicated or left behind because of a gap.
TEST_F(Arrays, CombineWorksOnTheIndicesInUse) {
    const struct {
        std::vector<std::pair<int, std::string>> before;
        const char* flag;
        int count;
        std::vector<std::string> after;
    } cases[] = {
        {{{2, "a1"}, {3, "b1"}}, "", 2, {"2=a1", "3=b1"}},
        {{{2, "a1"}, {3, "b1"}}, "sorted", 2, {"2=a1", "3=b1"}},
        {{{1, "a1"}, {3, "b1"}, {5, "a2"}}, "", 2, {"1=a1a2", "3=b1"}},
        {{{1, "a1"}, {3, "b1"}, {5, "a2"}}, "sorted", 3, {"1=a1", "3=b1", "5=a2"}},
        {{{1, "a1"}, {3, "a2"}, {5, "b1"}}, "sorted", 2, {"1=a1a2", "4=b1"}},
        {{{1, "a1"}, {3, "a2"}, {5, "b1"}}, "", 2, {"1=a1a2", "4=b1"}},
        {{{4, "a1"}, {6, "a2"}, {9, "a3"}, {12, "b1"}}, "sorted", 2, {"4=a1a2a3", "10=b1"}},
        {{{2, "a1"}, {7, "b1"}, {8, "a2"}, {20, "b2"}}, "", 2, {"2=a1a2", "7=b1b2"}},
        {{{1, "a1"}, {2, "a2"}, {3, "b1"}}, "sorted", 2, {"1=a1a2", "2=b1"}},
    };
    for (const auto& c : cases) {
        Variable* array = Sparse(c.before);
        // For example, in {1 a1, 3 a2, 5 b1}, a2 joins a1, and b1 moves down one index from 5 to
        // 4. In {4, 6, 9, 12}, two elements merge into index 4, and b1 moves down two, from 12 to
        // 10.
        EXPECT_EQ(CallInteger("zirk_array_combine",
                              {array, Value("same"), Value("join"), Value(c.flag), Value("")}),
                  c.count)
            << c.flag << " " << c.before.size();
        EXPECT_EQ(Items(array), c.after) << c.flag << " " << c.before.size();
    }
}

// element_ is passed by reference to the builtins. The expressions read it, so the builtin must
// store each element into it before evaluating the expression.
class FilterExpressions : public Arrays {
   protected:
    void SetUp() override {
        Arrays::SetUp();
        element_ = Value("");
        element_parameter_ = ByReference(element_);
        // "above N": true when the element under test is above N; "bad" does not compile.
        program_->SetExpressionCompiler(
            [this](const std::string& text, std::string* error) -> TestProgram::DynamicExpression {
                // compiled_ counts compilations so the test can show that a text compiled once is
                // reused across calls and builtins.
                compiled_++;
                // Any text not starting with "above " fails, with an error message naming the
                // text.
                if (text.rfind("above ", 0) != 0) {
                    *error = "syntax error in '" + text + "'";
                    return {};
                }
                // The number after the six-character prefix is the limit, so "above 4" gives 4.
                int limit = std::stoi(text.substr(6));
                return [this, limit](TestProgram&, bool* truth) {
                    *truth = element_->ValueInteger() > limit;
                    return true;
                };
            });
    }

    Variable* element_ = nullptr;
    Variable* element_parameter_ = nullptr;
    int compiled_ = 0;
};

TEST_F(FilterExpressions, SearchAndFilterCompileEachTextOnce) {
    Variable* array = Array({"1", "5", "2", "7", "3"});
    // The search starts after the given index. With offset 0, the first value above 4 is 5, at
    // index 2. With offset 3 it is 7, at index 4. Offset 5 is past the end, so the answer is 0.
    EXPECT_EQ(
        CallInteger("zirk_array_search", {array, Value(0), element_parameter_, Value("above 4")}),
        2);
    EXPECT_EQ(
        CallInteger("zirk_array_search", {array, Value(3), element_parameter_, Value("above 4")}),
        4);
    EXPECT_EQ(
        CallInteger("zirk_array_search", {array, Value(5), element_parameter_, Value("above 4")}),
        0);
    // The output starts with three old values that the filter must replace entirely.
    Variable* output = Array({"old1", "old2", "old3"});
    EXPECT_EQ(CallInteger("zirk_array_filter",
                          {array, Value(0), element_parameter_, Value("above 2"), output}),
              3);
    EXPECT_EQ(Items(output), (std::vector<std::string>{"1=5", "2=7", "3=3"}));
    // filter copies the matching values into new variables, while filter_ref below stores the very
    // same variables.
    EXPECT_NE(Element(output, 1), Element(array, 2));
    EXPECT_EQ(CallInteger("zirk_array_filter_ref",
                          {array, Value(0), element_parameter_, Value("above 4"), output}),
              2);
    EXPECT_EQ(Items(output), (std::vector<std::string>{"1=5", "2=7"}));
    EXPECT_EQ(Element(output, 1), Element(array, 2));
    EXPECT_EQ(CallInteger("zirk_array_filter",
                          {array, Value(0), element_parameter_, Value("above 9"), output}),
              0);
    EXPECT_TRUE(Items(output).empty());
    // "above 4" is used by three searches and by filter_ref, yet it is compiled only once.
    EXPECT_EQ(compiled_, 3);  // "above 4", "above 2", "above 9"
    EXPECT_TRUE(program_->fatal_errors.empty());
}

TEST_F(FilterExpressions, BadExpressionsRaiseAFatalError) {
    Variable* array = Array({"1", "2"});
    Variable* output = Array({"kept"});
    EXPECT_EQ(CallInteger("zirk_array_search", {array, Value(0), element_parameter_, Value("bad")}),
              0);
    EXPECT_EQ(CallInteger("zirk_array_filter",
                          {array, Value(0), element_parameter_, Value("bad"), output}),
              0);
    EXPECT_EQ(CallInteger("zirk_array_filter_ref",
                          {array, Value(0), element_parameter_, Value("bad"), output}),
              0);
    // Each failing builtin reports a fatal error naming itself and carrying the compiler's
    // message.
    EXPECT_EQ(
        program_->fatal_errors,
        (std::vector<std::string>{
            "Error in filter_expr parameter to zirk_array_search: syntax error in 'bad'",
            "Error in filter_expr parameter to zirk_array_filter: syntax error in 'bad'",
            "Error in filter_expr parameter to zirk_array_filter_ref: syntax error in 'bad'"}));
    // The failed filters leave the output array empty, not holding "kept".
    EXPECT_TRUE(Items(output).empty());
}

TEST_F(Arrays, IndexWalksAnswerByKind) {
    Variable* array = Sparse({{2, "a"}, {5, "b"}});
    Variable* structure = Value("");
    structure->MakeAggregate(Variable::kStructure);
    const struct {
        const char* function;
        Variable* aggregate;
        int index;
        int result;
    } cases[] = {
        {"zirk_array_next", array, 0, 2},      {"zirk_array_next", array, 2, 5},
        {"zirk_array_next", array, 5, 6},      {"zirk_array_next", structure, 0, -1},
        {"zirk_array_next", Value("x"), 0, 0}, {"zirk_array_previous", array, 5, 2},
        {"zirk_array_min", array, 0, 2},       {"zirk_array_max", array, 0, 5},
        {"zirk_array_elements", array, 0, 2},  {"zirk_element_exists", array, 5, 1},
        {"zirk_element_exists", array, 3, 0},  {"zirk_element_exists", array, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallInteger(c.function, {c.aggregate, Value(c.index)}), c.result)
            << c.function << " " << c.index;
    }
}

// An array may hold an element at the last index, 2147483647: the rows neither wrap an index
// round nor walk the indices one by one.
TEST_F(Arrays, RowsAtTheLastIndex) {
    const std::vector<std::string> before = {"1=a", "2=b", "2147483647=z"};
    const struct {
        const char* row;
        int position;
    } refused[] = {
        {"zirk_array_insert", 2},     {"zirk_array_insert", 0},     {"zirk_array_insert_var", 1},
        {"zirk_array_insert_ref", 2}, {"zirk_array_insert_ref", 0},
    };
    // Each of these inserts would have to shift z past 2147483647. They return 0 and leave every
    // element where it was.
    for (const auto& c : refused) {
        Variable* array = Sparse({{1, "a"}, {2, "b"}, {2147483647, "z"}});
        EXPECT_EQ(CallInteger(c.row, {array, Value("x"), Value(c.position)}), 0)
            << c.row << " " << c.position;
        EXPECT_EQ(Items(array), before) << c.row << " " << c.position;
        EXPECT_EQ(CallInteger("zirk_element_exists", {array, Value(1)}), 1);
    }
    Variable* below = Sparse({{1, "a"}, {2147483646, "y"}});
    // y at 2147483646 can move up one to the last index, so this insert succeeds, and the count
    // becomes 3.
    EXPECT_EQ(CallInteger("zirk_array_insert", {below, Value("x"), Value(2)}), 3);
    EXPECT_EQ(Items(below), (std::vector<std::string>{"1=a", "2=x", "2147483647=y"}));

    Variable* array = Sparse({{1, "a"}, {2, "b"}, {2147483647, "z"}});
    const struct {
        const char* row;
        int index;
        int result;
    } walks[] = {
        {"zirk_array_next", 2, 2147483647},          {"zirk_array_next", 2147483647, 0},
        {"zirk_array_next", 2147483646, 2147483647}, {"zirk_array_previous", 2147483647, 2},
        {"zirk_array_max", 0, 2147483647},           {"zirk_element_exists", 2147483647, 1},
    };
    for (const auto& c : walks) {
        EXPECT_EQ(CallInteger(c.row, {array, Value(c.index)}), c.result) << c.row << " " << c.index;
    }
    // Past every element the answer is as ever one past the highest.
    EXPECT_EQ(CallInteger("zirk_array_next", {Sparse({{3, "c"}}), Value(3)}), 4);

    // A merge that would move z past the last index changes nothing.
    EXPECT_EQ(
        CallInteger("zirk_array_merge", {Array({"x", "y"}), Value(1), Value(2), array, Value(2)}),
        3);
    EXPECT_EQ(Items(array), before);

    // Binary search steps past the middle at the last index and ends.
    for (int key : {3, 1000}) {
        // Keys 3 and 1000 are absent, and the probe must step past the middle without wrapping the
        // index.
        EXPECT_EQ(CallInteger("zirk_array_binarysearch",
                              {Value(key), Sparse({{1, "1"}, {2147483647, "2"}}), Value("compare"),
                               Value("")}),
                  0)
            << key;
    }
    EXPECT_EQ(
        CallInteger("zirk_array_binarysearch",
                    {Value(2), Sparse({{1, "1"}, {2147483647, "2"}}), Value("compare"), Value("")}),
        2147483647);
}

TEST_F(Arrays, StackAndQueueOperations) {
    Variable* array = Array({"a", "b", "c"});
    // pop takes from the end and shift from the start. The remaining "b" is renumbered to index 1.
    EXPECT_EQ(CallText("zirk_array_pop", {array}), "c");
    EXPECT_EQ(CallText("zirk_array_shift", {array}), "a");
    EXPECT_EQ(Items(array), (std::vector<std::string>{"1=b"}));
    Variable* element = Value("");
    // pop_ref stores the popped value into the referenced variable and returns the number of
    // elements left, here 0.
    EXPECT_EQ(CallInteger("zirk_array_pop_ref", {array, ByReference(element)}), 0);
    EXPECT_EQ(Text(element), "b");
    OwnedVariable empty = Call("zirk_array_pop", {array});
    // Popping an empty array gives an empty value.
    EXPECT_TRUE(empty->IsEmpty());

    Variable* queue = Array({"x", "y"});
    Variable* mine = Value("z");
    // insert stores a copy (index 1 is not mine), while insert_ref stores mine itself (index 2).
    // Each call returns the new count.
    EXPECT_EQ(CallInteger("zirk_array_insert", {queue, mine, Value(1)}), 3);
    EXPECT_EQ(CallInteger("zirk_array_insert_ref", {queue, mine, Value(2)}), 4);
    EXPECT_EQ(CallInteger("zirk_array_insert_var", {queue, mine, Value(5)}), 5);
    EXPECT_EQ(Items(queue), (std::vector<std::string>{"1=z", "2=z", "3=x", "4=y", "5=z"}));
    EXPECT_EQ(Element(queue, 2), mine);
    EXPECT_NE(Element(queue, 1), mine);
    // shift_ref gives the first value "z" and returns the 4 elements left, which are x, y, z.
    EXPECT_EQ(CallInteger("zirk_array_shift_ref", {queue, ByReference(element)}), 4);
    EXPECT_EQ(Text(element), "z");
    // delete removes index 1 and renumbers, leaving three elements. clear then empties index 1
    // without renumbering, so y and z stay at indices 2 and 3.
    EXPECT_EQ(CallInteger("zirk_array_delete", {queue, Value(1), Value(1)}), 3);
    EXPECT_EQ(CallInteger("zirk_array_clear", {queue, Value(1), Value(1)}), 2);
    EXPECT_EQ(Items(queue), (std::vector<std::string>{"2=y", "3=z"}));
}

TEST_F(Arrays, FindComparesValues) {
    Variable* haystack = Array({"10", "abc", "10.0", "x"});
    const struct {
        const char* needle;
        int offset;
        int found;
    } cases[] = {{"10", 0, 1}, {"10", 2, 3}, {"abc", -5, 2}, {"zzz", 0, 0}, {"x", 9, 0}};
    for (const auto& c : cases) {
        // "10" also matches "10.0", so values are compared as numbers where they are numeric. An
        // offset far past the end finds nothing.
        EXPECT_EQ(CallInteger("zirk_array_find", {Value(c.needle), haystack, Value(c.offset)}),
                  c.found)
            << c.needle << " " << c.offset;
    }
    EXPECT_EQ(CallInteger("zirk_array_find", {Value("x"), Value("x"), Value(0)}), 0);
}

TEST_F(Arrays, MergeAndCopyRanges) {
    Variable* source = Array({"a", "b", "c"});
    Variable* destination = Array({"1", "2"});
    // Source elements 2 and 3 are inserted at destination index 2, moving "2" to index 4. Because
    // of _ref, they are the source's own variables.
    EXPECT_EQ(
        CallInteger("zirk_array_merge_ref", {source, Value(2), Value(2), destination, Value(2)}),
        4);
    EXPECT_EQ(Items(destination), (std::vector<std::string>{"1=1", "2=b", "3=c", "4=2"}));
    EXPECT_EQ(Element(destination, 2), Element(source, 2));
    // copy writes "a" over index 4 as a new variable instead of inserting, so the count stays 4.
    EXPECT_EQ(CallInteger("zirk_array_copy", {source, Value(1), Value(1), destination, Value(4)}),
              4);
    EXPECT_EQ(Text(Element(destination, 4)), "a");
    EXPECT_NE(Element(destination, 4), Element(source, 1));
}

TEST_F(Arrays, StructureMembers) {
    Variable* source = Value("");
    Variable* destination = Value("");
    for (auto [v, name, text] : {std::tuple{source, "a", "1"}, std::tuple{source, "b", "2"},
                                 std::tuple{destination, "b", "kept"}}) {
        Variable* member = new Variable("", 0, text, -1);
        v->SetElement(AggregateKey(name, 1), member);
        member->Release();
    }
    // struct_merge copies members the destination lacks and keeps its existing members, so "b"
    // stays "kept".
    Call("zirk_struct_merge", {source, destination});
    EXPECT_EQ(Text(Member(destination, "a")), "1");
    EXPECT_EQ(Text(Member(destination, "b")), "kept");
    EXPECT_NE(Member(destination, "a"), Member(source, "a"));
    Variable* members = Array({"1", "2", "3"});
    // Member names are written from index 1 onward, and the return value is the member count.
    // Index 3 keeps its old value.
    EXPECT_EQ(CallInteger("zirk_struct_members", {destination, members}), 2);
    EXPECT_EQ(Items(members), (std::vector<std::string>{"1=a", "2=b", "3=3"}));
    EXPECT_EQ(CallInteger("zirk_member_exists", {destination, Value("a")}), 1);
    EXPECT_EQ(CallInteger("zirk_member_exists", {destination, Value("")}), 0);
    OwnedVariable none = Call("zirk_member_delete", {destination, Value("a")});
    EXPECT_TRUE(none->IsEmpty());
    EXPECT_EQ(CallInteger("zirk_member_exists", {destination, Value("a")}), 0);
    Variable* other = Value("");
    // struct_merge_ref links the source's own member variables rather than copies.
    Call("zirk_struct_merge_ref", {source, other});
    EXPECT_EQ(Member(other, "a"), Member(source, "a"));
    // An array is not a structure, so it yields 0 members.
    EXPECT_EQ(CallInteger("zirk_struct_members", {Array({"x"}), members}), 0);
}

TEST_F(Arrays, MemberCallbackSuppliesMissingMembers) {
    program_->DefineFunction("lookup",
                             [](TestProgram&, const std::vector<Variable*>& a, Variable* result) {
                                 std::string text = Text(a[0]) + " from " + Text(a[1]);
                                 result->SetValue(text.data(), static_cast<int>(text.size()));
                                 return true;
                             });
    Variable* aggregate = Value("");
    aggregate->MakeAggregate(Variable::kStructure);
    OwnedVariable none =
        Call("zirk_struct_member_callback", {aggregate, Value("lookup"), Value("data")});
    EXPECT_TRUE(none->IsEmpty());
    // The member does not exist until this access. The registered callback receives the member
    // name and the data and supplies the member's value.
    Variable* colour = aggregate->Element(AggregateKey("colour", 6), false);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(Text(colour), "colour from data");
}

}  // namespace
