// ProfileFunctionCache: the functions zkprof found lately, by process and by the exact bytes of
// their file and name, so that the records of a long log seldom search a process's tree of
// functions. One cache serves every process of the run: its size does not grow with the number
// of processes. A function found under other bytes (another spelling) is still the tree's.
#pragma once

#include <cstdint>

#include "core/String.h"

class ProcessProfile;
class ProfileFunction;

class ProfileFunctionCache {
   public:
    ProfileFunctionCache() = default;
    ProfileFunctionCache(const ProfileFunctionCache&) = delete;
    ProfileFunctionCache& operator=(const ProfileFunctionCache&) = delete;

    // The function remembered for these bytes in |process|, or null.
    ProfileFunction* Find(const ProcessProfile* process, const String& file, const String& name);
    // Remembers |function| for these bytes, in place of what their slot held.
    void Remember(const ProcessProfile* process, const String& file, const String& name,
                  ProfileFunction* function);

   private:
    struct Entry {
        const ProcessProfile* process = nullptr;
        String file;
        String name;
        ProfileFunction* function = nullptr;
    };
    static constexpr int kEntries = 1024;  // the top 10 bits of a hash pick an entry

    Entry& Slot(const ProcessProfile* process, const String& file, const String& name);

    Entry entries_[kEntries];
};
