// InheritedDescriptors: the descriptors a program received open from whoever started it, as they
// were at its start, before it opened anything of its own. A name that leads to one of the
// program's own descriptors (/dev/fd/N, /dev/stdout, /proc/self/fd/N) means the descriptor as
// the program received it; a number that was free then names nothing, not a file the program
// opened itself since (an input that took the free number).
#pragma once

namespace InheritedDescriptors {

// Records which descriptors are open now: each program calls it first thing (ConsoleApplication).
// Only the first call records. Where the open descriptors cannot be listed (no /proc, whose
// absence also leaves every descriptor name leading nowhere; no descriptor free to list them
// with, when every number below the limit is taken), nothing is recorded.
void Record();

// Whether `descriptor` was open when Record ran; true for every number when nothing was recorded.
bool WasOpen(int descriptor);

}  // namespace InheritedDescriptors
