/*
 * Keeps one function's call statistics and owns its caller and callee edges; each edge is made the
 * first time the function at the other end is asked for.
 */
#include "tools/ProfileFunction.h"

#include <memory>

#include "tools/ProfileFunctionGraph.h"

ProfileFunction::ProfileFunction(const ProfileFunctionKey& identity)
    : file_(identity.File().Text(), identity.File().Length()),
      name_(identity.Name().Text(), identity.Name().Length()),
      callers_(1),
      callees_(1) {}

ProfileFunction::~ProfileFunction() = default;

void ProfileFunction::AddCall(uint64_t self, uint64_t elapsed, bool recursive) {
    // The first call sets both fastest and slowest, whatever the zero values they start with.
    if (calls_ == 0 || self < fastest_) fastest_ = self;
    if (calls_ == 0 || self > slowest_) slowest_ = self;
    ++calls_;
    self_time_ += self;
    // Only non-recursive activations add their elapsed time, so time nested inside an outer
    // activation of the same function counts once.
    if (!recursive) total_time_ += elapsed;
}

ProfileFunctionGraph* ProfileFunction::Edge(ProfileFunctionGraphTree& edges,
                                            ProfileFunction* other) {
    ProfileFunctionGraph* edge = edges.Find(other);
    if (edge == nullptr) {
        // The unique_ptr deletes the new edge if Insert fails; once Insert has succeeded, the tree
        // holds the edge and the pointer is released.
        std::unique_ptr<ProfileFunctionGraph> made(new ProfileFunctionGraph(other));
        edges.Insert(made.get());
        edge = made.release();
    }
    return edge;
}

ProfileFunctionGraph* ProfileFunction::CallerEdge(ProfileFunction* caller) {
    return Edge(callers_, caller);
}

ProfileFunctionGraph* ProfileFunction::CalleeEdge(ProfileFunction* callee) {
    return Edge(callees_, callee);
}

String ProfileFunction::Label() const {
    // For example, name f with file main gives "f (main)", while a builtin's empty file gives just
    // "f".
    String label(name_.Text(), name_.Length());
    if (file_.Length() > 0) {
        label += " (";
        label += file_;
        label += ")";
    }
    return label;
}
