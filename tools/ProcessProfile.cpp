/*
 * Replays one process's call and return records on a linked stack of frames to build its profile.
 * Each record is first resolved to a single ProfileFunction object per identity, through the
 * innermost frame, the application's function cache or the process's function tree.
 * HandleCallOrReturn then pushes a frame for a call, or pops one for a return that matches the
 * innermost frame. Popping measures the call, charges it to the function and to both edges between
 * caller and callee, and passes its time up to the caller. Popped frames wait on a spare list for
 * reuse until destruction.
 */
#include "tools/ProcessProfile.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "tools/CallFrame.h"
#include "tools/LogRecord.h"
#include "tools/ProfileApplication.h"
#include "tools/ProfileFunction.h"
#include "tools/ProfileFunctionGraph.h"
#include "tools/ProfileFunctionLookup.h"
#include "tools/ShortBytes.h"

namespace {

// Kept signed and 64-bit so that elapsed time can go below zero before it is clamped.
constexpr int64_t kMicrosecondsPerSecond = 1000000;

bool IsCall(int32_t kind) {
    return kind == LogRecord::kFunctionCall || kind == LogRecord::kExternalFunctionCall;
}

bool IsReturn(int32_t kind) {
    return kind == LogRecord::kFunctionReturn || kind == LogRecord::kExternalFunctionReturn;
}

// "Line N" for a line number of the log, which may pass 2^31.
String LineLabel(int64_t line_number) {
    char text[32];
    std::snprintf(text, sizeof text, "Line %" PRId64, line_number);
    return String(text);
}

// Lengths are compared first, so the byte comparison only reads a length both texts have.
bool SameBytes(const String& a, const String& b) {
    return a.Length() == b.Length() && SameShortBytes(a.Text(), b.Text(), a.Length());
}

}  // namespace

ProcessProfile::ProcessProfile(ProfileApplication* application, double process_id,
                               const String& process_id_text)
    : application_(application),
      process_id_(process_id),
      process_id_text_(process_id_text.Text(), process_id_text.Length()),
      functions_(1) {}

// Open frames go first, then the spare list; both are chained through caller, so each frame is
// deleted exactly once.
ProcessProfile::~ProcessProfile() {
    ClearCallStack();
    while (spare_frames_ != nullptr) {
        CallFrame* frame = spare_frames_;
        spare_frames_ = frame->caller;
        delete frame;
    }
}

void ProcessProfile::ClearCallStack() {
    while (call_stack_ != nullptr) {
        CallFrame* frame = call_stack_;
        call_stack_ = frame->caller;
        delete frame;
    }
}

ProfileFunction* ProcessProfile::FindFunction(const LogRecord* record) {
    ProfileFunctionLookup lookup(record);
    // A return mostly names the open call's function as it was first spelt.
    if (IsReturn(record->kind) && call_stack_ != nullptr &&
        SameBytes(call_stack_->function->Name(), lookup.Name()) &&
        SameBytes(call_stack_->function->File(), lookup.File())) {
        return call_stack_->function;
    }
    // Calls, and returns that spell the function differently from its call, take the full lookup.
    return FindFunction(lookup);
}

ProfileFunction* ProcessProfile::FindFunction(const ProfileFunctionKey& key) {
    const String& file = key.File();
    const String& name = key.Name();
    // A record naming a function exactly as a recent one did (bytes and case)
    // is that function; the tree is asked only for other spellings.
    ProfileFunctionCache& cache = application_->FunctionCache();
    ProfileFunction* function = cache.Find(this, file, name);
    if (function != nullptr) return function;
    function = functions_.Find(&key);
    if (function == nullptr) {
        // Until the tree holds it, the unique_ptr deletes the new function if Insert throws; after
        // release the tree owns it.
        std::unique_ptr<ProfileFunction> made(new ProfileFunction(key));
        functions_.Insert(made.get());
        function = made.release();
    }
    // Remembering this spelling lets the next record with the same exact bytes skip the tree.
    cache.Remember(this, file, name, function);
    return function;
}

bool ProcessProfile::HandleRecord(const LogRecord* record) {
    // No byte keys are passed, so a frame pushed here is never matched by OpenFunctionNamed.
    return HandleCallOrReturn(FindFunction(record), record->kind, record->seconds,
                              record->microseconds, record->line_number);
}

ProfileFunction* ProcessProfile::OpenFunctionNamed(const ShortBytesKey& file_bytes,
                                                   const ShortBytesKey& name_bytes) const {
    const CallFrame* frame = call_stack_;
    // Keys that are not exact cannot prove the bytes equal, so they give null and the caller falls
    // back to a full lookup; a frame pushed without keys does the same.
    if (frame == nullptr || !frame->bytes_known || !file_bytes.Exact() || !name_bytes.Exact() ||
        !(frame->file_bytes == file_bytes) || !(frame->name_bytes == name_bytes)) {
        return nullptr;
    }
    return frame->function;
}

bool ProcessProfile::HandleCallOrReturn(ProfileFunction* function, int32_t kind, int32_t seconds,
                                        int32_t microseconds, int64_t line_number,
                                        const ShortBytesKey* file_bytes,
                                        const ShortBytesKey* name_bytes) {
    // Kinds that are neither a call nor a return change nothing and still count as handled.
    if (IsCall(kind)) {
        PushFrame(function, seconds, microseconds, file_bytes, name_bytes);
    } else if (IsReturn(kind)) {
        if (call_stack_ == nullptr) {
            application_->ReportError(LineLabel(line_number) + ": Unexpected return from '" +
                                      function->Name() + "'");
            return false;
        }
        // Each function exists once, so the same object is the same identity.
        if (call_stack_->function != function) {
            application_->ReportError(LineLabel(line_number) +
                                      ": Call stack mismatch.  Return from '" + function->Name() +
                                      "' when expecting '" + call_stack_->function->Name() + "'");
            return false;
        }
        PopFrame(seconds, microseconds);
    }
    return true;
}

void ProcessProfile::PushFrame(ProfileFunction* function, int32_t seconds, int32_t microseconds,
                               const ShortBytesKey* file_bytes, const ShortBytesKey* name_bytes) {
    // Frames come and go with every call: a returned one serves the next.
    CallFrame* frame = spare_frames_;
    // Reuse the most recently returned frame, or allocate one when the spare list is empty.
    if (frame != nullptr) {
        spare_frames_ = frame->caller;
    } else {
        frame = new CallFrame;
    }
    // Keys are kept only when both are given; otherwise the frame stores empty keys and
    // bytes_known stays false.
    const bool bytes_known = file_bytes != nullptr && name_bytes != nullptr;
    *frame = CallFrame{call_stack_,
                       function,
                       seconds,
                       microseconds,
                       0,
                       false,
                       0,
                       bytes_known,
                       bytes_known ? *file_bytes : ShortBytesKey{},
                       bytes_known ? *name_bytes : ShortBytesKey{}};
    // The nearest outer activation of the same function makes this one
    // recursive; the frame that activation called counts the reentry.
    CallFrame* above = frame;
    // Example: with A calling B calling C, pushing A again stops the walk at A with above at B, so
    // B's reentries rise; when A calls A directly, above is still the new frame, which counts its
    // own reentry.
    for (CallFrame* older = call_stack_; older != nullptr; older = older->caller) {
        if (older->function == function) {
            frame->recursive = true;
            ++above->reentries;
            break;
        }
        above = older;
    }
    call_stack_ = frame;
}

void ProcessProfile::PopFrame(int32_t seconds, int32_t microseconds) {
    CallFrame* frame = call_stack_;
    // Subtracting as unsigned wraps instead of overflowing; cast back, it gives the signed
    // difference in seconds.
    int32_t whole_seconds = static_cast<int32_t>(static_cast<uint32_t>(seconds) -
                                                 static_cast<uint32_t>(frame->start_seconds));
    // Example: a start of 99 s 900000 µs and an end of 100 s 200 µs give 1 × 1000000 + (200 −
    // 900000) = 100200 microseconds.
    int64_t signed_elapsed = static_cast<int64_t>(whole_seconds) * kMicrosecondsPerSecond +
                             (static_cast<int64_t>(microseconds) - frame->start_microseconds);
    // A clock that stepped back must not turn into a time of half a million
    // years; such a call counts as taking no time.
    uint64_t elapsed = signed_elapsed > 0 ? static_cast<uint64_t>(signed_elapsed) : 0;
    // Self time is the elapsed time less what callees already added to callee_time, and never
    // below zero.
    uint64_t self = elapsed > frame->callee_time ? elapsed - frame->callee_time : 0;
    ProfileFunction* function = frame->function;
    CallFrame* caller = frame->caller;
    // The edges are made before anything changes: where that runs out of
    // memory, the return has left no trace.
    const ProfileEdgeIndex::Pair* edges =
        caller != nullptr ? &edges_.Find(caller->function, function) : nullptr;
    function->AddCall(self, elapsed, frame->recursive);
    if (caller != nullptr) {
        // This lets the caller later subtract its callees from its own self time.
        caller->callee_time += elapsed;
        // The callee edge receives this frame's reentry count, and the caller edge 1 when this
        // activation was recursive and 0 otherwise.
        edges->callee_edge->AddCall(self, elapsed, frame->reentries);
        edges->caller_edge->AddCall(self, elapsed, frame->recursive ? 1 : 0);
    }
    call_stack_ = caller;
    frame->caller = spare_frames_;
    spare_frames_ = frame;
}

void ProcessProfile::ReportUnfinished() {
    // However many frames remain open, only the innermost one's function is named.
    if (call_stack_ == nullptr) return;
    application_->ReportError(String("Process ") + process_id_text_ +
                              ": Warning: Logfile terminated unexpectedly prior to return from '" +
                              call_stack_->function->Name() + "'");
}

void ProcessProfile::SortFunctions(ProfileFunctionTree& functions, List<ProfileFunction>& list) {
    // Each item is inserted into a sorting tree, and that tree's traversal order then fills the
    // list from the tail.
    ProfileFunctionSortTree order(0);
    functions.ForEach([&order](ProfileFunction* function) { order.Insert(function); });
    order.ForEach(
        [&list](ProfileFunction* function) { list.Insert(function, ListPosition::kTail); });
}

void ProcessProfile::SortEdges(ProfileFunctionGraphTree& edges, List<ProfileFunctionGraph>& list) {
    ProfileFunctionGraphSortTree order(0);
    edges.ForEach([&order](ProfileFunctionGraph* edge) { order.Insert(edge); });
    order.ForEach([&list](ProfileFunctionGraph* edge) { list.Insert(edge, ListPosition::kTail); });
}
