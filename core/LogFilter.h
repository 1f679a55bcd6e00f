// The log filter text: a comma-separated list of entries, each an optional '!'
// (exclude), a name, and optionally ':' with a first number and optionally '-'
// with a last number, white space allowed around every part. For example
// "a:10-20, !b" includes {a, 10, 20} and excludes {b, 0, 0}.
#pragma once

#include "core/List.h"
#include "core/LogFilterEntry.h"

// Empties both lists (deleting their entries when they own them) and fills them
// with the entries of |text| in order. Never fails: ignored text after a name
// or a range is skipped up to the next comma, and a text that ends right after
// a ':' ends parsing without that entry. A null text only empties the lists.
void ParseLogFilter(const char* text, List<LogFilterEntry>* include, List<LogFilterEntry>* exclude);
