// The ordered containers of the profiler: functions by identity, call-graph
// edges by their other function, both again in print order for the reports,
// and the processes by process id.
#pragma once

#include <cstdint>

#include "assembler/RBTree.h"
#include "core/SplayTree.h"
#include "core/String.h"

class ProcessProfile;
class ProfileFunction;
class ProfileFunctionGraph;
class ProfileFunctionKey;
class ProfileFunctionSort;

class ProfileFunctionTree : public RBTree<ProfileFunction, const ProfileFunctionKey*> {
   public:
    explicit ProfileFunctionTree(int32_t owns_items);
    ~ProfileFunctionTree() override;
    const ProfileFunctionKey* KeyOf(const ProfileFunction* item) const override;
    int Compare(const ProfileFunctionKey* key, const ProfileFunction* item) const override;
};

// Edges keyed by the function at their other end, in the order of the
// functions' addresses.
class ProfileFunctionGraphTree : public RBTree<ProfileFunctionGraph, const ProfileFunction*> {
   public:
    explicit ProfileFunctionGraphTree(int32_t owns_items);
    ~ProfileFunctionGraphTree() override;
    const ProfileFunction* KeyOf(const ProfileFunctionGraph* item) const override;
    int Compare(const ProfileFunction* key, const ProfileFunctionGraph* item) const override;
};

class ProfileFunctionSortTree : public RBTree<ProfileFunction, const ProfileFunctionSort*> {
   public:
    explicit ProfileFunctionSortTree(int32_t owns_items);
    ~ProfileFunctionSortTree() override;
    const ProfileFunctionSort* KeyOf(const ProfileFunction* item) const override;
    int Compare(const ProfileFunctionSort* key, const ProfileFunction* item) const override;
};

class ProfileFunctionGraphSortTree
    : public RBTree<ProfileFunctionGraph, const ProfileFunctionSort*> {
   public:
    explicit ProfileFunctionGraphSortTree(int32_t owns_items);
    ~ProfileFunctionGraphSortTree() override;
    const ProfileFunctionSort* KeyOf(const ProfileFunctionGraph* item) const override;
    int Compare(const ProfileFunctionSort* key, const ProfileFunctionGraph* item) const override;
};

// A process id as the log gives it: the number, and the text for an id that
// is not a number (NaN equals nothing, not even itself).
struct ProcessKey {
    double number;
    const String* text;
};

// The processes of a log by process id, not owned. Ids are compared as
// numbers, so "1234" and "1234.0" are one process; ids whose number is NaN
// ("nan") come after all others and are told apart by their text. Lookups
// bring the found process to the root, which suits logs where each process
// writes runs of records.
class ProcessProfileIndex : public SplayTree<ProcessProfile, ProcessKey> {
   public:
    ProcessProfileIndex();
    ~ProcessProfileIndex() override;
    ProcessKey KeyOf(ProcessProfile* item) override;
    int Compare(ProcessKey key, ProcessProfile* item) override;
};
