/*
 * Keeps the shared records behind the test host's rule checks and turns each broken rule into a
 * report. Host functions run the checks while a CallScope has set this thread's program and row,
 * which Describe uses to name the row. Each pair of calls keeps one record: BlockGiven and
 * BlockReturned, Release and DrainQuarantine, and TemporaryMade, TemporaryFreed and
 * EndTemporaries. All records sit under state_mutex. Report takes that mutex itself, so callers
 * here drop the lock before reporting, and variable releases and frees of leftover temporaries
 * also run after it is dropped.
 */
#include "tests/hostbinding/HostRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/BuiltinFunctionTable.h"
#include "values/Variable.h"

namespace {

// How many released variables the quarantine keeps before the oldest is freed for good: a use
// after release mostly follows the release closely, and benchmarks over the host release many.
constexpr size_t kQuarantineSize = 4096;

// What the host knows of one temporary handle: the program, row and host function it was made in
// for the report, whether it is a list (which picks the free function at the end), and holds, the
// number of makes not yet freed.
struct Temporary {
    TestProgram* program;
    std::string row;
    const char* function;
    bool list;
    int holds;
};

// Everything below is shared by the threads of a test program.
std::mutex state_mutex;
// The live Captures, oldest first; Report hands each report to the last one, so a Capture opened
// inside another takes the reports while it lives.
std::vector<HostRules::Capture*> captures;
// Blocks handed out by the host's allocator, mapped to the size a library may use; giving a block
// again overwrites its size.
std::unordered_map<const void*, size_t> blocks;
// The variables the quarantine holds, which a host call must no longer name; it holds the same
// pointers as quarantine, whose order lets the oldest go first.
std::unordered_set<const Variable*> retired;
std::deque<Variable*> quarantine;
std::unordered_map<void*, Temporary> temporaries;

thread_local TestProgram* current_program = nullptr;
// The row a thread is in. Plain storage rather than a std::string: a thread's thread_local objects
// are destroyed before the functions registered with atexit run, and a host ended from one of
// those still names the row.
struct RowName {
    char text[128];
    size_t length;
    void Assign(const char* name, size_t name_length) {
        // A name longer than text is cut to its 128 bytes; no NUL is stored, as length alone
        // bounds the text.
        length = std::min(name_length, sizeof text);
        std::memcpy(text, name, length);
    }
    std::string Text() const { return std::string(text, length); }
};
thread_local RowName current_row{};

std::string Describe(const std::string& row, const char* function, const std::string& rule) {
    // For row "r", function "f" and rule "x" the text is "host rule broken by row 'r' in f: x"; an
    // empty row, as before any CallScope, reads "outside any builtin call".
    std::string where = row.empty() ? "outside any builtin call" : "by row '" + row + "'";
    return "host rule broken " + where + " in " + function + ": " + rule;
}

}  // namespace

void HostRules::Report(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        if (!captures.empty()) {
            captures.back()->reports_.push_back(text);
            return;
        }
    }
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    // Inside a test or a suite's setup the report fails that test without stopping it; with
    // neither, nothing can record it, so the process prints it and aborts.
    if (unit->current_test_info() != nullptr || unit->current_test_suite() != nullptr) {
        ADD_FAILURE() << text;
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

void HostRules::Broken(const char* function, const std::string& rule) {
    Report(Describe(current_row.Text(), function, rule));
}

// Saves the outer program and row, so a scope opened inside another puts them back when it ends.
HostRules::CallScope::CallScope(TestProgram* program, const BuiltinFunctionEntry* row)
    : saved_program_(current_program), saved_row_(current_row.Text()) {
    current_program = program;
    current_row.Assign(row->name, row->name_length);
}

HostRules::CallScope::CallScope(TestProgram* program, const char* what)
    : saved_program_(current_program), saved_row_(current_row.Text()) {
    current_program = program;
    current_row.Assign(what, std::strlen(what));
}

HostRules::CallScope::~CallScope() {
    current_program = saved_program_;
    current_row.Assign(saved_row_.data(), saved_row_.size());
}

std::string HostRules::CurrentRow() { return current_row.Text(); }

TestProgram* HostRules::CurrentProgram() { return current_program; }

HostRules::Capture::Capture() {
    std::lock_guard<std::mutex> lock(state_mutex);
    captures.push_back(this);
}

HostRules::Capture::~Capture() {
    std::lock_guard<std::mutex> lock(state_mutex);
    captures.erase(std::find(captures.begin(), captures.end(), this));
}

std::vector<std::string> HostRules::Capture::Reports() const {
    std::lock_guard<std::mutex> lock(state_mutex);
    return reports_;
}

void HostRules::BlockGiven(const void* block, size_t size) {
    if (block == nullptr) return;
    std::lock_guard<std::mutex> lock(state_mutex);
    blocks[block] = size;
}

void HostRules::BlockReturned(const void* block) {
    if (block == nullptr) return;
    std::lock_guard<std::mutex> lock(state_mutex);
    blocks.erase(block);
}

// The block's size is written out before any check, 0 for a block not on record, even when false
// is answered. A negative length needs a NUL within the known bytes. Otherwise the length must
// fit, and so must the size when it is positive: for a block of 4, length 8 is reported, while
// length 4 with size 0 passes.
bool HostRules::CheckTakenBlock(const char* function, const char* block, int length, int size,
                                size_t* block_size) {
    size_t known = 0;
    bool from_host = false;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        auto found = blocks.find(block);
        if (found != blocks.end()) {
            from_host = true;
            known = found->second;
        }
    }
    *block_size = known;
    if (!from_host) {
        Broken(function, "the block did not come from the host's allocator");
        return false;
    }
    if (length < 0) {
        if (std::memchr(block, 0, known) == nullptr) {
            Broken(function,
                   "length -1 and no NUL in the block's " + std::to_string(known) + " bytes");
            return false;
        }
        return true;
    }
    if (static_cast<size_t>(length) > known) {
        Broken(function, "length " + std::to_string(length) + " above the block's size " +
                             std::to_string(known));
        return false;
    }
    if (size > 0 && static_cast<size_t>(size) > known) {
        Broken(function,
               "size " + std::to_string(size) + " above the block's size " + std::to_string(known));
        return false;
    }
    return true;
}

void HostRules::CheckLive(const char* function, const Variable* variable) {
    bool dead = false;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        dead = retired.count(variable) != 0;
    }
    if (dead) Broken(function, "variable used after its last holder released it");
}

void HostRules::Release(const char* function, Variable* variable) {
    CheckLive(function, variable);
    Variable* released = variable;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        if (retired.count(variable) != 0) return;  // reported above; its holder is the quarantine
        // A count above one means other holders remain, so released stays the variable and just
        // one reference is dropped at the end.
        if (variable->ReferenceCount() == 1) {
            // The last holder: the quarantine takes its reference over, and gives up the oldest
            // one's when full. The value goes at once, so that the quarantine holds little
            // memory (a reference stays one, its target being another's).
            if (variable->Kind() == Variable::kKindPlain) {
                variable->SetValueNocopy(new char[1]{'\0'}, 0, 1);
            }
            retired.insert(variable);
            quarantine.push_back(variable);
            released = nullptr;
            // Example: the 4097th last release leaves 4097 entries, above kQuarantineSize, so the
            // oldest leaves both records and its reference is dropped below.
            if (quarantine.size() > kQuarantineSize) {
                released = quarantine.front();
                quarantine.pop_front();
                retired.erase(released);
            }
        }
    }
    if (released) released->Release();
}

void HostRules::DrainQuarantine() {
    // Swaps the records out under the lock and releases outside it; retired is cleared with them,
    // so no later check names a pointer whose memory may be reused.
    std::deque<Variable*> drained;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        drained.swap(quarantine);
        retired.clear();
    }
    for (Variable* variable : drained) variable->Release();
}

void HostRules::TemporaryMade(const char* function, void* handle, bool list) {
    if (handle == nullptr || current_program == nullptr) return;
    std::lock_guard<std::mutex> lock(state_mutex);
    auto [entry, made] = temporaries.try_emplace(
        handle, Temporary{current_program, current_row.Text(), function, list, 0});
    // A handle already on record as the same kind gains a hold, so making it twice needs two
    // frees; one recorded as the other kind is started afresh with its new row and function.
    if (made || entry->second.list != list) {
        entry->second = Temporary{current_program, current_row.Text(), function, list, 0};
    }
    entry->second.holds++;
}

void HostRules::TemporaryFreed(const void* handle) {
    std::lock_guard<std::mutex> lock(state_mutex);
    auto found = temporaries.find(const_cast<void*>(handle));
    // A handle not on record is ignored; one whose holds reach zero leaves the record.
    if (found != temporaries.end() && --found->second.holds <= 0) temporaries.erase(found);
}

void HostRules::EndTemporaries(TestProgram* program, void (*free_variable)(void* handle),
                               void (*free_list)(void* handle)) {
    // Entries are taken out under the lock; reports and frees follow once it is dropped, since
    // Report locks state_mutex itself and a std::mutex cannot be locked twice by one thread.
    std::vector<std::pair<void*, Temporary>> left;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        for (auto it = temporaries.begin(); it != temporaries.end();) {
            if (it->second.program == program) {
                left.emplace_back(it->first, it->second);
                it = temporaries.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& [handle, temporary] : left) {
        Report(Describe(temporary.row, temporary.function,
                        std::string(temporary.list ? "temporary list" : "temporary variable") +
                            " not freed by the end of the program"));
        // Freed once per outstanding hold: a variable made twice and never freed gets
        // free_variable twice.
        for (int i = 0; i < temporary.holds; i++)
            (temporary.list ? free_list : free_variable)(handle);
    }
}
