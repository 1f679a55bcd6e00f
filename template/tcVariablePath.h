// tcVariablePath: the colon-separated variable path of a fragment's share, a foreach's array and
// an entity, split into its components. The text before each ':' is a component (an empty one
// between two colons or before a leading colon); the rest after the last ':' is the last one
// unless it is empty. The text is not owned; the components are.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/String.h"

class tcVariablePath {
   public:
    tcVariablePath(const char* text, int32_t length, bool global);
    tcVariablePath(const tcVariablePath&) = delete;
    tcVariablePath& operator=(const tcVariablePath&) = delete;

    const char* text;
    int32_t length;
    bool global;  // names a global variable; else a member path below the render's settings
    int32_t count;
    List<String> components{1};
};
