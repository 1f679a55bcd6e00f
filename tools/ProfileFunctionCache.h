// ProfileFunctionCache: the functions zkprof found lately, by process and by the exact bytes of
// their file and name, so that the records of a long log seldom search a process's tree of
// functions. One cache serves every process of the run: its size does not grow with the number
// of processes. A function found under other bytes (another spelling) is still the tree's.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "tools/ShortBytes.h"

class ProcessProfile;
class ProfileFunction;

class ProfileFunctionCache {
   public:
    ProfileFunctionCache() = default;
    ProfileFunctionCache(const ProfileFunctionCache&) = delete;
    ProfileFunctionCache& operator=(const ProfileFunctionCache&) = delete;

    // The function remembered for these bytes in |process|, or null.
    ProfileFunction* Find(const ProcessProfile* process, const String& file, const String& name);
    // The same for texts that are not Strings (bytes of a log line), with the
    // keys of their bytes.
    ProfileFunction* Find(const ProcessProfile* process, const char* file,
                          const ShortBytesKey& file_key, const char* name,
                          const ShortBytesKey& name_key);
    // Remembers |function| for these bytes, in place of the older of the two
    // entries their hash picks.
    void Remember(const ProcessProfile* process, const String& file, const String& name,
                  ProfileFunction* function);

   private:
    // What a lookup compares first: for the short names of most programs the
    // keys tell the bytes exactly, without reading the texts.
    struct Entry {
        const ProcessProfile* process = nullptr;
        ProfileFunction* function = nullptr;
        ShortBytesKey file_key;
        ShortBytesKey name_key;
    };
    // The texts of an entry, read only for a text longer than its key tells.
    struct Texts {
        String file;
        String name;
    };
    // Two entries for each value of the top 10 bits of a hash: names whose
    // hashes meet there do not drop each other in turn.
    struct alignas(64) Set {
        Entry entries[2];
    };
    static constexpr int kSets = 1024;

    static int SetOf(const ProcessProfile* process, const ShortBytesKey& file,
                     const ShortBytesKey& name);

    Set sets_[kSets];
    Texts texts_[kSets][2];
    uint8_t replaced_next_[kSets] = {};
};
