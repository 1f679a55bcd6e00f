// The size an encoded image declares in its header, read before libgd sees the data: libgd
// and the codecs under it allocate the whole image from the header alone, so a few bytes can
// ask for gigabytes. Images of more than kGdPixelLimit pixels or kGdRowLimit rows are refused.
#pragma once

#include <cstdint>
#include <functional>

// 2^26 pixels (8192 x 8192): a truecolor image of this many takes 256 MiB in libgd.
constexpr uint64_t kGdPixelLimit = uint64_t{1} << 26;
// 2^20 rows: libgd allocates each row on its own, with a pointer to it, some 40 bytes a row
// however narrow; 2^26 rows of one pixel would take 2.5 GiB and as many allocations.
constexpr uint64_t kGdRowLimit = uint64_t{1} << 20;

enum class GdFormat { kPng, kGif, kWbmp, kJpeg, kWebp, kAvif, kOther };

// Reads up to n bytes of the encoded image from `offset` into the buffer; the count read,
// fewer (or 0) at the end of the data.
using GdPeek = std::function<int(int64_t offset, unsigned char* buffer, int n)>;

// What a header declares: pixels (width x height) and rows, the largest of each where it
// names several images; 0 when it names none this reader knows (libgd then finds the data bad
// on its own).
struct GdDeclared {
    uint64_t pixels = 0;
    uint64_t rows = 0;
};
GdDeclared GdDeclaredSize(GdFormat format, const GdPeek& peek);

// A WBMP file holds its pixels uncompressed, a bit each and rows in whole bytes: one too short
// for the pixels its header declares is one libgd would refuse after allocating them all.
bool GdWbmpTooShort(const GdPeek& peek);

// libgd hands libavif a reader that allocates each read whole before it reads: a top-level box
// or an item's extents that reach past the end of the data (of `length` bytes) would have
// libgd allocate what they declare, gigabytes from a few hundred bytes. True for such data.
bool GdAvifReadsPastEnd(const GdPeek& peek, int64_t length);

// libpng allocates (and clears) a chunk's declared length before it finds the data shorter: a
// chunk that reaches past the end of the data (of `length` bytes) would take gigabytes from a
// few hundred bytes. True for such data; libpng refuses it in any case.
bool GdPngReadsPastEnd(const GdPeek& peek, int64_t length);
