// ProcessProfile: the flat profile and the call graph. Times are printed as
// seconds, with four decimals (truncated) or six.
#include <cinttypes>
#include <cstdio>

#include "tools/ProcessProfile.h"
#include "tools/ProfileApplication.h"
#include "tools/ProfileFunction.h"
#include "tools/ProfileFunctionGraph.h"

namespace {

// Unsigned, so the / and % in the ARGS macros split a time into whole seconds and a fraction.
constexpr uint64_t kMicrosecondsPerSecond = 1000000;
// Row buffer length; snprintf cuts a longer row short rather than overrunning it.
constexpr int kRowSize = 160;
constexpr int kSeparatorWidth = 61;

// Example: 1234567 microseconds prints as 1.2345 with ARGS4, since 234567 / 100 = 2345 drops the
// last two digits instead of rounding.
#define SECONDS4 "%5" PRIu64 ".%04" PRIu64
// The same 1234567 prints as 1.234567 here, with all six digits kept.
#define SECONDS6 "%3" PRIu64 ".%06" PRIu64
#define ARGS4(t) (t) / kMicrosecondsPerSecond, ((t) % kMicrosecondsPerSecond) / 100
#define ARGS6(t) (t) / kMicrosecondsPerSecond, (t) % kMicrosecondsPerSecond

// A row holds the edge's total and self time, its count out of |calls|, and its fastest and
// slowest call, then the label of the edge's function, with the recursion count in brackets when
// it is nonzero.
String EdgeRow(const ProfileFunctionGraph* edge, uint32_t calls) {
    char row[kRowSize];
    std::snprintf(row, sizeof row, SECONDS4 " " SECONDS4 " %8d/%-8d " SECONDS6 " " SECONDS6 "     ",
                  ARGS4(edge->TotalTime()), ARGS4(edge->SelfTime()), edge->Count(),
                  static_cast<int>(calls), ARGS6(edge->Fastest()), ARGS6(edge->Slowest()));
    String line(row);
    line += edge->Function()->Label();
    if (edge->Recursions() != 0) {
        std::snprintf(row, sizeof row, " [%u]", static_cast<unsigned>(edge->Recursions()));
        line += row;
    }
    return line;
}

}  // namespace

void ProcessProfile::PrintFlatProfile() {
    application_->WriteLine(String("Process ") + process_id_text_ + " flat statistics");
    application_->WriteLine("cumulative       self             fastest    slowest");
    application_->WriteLine("   seconds    seconds    calls       call       call name (file)");
    List<ProfileFunction> order(0);
    SortFunctions(functions_, order);
    // A running sum of self time in print order, so the last row's figure is the process's total
    // self time.
    uint64_t cumulative = 0;
    char row[kRowSize];
    for (ProfileFunction* function = order.First(); function != nullptr; function = order.Next()) {
        cumulative += function->SelfTime();
        std::snprintf(row, sizeof row, SECONDS4 " " SECONDS4 " %8u " SECONDS6 " " SECONDS6 " ",
                      ARGS4(cumulative), ARGS4(function->SelfTime()), function->CallCount(),
                      ARGS6(function->Fastest()), ARGS6(function->Slowest()));
        application_->WriteLine(String(row) + function->Label());
    }
    application_->WriteLine("");
}

void ProcessProfile::WriteEdgeRows(ProfileFunctionGraphTree& edges, bool callers,
                                   ProfileFunction* function) {
    // Each call sorts the given edge tree afresh into a temporary list.
    List<ProfileFunctionGraph> order(0);
    SortEdges(edges, order);
    for (ProfileFunctionGraph* edge = order.First(); edge != nullptr; edge = order.Next()) {
        // A caller row counts its calls out of this function's; a callee row out
        // of the callee's.
        uint32_t calls = callers ? function->CallCount() : edge->Function()->CallCount();
        application_->WriteLine(EdgeRow(edge, calls));
    }
}

// Each function gets a block, in list order: its caller rows, its own row, its callee rows and a
// dashed separator.
void ProcessProfile::PrintCallGraph() {
    application_->WriteLine(String("Process ") + process_id_text_ + " call graph");
    application_->WriteLine("     total       self                      fastest    slowest");
    application_->WriteLine(
        "   seconds    seconds       calls             call       call name (file)");
    List<ProfileFunction> order(0);
    SortFunctions(functions_, order);
    String separator;
    for (int i = 0; i < kSeparatorWidth; ++i) separator += '-';
    char row[kRowSize];
    for (ProfileFunction* function = order.First(); function != nullptr; function = order.Next()) {
        WriteEdgeRows(function->Callers(), true, function);
        // Spaces stand where edge rows print their calls, which keeps the time columns aligned.
        std::snprintf(row, sizeof row,
                      SECONDS4 " " SECONDS4 "                   " SECONDS6 " " SECONDS6 " ",
                      ARGS4(function->TotalTime()), ARGS4(function->SelfTime()),
                      ARGS6(function->Fastest()), ARGS6(function->Slowest()));
        application_->WriteLine(String(row) + function->Label());
        WriteEdgeRows(function->Callees(), false, function);
        application_->WriteLine(separator);
    }
    application_->WriteLine("");
}
