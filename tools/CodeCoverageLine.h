// CodeCoverageLine: how often one source line was hit.
#pragma once

#include <cstdint>

struct CodeCoverageLine {
    int32_t line;
    int64_t hits;  // a long log may hit a line more than 2^31 times
};
