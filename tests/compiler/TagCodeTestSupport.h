// Test support for the code of the tags: a table of small sources, one per
// tag and per error path worth having, each compiled with the builtin array
// functions of the fixture library and compared with the exact assembly text
// and diagnostics.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodeText.h"
#include "compiler/ExternalCallManager.h"
#include "core/win32/Win32ExternalLibraryManager.h"

struct TagCase {
    const char* name;
    const char* source;
    std::vector<std::string> options;
    const char* code;
    const char* errors;
};

class TagCode : public testing::Test {
   protected:
    void SetUp() override {
        ASSERT_EQ(calls_.LoadLibrary(ZIRK_FIXTURE_DIR "/ArrayBuiltins.so"), 1) << calls_.Error();
    }

    template <size_t N>
    void Check(const TagCase (&cases)[N]) {
        for (const TagCase& c : cases) {
            CodeRun run = CompileCode(c.source, c.options, &calls_);
            EXPECT_EQ(run.code, c.code) << c.name;
            EXPECT_EQ(run.errors, c.errors) << c.name;
            // Only a compilation without errors ends its output.
            EXPECT_EQ(run.ended, run.result == 0) << c.name;
        }
    }

    Win32ExternalLibraryManager libraries_;
    ExternalCallManager calls_{&libraries_};
};
