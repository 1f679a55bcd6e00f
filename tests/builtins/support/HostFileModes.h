// The hosts a whole-file save must work under (TestHost::SetFileModes): ours, which knows the
// mode bits above 0x80 (a work file, a file its owner's alone); a plain one that ignores them
// and whose mode functions know a read-only flag only; and a plain one whose mode functions
// tell and set permission bits. Save tests run once under each.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/hostbinding/TestHost.h"

using HostFileModes = TestHost::FileModes;

// Sets the test host's file modes for as long as it lives.
class HostFileModesScope {
   public:
    explicit HostFileModesScope(HostFileModes modes) { TestHost::SetFileModes(modes); }
    ~HostFileModesScope() { TestHost::SetFileModes(HostFileModes::kOurs); }
    HostFileModesScope(const HostFileModesScope&) = delete;
    HostFileModesScope& operator=(const HostFileModesScope&) = delete;
};

inline std::string HostFileModesName(const testing::TestParamInfo<HostFileModes>& info) {
    switch (info.param) {
        case HostFileModes::kOurs:
            return "OurHost";
        case HostFileModes::kPlain:
            return "PlainHost";
        default:
            return "PlainHostWithPermissions";
    }
}

// Whether a save over a file, or of a file that must not take the usual mode, is refused under
// `modes`: a plain host that cannot tell permission bits cannot show that no byte would be
// readable by others.
inline bool ModedSavesRefused(HostFileModes modes) { return modes == HostFileModes::kPlain; }

// The text such a refusal leaves after "Unable to create output file: ".
constexpr const char* kNoModeText = "The host cannot give the work file the mode it needs";

#define INSTANTIATE_FOR_EVERY_HOST(fixture)                                               \
    INSTANTIATE_TEST_SUITE_P(Hosts, fixture,                                              \
                             testing::Values(HostFileModes::kOurs, HostFileModes::kPlain, \
                                             HostFileModes::kPlainWithPermissions),       \
                             HostFileModesName)
