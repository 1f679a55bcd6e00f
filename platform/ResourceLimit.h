// Internal to the platform layer: the soft limits the process runs under (getrlimit).
#pragma once

#include <sys/resource.h>

namespace platform_internal {

// True with the soft limit on `resource` in *value; false where there is none (RLIM_INFINITY)
// or it cannot be read.
inline bool SoftLimit(int resource, rlim_t* value) {
    struct rlimit limit;
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    *value = limit.rlim_cur;
    return true;
}

}  // namespace platform_internal
