// Internal to the platform layer: file, mapping and process handles are file descriptors, stored
// as descriptor + 1 so that no handle equals nullptr or INVALID_HANDLE_VALUE.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"

namespace platform_internal {

inline HANDLE HandleFromDescriptor(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}

// -1 for nullptr, INVALID_HANDLE_VALUE and anything else that cannot be a descriptor.
inline int DescriptorFromHandle(HANDLE handle) {
    std::intptr_t value = reinterpret_cast<std::intptr_t>(handle);
    if (value <= 0 || value > INT32_MAX) return -1;
    return static_cast<int>(value - 1);
}

}  // namespace platform_internal
