// GuardBuiltin: no C++ exception leaves a guarded builtin; the failure handler gets the reason.
#include <gtest/gtest.h>

#include <string>

#include "builtins/BuiltinGuard.h"

namespace {

TEST(BuiltinGuard, ExceptionsBecomeFailures) {
    const struct {
        void (*body)();
        const char* reason;  // null: the body returns normally
    } cases[] = {
        {[] {}, nullptr},
        {[] { throw std::bad_alloc(); }, "Out of memory"},
        {[] { throw std::length_error("long"); }, "Result too long for a value"},
        {[] { throw 42; }, "Internal error"},
    };
    for (const auto& c : cases) {
        std::string reported = "none";
        GuardBuiltin(c.body, [&](const char* reason) { reported = reason; });
        EXPECT_EQ(reported, c.reason ? c.reason : "none");
    }
    // A handler that throws in turn is stopped too.
    EXPECT_NO_THROW(
        GuardBuiltin([] { throw std::bad_alloc(); }, [](const char*) { throw std::bad_alloc(); }));
}

}  // namespace
