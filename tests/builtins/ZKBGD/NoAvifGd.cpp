// A stand-in for a libgd built without AVIF: its AVIF writer writes nothing, and every other
// function is libgd's, found through this library's dependency on it.
#include <gd.h>

extern "C" __attribute__((visibility("default"))) void gdImageAvifCtx(gdImagePtr, gdIOCtx*, int,
                                                                      int) {}
