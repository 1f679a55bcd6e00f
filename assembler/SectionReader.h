// SectionReader: reads exact byte counts from the current section of a compiled file in
// bounded chunks, so that a count read from a file never sizes an allocation before the
// bytes it announces have actually arrived.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "values/TaggedFile.h"

class SectionReader {
   public:
    explicit SectionReader(TaggedFile& file) : file_(file) {}

    // Replaces `out` with the next `count` bytes; false when they are not all there.
    bool Take(int64_t count, std::string& out) {
        out.clear();
        if (count < 0) return false;
        char chunk[kChunk];
        while (static_cast<int64_t>(out.size()) < count) {
            int32_t want = static_cast<int32_t>(
                std::min<int64_t>(kChunk, count - static_cast<int64_t>(out.size())));
            int32_t got = file_.Read(chunk, want);
            if (got <= 0) return false;
            out.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }

   private:
    static constexpr int32_t kChunk = 65536;
    TaggedFile& file_;
};
