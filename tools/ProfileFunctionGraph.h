// ProfileFunctionGraph: one edge of the call graph, kept by the function at
// one end and naming the function at the other. It adds up the calls along
// the edge: their count, self and total times, the fastest and slowest self
// time, and the recursions seen on the edge. Sorted by total time.
#pragma once

#include <cstdint>

#include "tools/ProfileFunctionSort.h"

class ProfileFunction;

class ProfileFunctionGraph : public ProfileFunctionSort {
   public:
    // |function| is the other end; not owned.
    explicit ProfileFunctionGraph(ProfileFunction* function) : function_(function) {}

    uint64_t Time() const override { return total_time_; }
    int32_t Calls() const override { return static_cast<int32_t>(count_); }
    const String& File() const override;
    const String& Name() const override;

    // Counts one call along the edge (times in microseconds).
    void AddCall(uint64_t self, uint64_t elapsed, uint32_t recursions);

    ProfileFunction* Function() const { return function_; }
    int32_t Count() const { return static_cast<int32_t>(count_); }
    int32_t Recursions() const { return static_cast<int32_t>(recursions_); }
    uint64_t SelfTime() const { return self_time_; }
    uint64_t Fastest() const { return fastest_; }
    uint64_t Slowest() const { return slowest_; }
    uint64_t TotalTime() const { return total_time_; }

   private:
    ProfileFunction* function_;
    // The counts wrap round as the report's 32-bit columns do, never
    // overflowing: a long log may count more calls along an edge.
    uint32_t count_ = 0;
    uint32_t recursions_ = 0;
    uint64_t self_time_ = 0;
    uint64_t fastest_ = 0;
    uint64_t slowest_ = 0;
    uint64_t total_time_ = 0;
};
