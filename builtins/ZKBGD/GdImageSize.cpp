#include "builtins/ZKBGD/GdImageSize.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// The piece of a file read at a time in the search for its size.
constexpr int kScanPiece = 4096;

uint32_t Big32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}
uint32_t Little16(const unsigned char* p) { return static_cast<uint32_t>(p[1] << 8 | p[0]); }
uint32_t Little24(const unsigned char* p) {
    return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

GdDeclared Size(uint64_t width, uint64_t height) { return {width * height, height}; }
GdDeclared Larger(const GdDeclared& a, const GdDeclared& b) {
    return {std::max(a.pixels, b.pixels), std::max(a.rows, b.rows)};
}

// Nothing to read is read at once (an empty box has no buffer to read into).
bool Read(const GdPeek& peek, int64_t offset, unsigned char* buffer, int n) {
    return n <= 0 || peek(offset, buffer, n) == n;
}

// PNG: the signature, then the IHDR chunk with width and height.
GdDeclared PngPixels(const GdPeek& peek) {
    unsigned char header[24];
    if (!Read(peek, 0, header, 24) || std::memcmp(header + 12, "IHDR", 4) != 0) return {};
    return Size(Big32(header + 16), Big32(header + 20));
}

// GIF: the logical screen, which holds every frame libgd accepts.
GdDeclared GifPixels(const GdPeek& peek) {
    unsigned char header[10];
    if (!Read(peek, 0, header, 10) || std::memcmp(header, "GIF", 3) != 0) return {};
    return Size(Little16(header + 6), Little16(header + 8));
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

GdDeclared WbmpPixels(const GdPeek& peek) {
    WbmpHeader header;
    return ReadWbmpHeader(peek, &header) ? Size(header.width, header.height) : GdDeclared{};
}

// Reads bytes one at a time through a block, for scans that may walk a whole file.
class ByteReader {
   public:
    ByteReader(const GdPeek& peek, int64_t offset) : peek_(peek), offset_(offset) {}
    // The next byte, or -1 at the end of the data.
    int Next() {
        if (offset_ >= start_ + length_) {
            start_ = offset_;
            length_ = std::max(peek_(offset_, block_, kScanPiece), 0);
            if (length_ == 0) return -1;
        }
        return block_[offset_++ - start_];
    }
    // A big-endian 16-bit value, or -1 at the end of the data.
    int64_t Next16() {
        int high = Next(), low = Next();
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }
    void Skip(int64_t n) { offset_ += n; }

   private:
    const GdPeek& peek_;
    int64_t offset_;
    int64_t start_ = 0;
    int length_ = 0;
    unsigned char block_[kScanPiece];
};

// JPEG, read as libjpeg reads it up to the first frame header: after the start of image,
// anything up to an FF is skipped, then fill FFs, and an FF 00 pair is data; restart markers
// stand alone; the segments libjpeg accepts before a frame header are skipped by their length,
// and any other marker is one libjpeg refuses. SOF0 to SOF15 (but DHT, JPG and DAC) name the
// size, even those libjpeg cannot decode.
GdDeclared JpegPixels(const GdPeek& peek) {
    ByteReader in(peek, 0);
    if (in.Next() != 0xFF || in.Next() != 0xD8) return {};
    for (;;) {
        int c = in.Next();
        for (;;) {
            while (c >= 0 && c != 0xFF) c = in.Next();
            do {
                c = in.Next();
            } while (c == 0xFF);
            if (c != 0) break;
            c = in.Next();
        }
        if (c < 0) return {};
        if (c == 0x01 || (c >= 0xD0 && c <= 0xD7)) continue;
        if (c >= 0xC0 && c <= 0xCF && c != 0xC4 && c != 0xC8 && c != 0xCC) {
            int64_t length = in.Next16();
            int precision = in.Next();
            int64_t height = in.Next16(), width = in.Next16();
            if (length < 0 || precision < 0 || height < 0 || width < 0) return {};
            return Size(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
        }
        bool skipped = (c >= 0xE0 && c <= 0xEF) || c == 0xFE || c == 0xDB || c == 0xC4 ||
                       c == 0xCC || c == 0xDD;
        if (!skipped) return {};
        int64_t length = in.Next16();
        if (length < 0) return {};
        if (length > 2) in.Skip(length - 2);
    }
}

// A lossless bitstream: the signature 0x2F, then width - 1 and height - 1 in 14 bits each.
GdDeclared Vp8lPixels(const unsigned char* p) {
    if (p[0] != 0x2F) return {};
    uint32_t bits = p[1] | p[2] << 8 | p[3] << 16 | static_cast<uint32_t>(p[4]) << 24;
    return Size((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
}

// A lossy bitstream: a 3-byte frame tag, the start code 9D 01 2A, then width and height in 14
// bits each.
GdDeclared Vp8Pixels(const unsigned char* p) {
    if (p[3] != 0x9D || p[4] != 0x01 || p[5] != 0x2A) return {};
    return Size(Little16(p + 6) & 0x3FFF, Little16(p + 8) & 0x3FFF);
}

// WebP: RIFF, "WEBP", then a lossy ("VP8 "), lossless ("VP8L") or extended ("VP8X") chunk; or,
// as libwebp also takes, a lossy or lossless bitstream without the container or without a chunk
// around it. Data shorter than the header read is taken with zeros after it: a bare lossless
// bitstream declares its size in 5 bytes, 17 with the container's header.
GdDeclared WebpPixels(const GdPeek& peek) {
    unsigned char h[30] = {};
    int n = peek(0, h, 30);
    if (n >= 5 && std::memcmp(h, "RIFF", 4) != 0) return Larger(Vp8lPixels(h), Vp8Pixels(h));
    if (n < 17 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WEBP", 4) != 0) return {};
    if (std::memcmp(h + 12, "VP8X", 4) == 0) {
        return Size(Little24(h + 24) + 1, Little24(h + 27) + 1);
    }
    if (std::memcmp(h + 12, "VP8L", 4) == 0) return Vp8lPixels(h + 20);
    if (std::memcmp(h + 12, "VP8 ", 4) == 0) return Vp8Pixels(h + 20);
    // libwebp reads any other data after the container's header as a bare bitstream.
    return Larger(Vp8lPixels(h + 12), Vp8Pixels(h + 12));
}

// AVIF: the largest of the image spatial extent boxes ("ispe": version and flags, then width
// and height), wherever they lie.
GdDeclared AvifPixels(const GdPeek& peek) {
    constexpr int kBox = 16;  // "ispe", 4 bytes of version and flags, 8 of size
    constexpr int kTail = kBox - 1;
    unsigned char piece[kScanPiece + kTail];
    GdDeclared largest;
    int kept = 0;
    for (int64_t offset = 0;; offset += kScanPiece) {
        int n = peek(offset, piece + kept, kScanPiece);
        if (n <= 0) break;
        int length = kept + n;
        for (int i = 0; i + kBox <= length; i++) {
            if (std::memcmp(piece + i, "ispe", 4) == 0) {
                largest = Larger(largest, Size(Big32(piece + i + 8), Big32(piece + i + 12)));
            }
        }
        kept = std::min(length, kTail);
        std::memmove(piece, piece + length - kept, static_cast<size_t>(kept));
        if (n < kScanPiece) break;
    }
    return largest;
}

// A big-endian number of 0, 2, 4 or 8 bytes read through the piece; false past its end.
bool ReadNumber(const std::vector<unsigned char>& piece, size_t* at, int bytes, uint64_t* value) {
    if (bytes != 0 && bytes != 2 && bytes != 4 && bytes != 8) return false;
    if (piece.size() - *at < static_cast<size_t>(bytes)) return false;
    *value = 0;
    for (int i = 0; i < bytes; i++) *value = *value << 8 | piece[(*at)++];
    return true;
}

// The item location box ("iloc", after its version and flags): whether an item's extents,
// added up, or one of them in the file, reach past `length`.
bool IlocReadsPastEnd(const std::vector<unsigned char>& box, uint64_t length) {
    size_t at = 0;
    uint64_t version = 0, sizes = 0, count = 0;
    if (!ReadNumber(box, &at, 4, &version) || !ReadNumber(box, &at, 2, &sizes)) return false;
    version >>= 24;
    int offset_size = static_cast<int>(sizes >> 12 & 15),
        length_size = static_cast<int>(sizes >> 8 & 15);
    int base_size = static_cast<int>(sizes >> 4 & 15);
    int index_size = version == 1 || version == 2 ? static_cast<int>(sizes & 15) : 0;
    int id_size = version < 2 ? 2 : 4;
    if (!ReadNumber(box, &at, id_size, &count)) return false;
    for (uint64_t item = 0; item < count; item++) {
        uint64_t id = 0, method = 0, reference = 0, base = 0, extents = 0, total = 0;
        if (!ReadNumber(box, &at, id_size, &id)) return false;
        if ((version == 1 || version == 2) && !ReadNumber(box, &at, 2, &method)) return false;
        if (!ReadNumber(box, &at, 2, &reference) || !ReadNumber(box, &at, base_size, &base) ||
            !ReadNumber(box, &at, 2, &extents)) {
            return false;
        }
        for (uint64_t e = 0; e < extents; e++) {
            uint64_t index = 0, offset = 0, size = 0;
            if (!ReadNumber(box, &at, index_size, &index) ||
                !ReadNumber(box, &at, offset_size, &offset) ||
                !ReadNumber(box, &at, length_size, &size)) {
                return false;
            }
            total += std::min(size, length + 1);
            if (total > length) return true;
            // In the file itself (construction method 0) each extent lies within the data.
            if ((method & 15) == 0 &&
                (base > length || offset > length - base || size > length - base - offset)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool GdWbmpTooShort(const GdPeek& peek) {
    WbmpHeader header;
    if (!ReadWbmpHeader(peek, &header) || header.width == 0 || header.height == 0) return false;
    uint64_t bytes = (header.width + 7) / 8 * header.height;
    unsigned char last;
    return peek(header.data + static_cast<int64_t>(bytes) - 1, &last, 1) != 1;
}

GdDeclared GdDeclaredSize(GdFormat format, const GdPeek& peek) {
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
    return {};
}

bool GdAvifReadsPastEnd(const GdPeek& peek, int64_t length) {
    if (length <= 0) return false;
    const auto end = static_cast<uint64_t>(length);
    // Top-level boxes: a size of 1 is followed by a 64-bit size, 0 runs to the end.
    uint64_t at = 0;
    while (at + 8 <= end) {
        unsigned char header[16];
        if (!Read(peek, static_cast<int64_t>(at), header, 8)) return false;
        uint64_t size = Big32(header);
        int header_size = 8;
        if (size == 1) {
            if (at + 16 > end || !Read(peek, static_cast<int64_t>(at + 8), header + 8, 8))
                return true;
            size = uint64_t{Big32(header + 8)} << 32 | Big32(header + 12);
            header_size = 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < static_cast<uint64_t>(header_size)) return false;  // libavif refuses it
        if (size > end - at) return true;
        if (std::memcmp(header + 4, "meta", 4) == 0 && size <= static_cast<uint64_t>(INT32_MAX)) {
            // The meta box (version and flags, then boxes) holds the item locations.
            std::vector<unsigned char> meta(static_cast<size_t>(size) - header_size);
            if (!Read(peek, static_cast<int64_t>(at) + header_size, meta.data(),
                      static_cast<int>(meta.size()))) {
                return false;
            }
            size_t inner = 4;
            while (inner + 8 <= meta.size()) {
                uint64_t box = uint64_t{meta[inner]} << 24 | meta[inner + 1] << 16 |
                               meta[inner + 2] << 8 | meta[inner + 3];
                if (box < 8 || box > meta.size() - inner) break;
                if (std::memcmp(meta.data() + inner + 4, "iloc", 4) == 0) {
                    std::vector<unsigned char> iloc(
                        meta.begin() + static_cast<std::ptrdiff_t>(inner + 8),
                        meta.begin() + static_cast<std::ptrdiff_t>(inner + box));
                    if (IlocReadsPastEnd(iloc, end)) return true;
                }
                inner += box;
            }
        }
        at += size;
    }
    return false;
}

bool GdPngReadsPastEnd(const GdPeek& peek, int64_t length) {
    if (length <= 0) return false;
    const auto end = static_cast<uint64_t>(length);
    // After the 8-byte signature: chunks of a 4-byte length, a 4-byte type, the data and a
    // 4-byte check, up to the IEND chunk.
    uint64_t at = 8;
    while (at + 8 <= end) {
        unsigned char header[8];
        if (!Read(peek, static_cast<int64_t>(at), header, 8)) return false;
        const uint64_t size = Big32(header);
        if (size > 0x7FFFFFFFu) return false;  // libpng refuses it before reading on
        if (size + 12 > end - at) return true;
        if (std::memcmp(header + 4, "IEND", 4) == 0) return false;
        at += size + 12;
    }
    return false;
}
