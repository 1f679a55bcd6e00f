/*
 * Adds up the calls along one call-graph edge and takes its file and name from the function at the
 * other end.
 */
#include "tools/ProfileFunctionGraph.h"

#include "tools/ProfileFunction.h"

const String& ProfileFunctionGraph::File() const { return function_->File(); }

const String& ProfileFunctionGraph::Name() const { return function_->Name(); }

void ProfileFunctionGraph::AddCall(uint64_t self, uint64_t elapsed, uint32_t recursions) {
    if (count_ == 0 || self < fastest_) fastest_ = self;
    if (count_ == 0 || self > slowest_) slowest_ = self;
    ++count_;
    recursions_ += recursions;
    self_time_ += self;
    // Unlike ProfileFunction::AddCall, the elapsed time is added for every call, recursive or not.
    total_time_ += elapsed;
}
