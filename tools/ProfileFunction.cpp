#include "tools/ProfileFunction.h"

#include "tools/ProfileFunctionGraph.h"

ProfileFunction::ProfileFunction(const ProfileFunctionKey& identity)
    : file_(identity.File().Text(), identity.File().Length()),
      name_(identity.Name().Text(), identity.Name().Length()),
      callers_(1),
      callees_(1) {}

ProfileFunction::~ProfileFunction() = default;

void ProfileFunction::AddCall(uint64_t self, uint64_t elapsed, bool recursive) {
  if (calls_ == 0 || self < fastest_) fastest_ = self;
  if (calls_ == 0 || self > slowest_) slowest_ = self;
  ++calls_;
  self_time_ += self;
  if (!recursive) total_time_ += elapsed;
}

ProfileFunctionGraph* ProfileFunction::Edge(ProfileFunctionGraphTree& edges,
                                            ProfileFunction* other, ProfileFunctionGraph** recent) {
  // Functions are heap blocks of more than 64 bytes: the low bits say little.
  ProfileFunctionGraph** last = &recent[(reinterpret_cast<uintptr_t>(other) >> 6) % kRecentEdges];
  if (*last != nullptr && (*last)->Function() == other) return *last;
  ProfileFunctionGraph* edge = edges.Find(other);
  if (edge == nullptr) {
    edge = new ProfileFunctionGraph(other);
    edges.Insert(edge);
  }
  *last = edge;
  return edge;
}

ProfileFunctionGraph* ProfileFunction::CallerEdge(ProfileFunction* caller) {
  return Edge(callers_, caller, recent_callers_);
}

ProfileFunctionGraph* ProfileFunction::CalleeEdge(ProfileFunction* callee) {
  return Edge(callees_, callee, recent_callees_);
}

String ProfileFunction::Label() const {
  String label(name_.Text(), name_.Length());
  if (file_.Length() > 0) {
    label += " (";
    label += file_;
    label += ")";
  }
  return label;
}
