#include "core/DecimalContext.h"

mpd_context_t* DecimalContext() {
    // Built on first use, so code running before main sees a valid context too.
    static mpd_context_t context = [] {
        mpd_context_t decimal64;
        mpd_ieee_context(&decimal64, MPD_DECIMAL64);
        return decimal64;
    }();
    return &context;
}

void SetDecimalContext64() { mpd_ieee_context(DecimalContext(), MPD_DECIMAL64); }
