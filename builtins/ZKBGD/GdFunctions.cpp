/*
 * Maps each libgd function's plain name to its 32-bit stdcall decorated name, with both built at
 * compile time from the shared function list.
 */
#include "builtins/ZKBGD/GdFunctions.h"

#include <cstring>

namespace {

struct Fallback {
    const char* name;
    const char* decorated;
};

// A row such as (gdImageCreate, 8) becomes {"gdImageCreate", "_gdImageCreate@8"} through literal
// concatenation.
#define ZK_GD_FALLBACK(name, bytes) {#name, "_" #name "@" #bytes},
const Fallback kFallbacks[] = {ZK_GD_FUNCTIONS(ZK_GD_FALLBACK)};
#undef ZK_GD_FALLBACK

static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == kGdFallbackCount);

}  // namespace

const char* GdDecoratedName(const char* name) {
    for (const Fallback& fallback : kFallbacks) {
        if (std::strcmp(fallback.name, name) == 0) return fallback.decorated;
    }
    return nullptr;
}
