// ProfileFunction: the statistics of one function of one process: completed
// calls, self time (elapsed time less the time spent in callees), fastest and
// slowest self time of a call, total time of the non-recursive activations,
// and the call-graph edges to its callers and its callees, which it owns. It
// is both its own identity key and its own print-order key.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "tools/ProfileFunctionKey.h"
#include "tools/ProfileFunctionSort.h"
#include "tools/ProfileTrees.h"

class ProfileFunction : public ProfileFunctionKey, public ProfileFunctionSort {
   public:
    // Takes the file and name of |identity|.
    explicit ProfileFunction(const ProfileFunctionKey& identity);
    ~ProfileFunction() override;

    const String& File() const final { return file_; }
    const String& Name() const final { return name_; }
    uint64_t Time() const override { return self_time_; }
    int32_t Calls() const override { return static_cast<int32_t>(calls_); }

    // Counts one completed call (times in microseconds); the elapsed time adds
    // to the total only for a call that was not a recursive activation.
    void AddCall(uint64_t self, uint64_t elapsed, bool recursive);
    // The edge to |caller| (or |callee|), created on first use. A process
    // finds its edges through its ProfileEdgeIndex, which asks these once.
    ProfileFunctionGraph* CallerEdge(ProfileFunction* caller);
    ProfileFunctionGraph* CalleeEdge(ProfileFunction* callee);
    // The name, followed by " (" file ")" when the file is not empty.
    String Label() const;

    ProfileFunctionGraphTree& Callers() { return callers_; }
    ProfileFunctionGraphTree& Callees() { return callees_; }
    uint32_t CallCount() const { return calls_; }
    uint64_t SelfTime() const { return self_time_; }
    uint64_t Fastest() const { return fastest_; }
    uint64_t Slowest() const { return slowest_; }
    uint64_t TotalTime() const { return total_time_; }

   private:
    static ProfileFunctionGraph* Edge(ProfileFunctionGraphTree& edges, ProfileFunction* other);

    String file_;
    String name_;
    uint32_t calls_ = 0;
    uint64_t self_time_ = 0;
    uint64_t fastest_ = 0;
    uint64_t slowest_ = 0;
    uint64_t total_time_ = 0;
    ProfileFunctionGraphTree callers_;
    ProfileFunctionGraphTree callees_;
};
