// A console application with the lock-file inputs a host would give: its process and thread,
// a lock identity and time-out, a configuration object with the lock settings, and a time-out
// that tests can trigger.
#pragma once

#include <chrono>
#include <string>

#include "core/Configuration.h"
#include "core/ConsoleApplication.h"
#include "platform/WinSystem.h"

class TestConfiguration : public Configuration {
   public:
    int32_t GetInteger(uint32_t id) override {
        if (id == SETTING_LOCK_INTERVAL) return lock_interval;
        if (id == SETTING_LOCK_RETRY_TIME) return lock_retry_time;
        return 0;
    }
    const char* GetValue(uint32_t, int* length) override {
        *length = 0;
        return "";
    }

    int32_t lock_interval = 10;
    int32_t lock_retry_time = 0;
};

class TestApplication : public ConsoleApplication {
   public:
    TestApplication() : ConsoleApplication(1, const_cast<char**>(kArguments)) {}

    Configuration* GetConfiguration() override {
        return has_configuration ? &configuration : nullptr;
    }
    const char* SystemErrorText() override { return ""; }
    uint32_t ProcessID() override { return GetCurrentProcessId(); }
    uint32_t ThreadID() override { return GetCurrentThreadId(); }
    const char* LockIdentity() override { return identity.c_str(); }
    int LockTimeout() override { return lock_timeout; }
    void Sleep(int milliseconds) override {
        sleeps++;
        if (!skip_sleeps) ::Sleep(static_cast<DWORD>(milliseconds));
    }
    int IsTimedOut() override {
        if (time_out_at_check > 0 && ++checks_ >= time_out_at_check) return 1;
        return time_out_after.count() > 0 &&
               std::chrono::steady_clock::now() - start_ >= time_out_after;
    }
    // Times out `after` from now.
    void TimeOutAfter(std::chrono::milliseconds after) {
        start_ = std::chrono::steady_clock::now();
        time_out_after = after;
    }
    // Times out at the `check`th call of IsTimedOut from now on, however long the calls take.
    void TimeOutAtCheck(int check) {
        checks_ = 0;
        time_out_at_check = check;
    }

    int LongOptionTakesArgument(const char*) override { return 0; }
    int ShortOptionTakesArgument(char) override { return 0; }
    int HandleShortOption(char, const char*) override { return 0; }
    int HandleLongOption(const char*, const char*) override { return 0; }

    TestConfiguration configuration;
    bool has_configuration = true;
    std::string identity = "test-host";
    int lock_timeout = 60;
    int sleeps = 0;
    bool skip_sleeps = false;
    std::chrono::milliseconds time_out_after{0};
    int time_out_at_check = 0;

   private:
    static constexpr const char* kArguments[] = {"file_tests", nullptr};
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int checks_ = 0;
};
