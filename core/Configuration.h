// Configuration: the settings object an embedding host supplies through
// ZirkApplication::GetConfiguration. Integer settings have 0x01000000 set in
// their id, text settings 0x02000000. The console programs have none.
#pragma once

#include <cstdint>

// Seconds from ResetTimeout to the deadline; 0 = none. Also the network
// client's default write time-out.
constexpr uint32_t SETTING_TIMEOUT = 0x1000007;
// Seconds from ResetSecondaryTimeout to the secondary deadline; 0 = none.
constexpr uint32_t SETTING_SECONDARY_TIMEOUT = 0x1000026;
// Seconds the removal of a lock file keeps retrying.
constexpr uint32_t SETTING_LOCK_RETRY_TIME = 0x100000a;
// Milliseconds between lock attempts.
constexpr uint32_t SETTING_LOCK_INTERVAL = 0x100000b;

class Configuration {
   public:
    virtual ~Configuration() = default;
    virtual int32_t GetInteger(uint32_t id) = 0;
    // The text of a text setting and its length; the text stays owned by the
    // configuration.
    virtual const char* GetValue(uint32_t id, int* length) = 0;
};
