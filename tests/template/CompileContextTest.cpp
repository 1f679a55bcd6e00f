// The compile context's builders: nesting checks and their messages, the item tables, variable
// paths, quote escaping, the error text and the declarations every compiled template starts with.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assembler/Function.h"
#include "assembler/FunctionManager.h"
#include "template/tcCompileContext.h"
#include "template/tcVariablePath.h"
#include "values/Dictionary.h"

namespace {

// Each test builds its contexts from this fixture, and all of them share the one dictionary
// member.
class CompileContextTest : public ::testing::Test {
   protected:
    // Passes null for the second and fourth constructor arguments. The Items test shows that a
    // nonzero validate makes item starts reject names not registered with AddValidItem, and that
    // zero accepts any name.
    std::unique_ptr<tcCompileContext> Context(const char* target = "site/page.zkc",
                                              uint32_t validate = 0) {
        return std::make_unique<tcCompileContext>(target, nullptr, &dictionary_, nullptr, validate);
    }
    // Copies exactly the length that ErrorText reports, rather than relying on a terminator. With
    // prefix set, the text gains a "Line N: " lead, as NestingErrors checks.
    static std::string Error(tcCompileContext& context, bool prefix = false) {
        int32_t length = 0;
        const char* text = context.ErrorText(&length, prefix);
        return std::string(text, static_cast<size_t>(length));
    }
    // Walks the context's own cursor from FirstUsedItem until NextUsedItem returns null. The names
    // come back in the order the context keeps them, which Items expects to be first use.
    static std::vector<std::string> UsedItems(tcCompileContext& context) {
        std::vector<std::string> names;
        for (const tcItemEntry* item = context.FirstUsedItem(); item != nullptr;
             item = context.NextUsedItem()) {
            names.emplace_back(item->name.Text());
        }
        return names;
    }

    // As a fixture member it outlives every context made inside a test body, and those contexts
    // hold its address.
    Dictionary dictionary_;
};

TEST_F(CompileContextTest, LoopTagsAttachToTheNearestOpenLoopOfTheirKind) {
    auto context = Context();
    ASSERT_EQ(context->AddForeachStart("p", 1, "list", 4, false, 1), 1);
    ASSERT_EQ(context->AddIfStart("a", 1, 2), 1);
    ASSERT_EQ(context->AddWhileStart("b", 1, 3), 1);
    ASSERT_EQ(context->AddForeachContinue(4), 1);
    ASSERT_EQ(context->AddWhileStop(5), 1);
    ASSERT_EQ(context->AddWhileEnd(6), 1);
    ASSERT_EQ(context->AddForeachStop(7), 1);
    ASSERT_EQ(context->AddIfEnd(8), 1);
    ASSERT_EQ(context->AddForeachEnd(9), 1);
    EXPECT_EQ(context->CheckUnclosed(), 1);
    auto* loop = static_cast<tcFrag_Foreach_Start*>(context->Fragments().First());
    ASSERT_EQ(loop->continues.Count(), 1);
    EXPECT_EQ(loop->continues.First()->line, 4);
    ASSERT_EQ(loop->stops.Count(), 1);
    EXPECT_EQ(loop->stops.First()->line, 7);
    ASSERT_NE(loop->end, nullptr);
    EXPECT_EQ(loop->end->start, loop);
    EXPECT_EQ(context->Fragments().Count(), 9);
}

// The first else is taken and a second one fails with its message. An elseif is still accepted
// after the else, so the if ends with three elseifs (b, c, d). Each elseif's previous points to
// the branch before it, and the first one's previous points to the start itself.
TEST_F(CompileContextTest, IfBranches) {
    auto context = Context();
    context->AddIfStart("a", 1, 1);
    context->AddElseif("b", 1, 2);
    context->AddElseif("c", 1, 3);
    EXPECT_EQ(context->AddElse(4), 1);
    EXPECT_EQ(context->AddElse(5), 0);
    EXPECT_EQ(Error(*context), "Found too many else tags");
    EXPECT_EQ(context->AddElseif("d", 1, 6), 1);  // accepted after the else
    EXPECT_EQ(context->AddIfEnd(7), 1);
    auto* start = static_cast<tcFrag_If_Start*>(context->Fragments().First());
    ASSERT_EQ(start->elseifs.Count(), 3);
    tcFrag_Elseif* first = start->elseifs.First();
    tcFrag_Elseif* second = start->elseifs.Next();
    EXPECT_EQ(first->previous, start);
    EXPECT_EQ(second->previous, first);
    EXPECT_EQ(start->else_branch->line, 4);
    EXPECT_EQ(start->end->line, 7);
}

TEST_F(CompileContextTest, NestingErrors) {
    using Build = std::function<int(tcCompileContext&)>;
    const struct {
        std::vector<Build> steps;  // the last one fails
        const char* message;
    } cases[] = {
        {{[](tcCompileContext& c) { return c.AddItemEnd(3); }},
         "Found end ZKT:ITEM without start ZKT:ITEM"},
        {{[](tcCompileContext& c) { return c.AddForeachContinue(3); }},
         "foreachcontinue found without matching start foreach tag"},
        {{[](tcCompileContext& c) { return c.AddForeachStop(3); }},
         "foreachstop found without matching start foreach tag"},
        {{[](tcCompileContext& c) { return c.AddIfStart("a", 1, 1); },
          [](tcCompileContext& c) { return c.AddForeachEnd(3); }},
         "end foreach found without matching start foreach tag"},
        {{[](tcCompileContext& c) { return c.AddElseif("a", 1, 3); }},
         "elseif found without matching start if tag"},
        {{[](tcCompileContext& c) { return c.AddWhileStart("a", 1, 1); },
          [](tcCompileContext& c) { return c.AddElse(3); }},
         "else found without matching if"},
        {{[](tcCompileContext& c) { return c.AddIfEnd(3); }},
         "end if found without matching start if tag"},
        {{[](tcCompileContext& c) { return c.AddWhileContinue(3); }},
         "whilecontinue found without matching start while tag"},
        {{[](tcCompileContext& c) { return c.AddWhileStop(3); }},
         "whilestop found without matching start while tag"},
        {{[](tcCompileContext& c) { return c.AddWhileEnd(3); }},
         "end while found without matching start while tag"},
        {{[](tcCompileContext& c) { return c.AddCallContinue(3); }},
         "callcontinue found without matching start call tag"},
        {{[](tcCompileContext& c) { return c.AddCallStop(3); }},
         "callstop found without matching start call tag"},
        {{[](tcCompileContext& c) { return c.AddCallEnd(3); }},
         "end call found without matching start call tag"},
        {{[](tcCompileContext& c) { return c.AddCaptureEnd(3); }},
         "end capture found without matching start capture tag"},
    };
    for (const auto& c : cases) {
        auto context = Context();
        // The condition i + 1 < size skips the final step, so a case with a single step runs no
        // setup at all. Writing size() - 1 instead would also work here, since no case has an
        // empty steps list.
        for (size_t i = 0; i + 1 < c.steps.size(); i++) ASSERT_EQ(c.steps[i](*context), 1);
        EXPECT_EQ(c.steps.back()(*context), 0) << c.message;
        EXPECT_EQ(Error(*context), c.message);
        EXPECT_EQ(context->ErrorLine(), 3);
        // With prefix set, the line number is put in front of the message.
        EXPECT_EQ(Error(*context, true), std::string("Line 3: ") + c.message);
        EXPECT_EQ(Error(*context, true), std::string("Line 3: ") + c.message);  // only once
    }
    // An end pops the open fragment also when it is of the wrong kind.
    auto context = Context();
    context->AddIfStart("a", 1, 1);
    // An if is open, so a while end is the wrong kind: it fails, yet it still removes the if,
    // leaving nothing open.
    EXPECT_EQ(context->AddWhileEnd(2), 0);
    EXPECT_EQ(context->OpenFragments(), 0);
}

TEST_F(CompileContextTest, UnclosedStartsReportTheOutermost) {
    const struct {
        std::function<void(tcCompileContext&)> build;
        const char* message;
        int32_t line;
    } cases[] = {
        {[](tcCompileContext& c) { c.AddItemStart("x", 1, nullptr, 0, 4); },
         "zkt:item named has no close zkt:item", 4},
        {[](tcCompileContext& c) { c.AddWhileStart("x", 1, 4); },
         "zkt:while has no close zkt:while", 4},
        {[](tcCompileContext& c) {
             // The vector of 14 null attribute pointers is a temporary that lives until the end of
             // the full expression, so its data pointer stays valid for the whole call.
             c.AddCallStart(std::vector<tcParseTree_Attribute*>(14).data(), 4);
         },
         "zkt:call has no close zkt:call", 4},
        {[](tcCompileContext& c) { c.AddCaptureStart(nullptr, 4); },
         "Internal error: unknown start fragment used without close", 4},
        {[](tcCompileContext& c) {
             c.AddForeachStart("i", 1, "a", 1, false, 2);
             c.AddIfStart("x", 1, 5);
         },
         "zkt:foreach iterator has no close zkt:foreach", 2},
        {[](tcCompileContext& c) { c.AddIfStart("x", 1, 7); }, "zkt:if has no close zkt:if", 7},
    };
    for (const auto& c : cases) {
        auto context = Context();
        c.build(*context);
        EXPECT_EQ(context->CheckUnclosed(), 0);
        EXPECT_EQ(Error(*context, true), "Line " + std::to_string(c.line) + ": " + c.message);
        EXPECT_EQ(context->OpenFragments(), 0);
    }
}

// "PRICE" is registered with length 5, and "Price" is accepted, so the check ignores letter case.
// "name" was never registered, so it fails and the error carries its line, 2.
TEST_F(CompileContextTest, Items) {
    auto strict = Context("page.zkc", 1);
    strict->AddValidItem("PRICE", 5);
    EXPECT_EQ(strict->AddItemStart("Price", 5, nullptr, 0, 1), 1);
    EXPECT_EQ(strict->AddItemStart("name", 4, nullptr, 0, 2), 0);
    EXPECT_EQ(Error(*strict, true), "Line 2: name is not in the list of valid items");

    // With validation off, every name passes. "B" adds no second entry next to "b", so used items
    // are matched without regard to case. The entity path "a:x" contributes its first component,
    // "a".
    auto loose = Context("page.zkc", 0);
    loose->AddItemStart("b", 1, nullptr, 0, 1);
    loose->AddItemEnd(1);
    loose->AddEntity("a:x", 3, 1, 0, 2);
    loose->AddItemStart("B", 1, "it's", 4, 3);
    loose->AddItemEnd(3);
    loose->AddForeachStart("row", 3, "rows", 4, false, 4);
    // The first component "ROW" equals the iterator name "row" when case is ignored, so this path
    // refers to the loop variable and is not recorded as an item.
    loose->AddEntity("ROW:price", 9, 3, 0, 5);  // the iterator, in other letters: no item
    loose->AddForeachEnd(6);
    EXPECT_EQ(UsedItems(*loose), (std::vector<std::string>{"b", "a"}));
    // Item texts are escaped for single quotes; the end copies the start.
    List<tcFrag>& fragments = loose->Fragments();
    // Skips the start and end of item b and the entity fragment, so the next fragment is the start
    // of item B.
    fragments.First();
    fragments.Next();
    fragments.Next();
    auto* start = static_cast<tcFrag_Item*>(fragments.Next());
    ASSERT_EQ(start->kind, tcFrag::kItemStart);
    // The four-character param "it's" gets a backslash before its single quote.
    EXPECT_STREQ(start->param.Text(), "it\\'s");
    auto* end = static_cast<tcFrag_Item*>(fragments.Next());
    ASSERT_EQ(end->kind, tcFrag::kItemEnd);
    EXPECT_STREQ(end->param.Text(), "it\\'s");
}

// The source name is the text after the last '/'. It is empty when the target ends in '/', and a
// backslash is not treated as a separator. The hash of the whole target path is pinned to one
// fixed 32-hex-digit text, so any change in how it is computed fails here.
TEST_F(CompileContextTest, SourceNameAndTargetHash) {
    const struct {
        const char* target;
        const char* name;
    } cases[] = {{"a/b/page.zkc", "page.zkc"},
                 {"page.zkc", "page.zkc"},
                 {"dir/", ""},
                 {"a\\page.zkc", "a\\page.zkc"}};
    for (const auto& c : cases) EXPECT_STREQ(Context(c.target)->SourceName(), c.name);
    EXPECT_STREQ(Context("a/b/page.zkc")->TargetHash().Text(), "c86d54147cf5606b3138a914088e01bf");
}

// A fresh context already holds exactly five functions, in this order. Each has flags 0x11 and one
// parameter named "value", and only zirk_array_max takes that parameter by reference.
TEST_F(CompileContextTest, TheFiveBuiltinsComeFirst) {
    auto context = Context();
    FunctionManager* functions = context->Functions();
    const struct {
        const char* name;
        int32_t by_reference;
    } expected[] = {{"encodeattribute", 0},
                    {"encodeentities", 0},
                    {"zirk_array_max", 1},
                    {"encodejavascriptstring", 0},
                    {"slugify", 0}};
    ASSERT_EQ(functions->Count(), 5);
    for (int i = 0; i < 5; i++) {
        Function* function = functions->At(i);
        EXPECT_STREQ(function->Name().Text(), expected[i].name);
        EXPECT_EQ(function->Flags(), 0x11);
        ASSERT_EQ(function->Parameters().Count(), 1);
        EXPECT_STREQ(function->Parameters().First()->Name().Text(), "value");
        EXPECT_EQ(function->Parameters().First()->ByReference(), expected[i].by_reference);
    }
}

// Paths split at every ':'. An empty component between two colons or before a leading colon is
// kept, but a trailing empty one is dropped, and empty text gives no components. The count field
// must always equal the number of components.
TEST(VariablePath, Components) {
    const struct {
        const char* text;
        std::vector<std::string> components;
    } cases[] = {{"a:b:c", {"a", "b", "c"}},
                 {"a::b", {"a", "", "b"}},
                 {"a:", {"a"}},
                 {":a", {"", "a"}},
                 {"", {}},
                 {"list", {"list"}}};
    for (const auto& c : cases) {
        tcVariablePath path(c.text, static_cast<int32_t>(std::strlen(c.text)), false);
        std::vector<std::string> components;
        for (String* s = path.components.First(); s != nullptr; s = path.components.Next()) {
            // Builds each string from its own length, so empty components compare correctly.
            components.emplace_back(s->Text(), static_cast<size_t>(s->Length()));
        }
        EXPECT_EQ(components, c.components) << c.text;
        EXPECT_EQ(path.count, static_cast<int32_t>(c.components.size()));
    }
}

}  // namespace
