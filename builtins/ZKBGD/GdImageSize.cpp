#include "builtins/ZKBGD/GdImageSize.h"

#include <algorithm>
#include <cstring>

namespace {

// JPEG segments read before giving up the search for the frame header.
constexpr int kJpegSegmentLimit = 4096;
// The piece of an AVIF file read at a time in the search for its size boxes.
constexpr int kScanPiece = 4096;

uint32_t Big16(const unsigned char* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t Big32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint32_t Little16(const unsigned char* p) { return static_cast<uint32_t>(p[1] << 8 | p[0]); }
uint32_t Little24(const unsigned char* p) {
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

bool Read(const GdPeek& peek, int64_t offset, unsigned char* buffer, int n) {
    return peek(offset, buffer, n) == n;
}

// PNG: the signature, then the IHDR chunk with width and height.
uint64_t PngPixels(const GdPeek& peek) {
    unsigned char header[24];
    if (!Read(peek, 0, header, 24) || std::memcmp(header + 12, "IHDR", 4) != 0) return 0;
    return uint64_t{Big32(header + 16)} * Big32(header + 20);
}

// GIF: the logical screen, which holds every frame libgd accepts.
uint64_t GifPixels(const GdPeek& peek) {
    unsigned char header[10];
    if (!Read(peek, 0, header, 10) || std::memcmp(header, "GIF", 3) != 0) return 0;
    return uint64_t{Little16(header + 6)} * Little16(header + 8);
}

// WBMP: type, header bytes while their top bit is set, then width and height, each a
// multi-byte integer of seven bits a byte.
struct WbmpHeader {
    uint64_t width = 0, height = 0;
    int64_t data = 0;  // where the pixels begin
};

bool ReadWbmpHeader(const GdPeek& peek, WbmpHeader* header) {
    int64_t offset = 0;
    auto next = [&](int* byte) {
        unsigned char b;
        if (!Read(peek, offset++, &b, 1)) return false;
        *byte = b;
        return true;
    };
    auto number = [&](uint64_t* value) {
        int byte = 0;
        *value = 0;
        do {
            if (!next(&byte)) return false;
            *value = std::min<uint64_t>(*value << 7 | (byte & 0x7F), UINT32_MAX);
        } while (byte & 0x80);
        return true;
    };
    uint64_t type = 0;
    int byte = 0;
    if (!number(&type)) return false;
    do {
        if (!next(&byte)) return false;
    } while (byte & 0x80);
    if (!number(&header->width) || !number(&header->height)) return false;
    header->data = offset;
    return true;
}

uint64_t WbmpPixels(const GdPeek& peek) {
    WbmpHeader header;
    return ReadWbmpHeader(peek, &header) ? header.width * header.height : 0;
}

// JPEG: the segments up to the first frame header (SOF0 to SOF15 but DHT, JPG and DAC).
uint64_t JpegPixels(const GdPeek& peek) {
    unsigned char b[9];
    if (!Read(peek, 0, b, 2) || b[0] != 0xFF || b[1] != 0xD8) return 0;
    int64_t offset = 2;
    for (int segment = 0; segment < kJpegSegmentLimit; segment++) {
        if (!Read(peek, offset, b, 2) || b[0] != 0xFF) return 0;
        int marker = b[1];
        if (marker == 0xFF) {
            offset++;  // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            offset += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return 0;
        if (!Read(peek, offset + 2, b, 7)) return 0;
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            return uint64_t{Big16(b + 3)} * Big16(b + 5);
        }
        offset += 2 + Big16(b);
    }
    return 0;
}

// WebP: RIFF, "WEBP", then a lossy ("VP8 "), lossless ("VP8L") or extended ("VP8X") chunk.
uint64_t WebpPixels(const GdPeek& peek) {
    unsigned char h[30];
    if (!Read(peek, 0, h, 30) || std::memcmp(h, "RIFF", 4) != 0 ||
        std::memcmp(h + 8, "WEBP", 4) != 0) {
        return 0;
    }
    if (std::memcmp(h + 12, "VP8X", 4) == 0) {
        return uint64_t{Little24(h + 24) + 1} * (Little24(h + 27) + 1);
    }
    if (std::memcmp(h + 12, "VP8L", 4) == 0) {
        uint32_t bits = h[21] | h[22] << 8 | h[23] << 16 | static_cast<uint32_t>(h[24]) << 24;
        return uint64_t{(bits & 0x3FFF) + 1} * (((bits >> 14) & 0x3FFF) + 1);
    }
    if (std::memcmp(h + 12, "VP8 ", 4) == 0) {
        return uint64_t{Little16(h + 26) & 0x3FFF} * (Little16(h + 28) & 0x3FFF);
    }
    return 0;
}

// AVIF: the largest of the image spatial extent boxes ("ispe": version and flags, then width
// and height), wherever they lie.
uint64_t AvifPixels(const GdPeek& peek) {
    constexpr int kBox = 16;  // "ispe", 4 bytes of version and flags, 8 of size
    constexpr int kTail = kBox - 1;
    unsigned char piece[kScanPiece + kTail];
    uint64_t largest = 0;
    int kept = 0;
    for (int64_t offset = 0;; offset += kScanPiece) {
        int n = peek(offset, piece + kept, kScanPiece);
        if (n <= 0) break;
        int length = kept + n;
        for (int i = 0; i + kBox <= length; i++) {
            if (std::memcmp(piece + i, "ispe", 4) == 0) {
                largest = std::max(largest, uint64_t{Big32(piece + i + 8)} * Big32(piece + i + 12));
            }
        }
        kept = std::min(length, kTail);
        std::memmove(piece, piece + length - kept, static_cast<size_t>(kept));
        if (n < kScanPiece) break;
    }
    return largest;
}

}  // namespace

bool GdWbmpTooShort(const GdPeek& peek) {
    WbmpHeader header;
    if (!ReadWbmpHeader(peek, &header) || header.width == 0 || header.height == 0) return false;
    uint64_t bytes = (header.width + 7) / 8 * header.height;
    unsigned char last;
    return peek(header.data + static_cast<int64_t>(bytes) - 1, &last, 1) != 1;
}

uint64_t GdDeclaredPixels(GdFormat format, const GdPeek& peek) {
    switch (format) {
        case GdFormat::kPng:
            return PngPixels(peek);
        case GdFormat::kGif:
            return GifPixels(peek);
        case GdFormat::kWbmp:
            return WbmpPixels(peek);
        case GdFormat::kJpeg:
            return JpegPixels(peek);
        case GdFormat::kWebp:
            return WebpPixels(peek);
        case GdFormat::kAvif:
            return AvifPixels(peek);
        case GdFormat::kOther:
            break;
    }
    return 0;
}
