#include "values/SegmentManager.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

#include "values/LittleEndian.h"
#include "values/Segment.h"
#include "values/TaggedFile.h"

namespace {

constexpr uint32_t kSegsTag = TaggedFile::Tag("segs");
constexpr int32_t kListHeaderSize = 8;
constexpr int32_t kSegmentHeaderSize = 8;
constexpr uint32_t kMaxEntries = 0x10000000;
constexpr uint32_t kTopBit = 0x80000000u;
// Segment headers read at a time.
constexpr uint32_t kHeadersPerRead = 4096;

}  // namespace

SegmentManager::SegmentManager()
    : segments_(new Segment*[kGrowth]()), capacity_(kGrowth), count_(1), start_(0) {}

SegmentManager::SegmentManager(const SegmentManager& other)
    : segments_(new Segment*[size_t(other.capacity_)]()),
      capacity_(other.capacity_),
      count_(other.count_),
      start_(other.start_),
      empty_on_demand_(other.empty_on_demand_) {
    for (int32_t i = 0; i < count_; ++i) {
        if (other.segments_[i] != nullptr) segments_[i] = new Segment(*other.segments_[i]);
    }
}

SegmentManager::~SegmentManager() {
    DeleteSegments();
    delete[] segments_;
}

void SegmentManager::DeleteSegments() {
    for (int32_t i = 0; i < capacity_; ++i) {
        delete segments_[i];
        segments_[i] = nullptr;
    }
}

void SegmentManager::SetError(const String& error) {
    if (!error.IsNull()) error_.Assign(error.Text(), error.Length());
}

int SegmentManager::Fail(const char* message) {
    error_.Assign(message, -1);
    return 0;
}

void SegmentManager::Grow(int32_t capacity) {
    Segment** grown = new Segment*[size_t(capacity)]();
    for (int32_t i = 0; i < capacity_; ++i) grown[i] = segments_[i];
    delete[] segments_;
    segments_ = grown;
    capacity_ = capacity;
}

Segment* SegmentManager::NewSegment() { return AddSegment(new Segment(count_)); }

Segment* SegmentManager::NewSegment(uint8_t* buffer, int32_t capacity) {
    return AddSegment(new Segment(count_, buffer, capacity, 0));
}

Segment* SegmentManager::AddSegment(Segment* segment) {
    // The slot array grows by kGrowth slots while it is small, then by half, so a program of
    // many functions does not copy it over and over.
    if (count_ == capacity_)
        Grow(capacity_ < 1024 ? capacity_ + kGrowth : capacity_ + capacity_ / 2);
    segments_[count_++] = segment;
    return segment;
}

Segment* SegmentManager::StartSegment() {
    if (segments_[start_] == nullptr) {
        segments_[start_] = empty_on_demand_ ? EmptySegment(start_) : new Segment(start_);
    }
    return segments_[start_];
}

Segment* SegmentManager::GetSegment(int32_t index) const {
    if (index < 0 || index >= capacity_) return nullptr;
    if (segments_[index] == nullptr && empty_on_demand_ && index < count_) {
        segments_[index] = EmptySegment(index);
    }
    return segments_[index];
}

Segment* SegmentManager::EmptySegment(int32_t index) {
    return new Segment(index, new uint8_t[0], 0, 0);
}

int SegmentManager::Write(TaggedFile& file) {
    file.BeginSection(kSegsTag);
    std::vector<uint8_t> header(size_t(kListHeaderSize) + size_t(count_) * kSegmentHeaderSize);
    PutUint32(header.data(), uint32_t(count_));
    PutUint32(header.data() + 4, uint32_t(start_));
    uint32_t offset = 0;
    for (int32_t i = 0; i < count_; ++i) {
        // A slot never filled is written as an empty segment.
        const uint32_t size = segments_[i] != nullptr ? uint32_t(segments_[i]->Size()) : 0;
        uint8_t* at = header.data() + kListHeaderSize + size_t(i) * kSegmentHeaderSize;
        PutUint32(at, offset);
        PutUint32(at + 4, size);
        offset += size;
    }
    bool written = file.WriteExactly(header.data(), int32_t(header.size()));
    for (int32_t i = 0; written && i < count_; ++i) {
        if (segments_[i] != nullptr) {
            written = file.WriteExactly(segments_[i]->Bytes(), segments_[i]->Size());
        }
    }
    if (!written) {
        SetError(file.Error());
        return 0;
    }
    file.EndSection();
    return 1;
}

namespace {

// ReadAt of exactly length bytes; fewer fail with "Unexpected end of file".
bool ReadAtExactly(TaggedFile& file, int32_t offset, void* buffer, int32_t length) {
    const int32_t got = file.ReadAt(kSegsTag, offset, buffer, length);
    if (got == length) return true;
    if (got >= 0) file.SetError(String("Unexpected end of file"));
    return false;
}

}  // namespace

int SegmentManager::Read(TaggedFile& file) {
    int32_t section_size = 0;
    uint8_t list[kListHeaderSize];
    if (!file.SeekSection(kSegsTag, &section_size) ||
        !ReadAtExactly(file, 0, list, kListHeaderSize)) {
        SetError(file.Error());
        return 0;
    }
    // What the file really holds of the section, which its directory may overstate: room is
    // made only for what can be read.
    const int64_t held = file.Remaining();
    file.ResetSection();
    const uint32_t entries = GetUint32(list);
    const uint32_t start = GetUint32(list + 4);
    if ((start & kTopBit) != 0 || int64_t(start) > int64_t(entries) - 1) {
        return Fail("segment_list.start out of range");
    }
    if (entries >= kMaxEntries) return Fail("segment_list.entries out of range");
    const int64_t data_start = kListHeaderSize + int64_t(entries) * kSegmentHeaderSize;
    if (data_start > section_size || data_start > held) {
        // What reading the header array would find; checked before making
        // room for it.
        file.SetError(String("Unexpected end of file"));
        SetError(file.Error());
        return 0;
    }
    // The slots are made at once (a pointer per header, the size of the header), the headers
    // read a block at a time, and an empty segment costs nothing until it is asked for, so a
    // file of many empty segments takes about its own size.
    std::unique_ptr<Segment*[]> read;
    uint32_t made = 0;
    struct Cleanup {
        std::unique_ptr<Segment*[]>& slots;
        const uint32_t& made;
        ~Cleanup() {
            if (slots == nullptr) return;
            for (uint32_t i = 0; i < made; ++i) delete slots[i];
        }
    } cleanup{read, made};
    std::vector<uint8_t> headers;
    // The writer lays the segments end to end; headers that share or skip bytes would let a
    // small file ask for a copy of the same bytes per header.
    int64_t running = 0;
    try {
        read.reset(new Segment*[entries]());
        headers.resize(size_t(std::min(entries, kHeadersPerRead)) * kSegmentHeaderSize);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t in_block = i % kHeadersPerRead;
            if (in_block == 0) {
                const uint32_t count = std::min(entries - i, kHeadersPerRead);
                if (!ReadAtExactly(file, int32_t(kListHeaderSize + int64_t(i) * kSegmentHeaderSize),
                                   headers.data(), int32_t(count * kSegmentHeaderSize))) {
                    SetError(file.Error());
                    return 0;
                }
            }
            const uint8_t* header = headers.data() + size_t(in_block) * kSegmentHeaderSize;
            const uint32_t offset = GetUint32(header);
            const uint32_t size = GetUint32(header + 4);
            if ((size & kTopBit) != 0) return Fail("segment_header.size out of range");
            const int64_t at = data_start + offset;
            if (at > section_size) {
                file.SetError(String("Invalid offset"));
                SetError(file.Error());
                return 0;
            }
            if (at + size > section_size) {
                file.SetError(String("Unexpected end of file"));
                SetError(file.Error());
                return 0;
            }
            if (offset != running) return Fail("segment_header.offset out of range");
            if (size != 0 && at + size > held) {
                file.SetError(String("Unexpected end of file"));
                SetError(file.Error());
                return 0;
            }
            running += size;
            made = i + 1;
            if (size == 0) continue;  // made when first asked for
            std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
            if (!ReadAtExactly(file, int32_t(at), bytes.get(), int32_t(size))) {
                SetError(file.Error());
                return 0;
            }
            read[i] = new Segment(int32_t(i), bytes.get(), int32_t(size), int32_t(size));
            bytes.release();
        }
    } catch (const std::bad_alloc&) {
        return Fail("Allocation failed");
    }
    DeleteSegments();
    delete[] segments_;
    segments_ = read.release();
    capacity_ = int32_t(entries);
    count_ = int32_t(entries);
    start_ = int32_t(start);
    empty_on_demand_ = true;
    return 1;
}
