// CodeCoverageLine: how often one source line was hit.
#pragma once

#include <cstdint>

struct CodeCoverageLine {
    int32_t line;
    int32_t hits;
};
