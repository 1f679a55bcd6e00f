// The code segments of one compiled file, numbered from 0, with the number of
// the start segment (the file's top-level code; slot 0 unless read otherwise).
// Write and Read move them to and from the "segs" section:
//
//   u32 entries, u32 start                                      (8 bytes)
//   per segment in order: u32 offset, u32 size                  (8 bytes each)
//   the segments' bytes back to back; offsets count from the first byte
//   after the header array
//
// The manager owns its segments. Failures answer 0 and leave a message in
// Error().
#pragma once

#include <cstdint>

#include "core/String.h"

class Segment;
class TaggedFile;

class SegmentManager {
   public:
    static constexpr int32_t kGrowth = 64;

    // 64 empty slots; count 1, as slot 0 is kept for the start segment.
    SegmentManager();
    // A deep copy of every segment.
    SegmentManager(const SegmentManager& other);
    SegmentManager& operator=(const SegmentManager&) = delete;
    virtual ~SegmentManager();
    virtual String& Error() { return error_; }
    // Copies the text; a string without a block leaves the error as it was.
    virtual void SetError(const String& error);

    // A new empty segment numbered count, stored in its slot; the second form
    // makes it over a zeroed buffer of `capacity` bytes, allocated with new[],
    // that it takes over.
    Segment* NewSegment();
    Segment* NewSegment(uint8_t* buffer, int32_t capacity);
    // The segment at the start index, made on first use.
    Segment* StartSegment();
    // The segment in a slot, or null. After Read every slot below Count() has
    // one: an empty segment read is made when first asked for.
    Segment* GetSegment(int32_t index) const;

    int Write(TaggedFile& file);
    // Loads the "segs" section into a manager that holds no segments yet. Only the layout Write
    // makes is taken: each offset must be the running total of the sizes before it, so the
    // segments never hold more bytes than the section.
    int Read(TaggedFile& file);

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    int32_t Start() const { return start_; }

   private:
    int Fail(const char* message);
    // Stores the segment, numbered count, in the next slot.
    Segment* AddSegment(Segment* segment);
    void Grow(int32_t capacity);
    void DeleteSegments();
    // A segment of no bytes, as Read gives for a size of 0.
    static Segment* EmptySegment(int32_t index);

    Segment** segments_;
    int32_t capacity_;
    int32_t count_;
    int32_t start_;
    // Set by Read: an empty slot below count_ stands for an empty segment.
    bool empty_on_demand_ = false;
    String error_;
};
