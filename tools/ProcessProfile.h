// ProcessProfile: the profile of one process of the engine's log. It replays
// the process's call and return records on a call stack, charges each
// completed call to its function and to the caller-callee edges, and prints
// the flat profile and the call graph through the profiler application. It
// owns its functions and its open frames.
#pragma once

#include "core/List.h"
#include "core/String.h"
#include "tools/ProfileEdgeIndex.h"
#include "tools/ProfileTrees.h"
#include "tools/ShortBytes.h"

class ProfileApplication;
class ProfileFunctionKey;
struct CallFrame;
struct LogRecord;

class ProcessProfile {
   public:
    // |application| is not owned and reports errors and writes report lines.
    ProcessProfile(ProfileApplication* application, double process_id,
                   const String& process_id_text);
    virtual ~ProcessProfile();
    ProcessProfile(const ProcessProfile&) = delete;
    ProcessProfile& operator=(const ProcessProfile&) = delete;

    // Takes one call or return record of the process. False after a return
    // that matches no open call; the error has been reported.
    virtual bool HandleRecord(const LogRecord* record);
    // The same for a record already resolved to its function: a call or return
    // of |kind| at the given time, on line |line_number| of the log.
    // A call may come with the keys of the bytes it named its function by (see
    // OpenFunctionNamed).
    bool HandleCallOrReturn(ProfileFunction* function, int32_t kind, int32_t seconds,
                            int32_t microseconds, int64_t line_number,
                            const ShortBytesKey* file_bytes = nullptr,
                            const ShortBytesKey* name_bytes = nullptr);
    // The function of the innermost open call when that call named it by the
    // bytes these keys tell exactly; otherwise null.
    ProfileFunction* OpenFunctionNamed(const ShortBytesKey& file_bytes,
                                       const ShortBytesKey& name_bytes) const;
    // The function of this identity (its file empty for a builtin), created on
    // first sight.
    ProfileFunction* FindFunction(const ProfileFunctionKey& key);
    // Frees the open frames.
    virtual void ClearCallStack();
    // Warns once when calls were still open at the end of the log.
    virtual void ReportUnfinished();
    virtual void PrintFlatProfile();
    virtual void PrintCallGraph();
    // Fills |list| with the tree's items in print order (largest time first).
    virtual void SortFunctions(ProfileFunctionTree& functions, List<ProfileFunction>& list);
    virtual void SortEdges(ProfileFunctionGraphTree& edges, List<ProfileFunctionGraph>& list);

    double ProcessId() const { return process_id_; }
    const String& ProcessIdText() const { return process_id_text_; }
    ProfileFunctionTree& Functions() { return functions_; }

   private:
    // The function a call or return record names, created on first sight.
    ProfileFunction* FindFunction(const LogRecord* record);
    void PushFrame(ProfileFunction* function, int32_t seconds, int32_t microseconds,
                   const ShortBytesKey* file_bytes, const ShortBytesKey* name_bytes);
    void PopFrame(int32_t seconds, int32_t microseconds);
    void WriteEdgeRows(ProfileFunctionGraphTree& edges, bool callers, ProfileFunction* function);

    ProfileApplication* application_;
    double process_id_;
    String process_id_text_;
    ProfileFunctionTree functions_;
    ProfileEdgeIndex edges_;
    CallFrame* call_stack_ = nullptr;
    CallFrame* spare_frames_ = nullptr;  // returned frames, linked through their caller field
};
