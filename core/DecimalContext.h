// The process-wide libmpdec context every decimal operation of the system uses: IEEE
// decimal64 (16 digits, exponents -383..384, round half even, no traps). Each program's main
// calls SetDecimalContext64 first; DecimalContext starts out in that state as well.
#pragma once

#include <mpdecimal.h>

mpd_context_t* DecimalContext();
void SetDecimalContext64();
