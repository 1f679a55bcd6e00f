/*
 * Reads integer and text settings from the application's configuration, treating a missing
 * application or configuration as unset. It also converts time-outs from seconds to milliseconds.
 */
#include "net/NetworkSettings.h"

#include "core/String.h"
#include "core/ZirkApplication.h"

int32_t NetworkSettingInteger(ZirkApplication* application, uint32_t id) {
    Configuration* configuration =
        application != nullptr ? application->GetConfiguration() : nullptr;
    return configuration != nullptr ? configuration->GetInteger(id) : 0;
}

void NetworkSettingText(ZirkApplication* application, uint32_t id, String& value) {
    // The value is reset first so that it is left empty on every early return.
    value.Reset();
    Configuration* configuration =
        application != nullptr ? application->GetConfiguration() : nullptr;
    if (configuration == nullptr) return;
    int length = 0;
    const char* text = configuration->GetValue(id, &length);
    if (text != nullptr && length > 0) value.Assign(text, length);
}

int NetworkTimeoutMilliseconds(ZirkApplication* application, int timeout) {
    if (timeout == 0) timeout = NetworkSettingInteger(application, SETTING_TIMEOUT);
    constexpr int kLongestTimeout = 2000000;  // seconds that still fit in int milliseconds
    // At the limit, 2000000 s gives 2000000000 ms, which is below INT_MAX. A time-out of 2000001 s
    // gives -1.
    return timeout > 0 && timeout <= kLongestTimeout ? timeout * 1000 : -1;
}
