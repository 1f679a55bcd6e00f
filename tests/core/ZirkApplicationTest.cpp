// The framework's defaults, setting counters, character-set flag and
// time-outs driven by a fake configuration.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

#include "core/Configuration.h"
#include "core/ConsoleApplication.h"
#include "core/LogKind.h"
#include "core/ZirkApplication.h"

namespace {

// GetInteger uses std::map operator[], so an id never set reads as 0 and is inserted. GetValue
// always gives an empty text.
class FakeConfiguration : public Configuration {
   public:
    int32_t GetInteger(uint32_t id) override { return integers[id]; }
    const char* GetValue(uint32_t /*id*/, int* length) override {
        *length = 0;
        return "";
    }
    std::map<uint32_t, int32_t> integers;
};

// A console application with a configuration, as an embedding host would have.
class HostedApplication : public ConsoleApplication {
   public:
    // One argument, the program name "host", followed by the vector's terminating null.
    HostedApplication() : ConsoleApplication(1, const_cast<char**>(kArguments)) {}
    // Stays null unless a test assigns one; the timeout tests depend on this to have no deadline.
    Configuration* GetConfiguration() override { return configuration; }
    const char* SystemErrorText() override { return ""; }
    int LongOptionTakesArgument(const char*) override { return 0; }
    int ShortOptionTakesArgument(char) override { return 0; }
    int HandleShortOption(char, const char*) override { return 1; }
    int HandleLongOption(const char*, const char*) override { return 1; }

    Configuration* configuration = nullptr;
    static constexpr const char* kArguments[] = {"host", nullptr};
};

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

// A freshly built application has counted one change for each setting and has no deadline, so
// RemainingTime is -1. An unlisted log kind is named "Unknown".
TEST(ZirkApplication, Defaults) {
    HostedApplication app;
    EXPECT_STREQ("en-US", app.Language().Text());
    EXPECT_STREQ("en-US", app.DefaultLanguage().Text());
    EXPECT_STREQ("xbase3", app.DefaultDatabase().Text());
    EXPECT_STREQ("utf-8", app.CharacterSetText());
    EXPECT_EQ(1, app.LanguageChanges());
    EXPECT_EQ(1, app.DefaultLanguageChanges());
    EXPECT_EQ(1, app.DefaultDatabaseChanges());
    EXPECT_EQ(1, app.CharacterSetChanges());
    EXPECT_EQ(1, app.CharacterSetIsUTF8());
    EXPECT_EQ(0, app.IsTimedOut());
    EXPECT_EQ(-1, app.RemainingTime());
    EXPECT_EQ(0, app.IncludeFilters().Count());
    EXPECT_STREQ("Function Call", app.LogKindName(kLogFunctionCall));
    EXPECT_STREQ("Unknown", app.LogKindName(0x30));
}

// Every setter call counts, even one with an unchanged value, so the language counter goes from 1
// to 3. A length of 5 keeps only "fr-FR".
TEST(ZirkApplication, SettersCountEveryCall) {
    HostedApplication app;
    app.SetLanguage("de-DE", -1);
    app.SetLanguage("de-DE", -1);
    EXPECT_STREQ("de-DE", app.Language().Text());
    EXPECT_EQ(3, app.LanguageChanges());
    app.SetDefaultLanguage("fr-FRx", 5);
    EXPECT_STREQ("fr-FR", app.DefaultLanguage().Text());
    EXPECT_EQ(2, app.DefaultLanguageChanges());
    app.SetDefaultDatabase("other", -1);
    EXPECT_STREQ("other", app.DefaultDatabase().Text());
    EXPECT_EQ(2, app.DefaultDatabaseChanges());
}

// Only "utf-8" in any letter case sets the flag; "utf8", an empty name and a trailing space do
// not. Every call counts, and the name is stored as given.
TEST(ZirkApplication, CharacterSetDecidesTheUTF8Flag) {
    struct Case {
        const char* name;
        int utf8;
    } cases[] = {
        {"UTF-8", 1}, {"utf8", 0},   {"Utf-8", 1}, {"iso-8859-1", 0},
        {"", 0},      {"utf-8 ", 0}, {"utf-8", 1},
    };
    HostedApplication app;
    int changes = app.CharacterSetChanges();
    for (const Case& c : cases) {
        app.SetCharacterSet(c.name, -1);
        EXPECT_EQ(c.utf8, app.CharacterSetIsUTF8()) << "'" << c.name << "'";
        EXPECT_EQ(++changes, app.CharacterSetChanges());
        EXPECT_STREQ(c.name, app.CharacterSetText());
    }
}

TEST(ZirkApplication, TimeoutFromTheConfiguration) {
    FakeConfiguration configuration;
    configuration.integers[SETTING_TIMEOUT] = 10;
    HostedApplication app;
    app.configuration = &configuration;

    int64_t before = Now();
    app.ResetTimeout();
    int64_t remaining = app.RemainingTime();
    // RemainingTime may read 9 when a second boundary passes between ResetTimeout and the call.
    EXPECT_GE(remaining, 9);
    EXPECT_LE(remaining, 10);
    int64_t deadline = Now() + remaining;
    // Exactly at the deadline is not past it; one second later is.
    app.CheckTimeouts(deadline);
    EXPECT_EQ(0, app.IsTimedOut());
    app.CheckTimeouts(deadline + 1);
    EXPECT_EQ(1, app.IsTimedOut());
    app.CheckTimeouts(before);  // checking never clears the flag
    EXPECT_EQ(1, app.IsTimedOut());
    // CheckCount counts every CheckTimeouts call, whether or not it set a flag.
    EXPECT_EQ(3, app.CheckCount());
    EXPECT_EQ(0, app.IsSecondaryTimedOut());

    // A negative setting puts the deadline in the past, but nothing is flagged until a check runs;
    // RemainingTime reports 0, not a negative value.
    configuration.integers[SETTING_TIMEOUT] = -5;  // a deadline already passed
    app.ResetTimeout();
    EXPECT_EQ(0, app.IsTimedOut());
    EXPECT_EQ(0, app.RemainingTime());

    // A zero setting means no deadline, so even a time far ahead does not time out.
    configuration.integers[SETTING_TIMEOUT] = 0;
    app.ResetTimeout();
    EXPECT_EQ(-1, app.RemainingTime());
    app.CheckTimeouts(Now() + 1000000);
    EXPECT_EQ(0, app.IsTimedOut());
}

// A secondary deadline of 1 second is passed 5 seconds ahead, yet only the secondary flag is set.
TEST(ZirkApplication, SecondaryTimeout) {
    FakeConfiguration configuration;
    configuration.integers[SETTING_SECONDARY_TIMEOUT] = 1;
    HostedApplication app;
    app.configuration = &configuration;
    app.ResetSecondaryTimeout();
    app.CheckTimeouts(Now() + 5);
    EXPECT_EQ(1, app.IsSecondaryTimedOut());
    EXPECT_EQ(0, app.IsTimedOut());
    // Clearing drops the deadline as well as the flag, because a later check does not set the flag
    // again.
    app.ClearSecondaryTimeout();
    EXPECT_EQ(0, app.IsSecondaryTimedOut());
    app.CheckTimeouts(Now() + 5);
    EXPECT_EQ(0, app.IsSecondaryTimedOut());
}

// Without a configuration both resets leave no deadline; the single check still counts.
TEST(ZirkApplication, WithoutConfigurationThereIsNoDeadline) {
    HostedApplication app;
    app.ResetTimeout();
    app.ResetSecondaryTimeout();
    app.CheckTimeouts(Now() + 1000000);
    EXPECT_EQ(0, app.IsTimedOut());
    EXPECT_EQ(0, app.IsSecondaryTimedOut());
    EXPECT_EQ(-1, app.RemainingTime());
    EXPECT_EQ(1, app.CheckCount());
}

// NUL bytes are dropped, but the capacity stays the input length plus one, even when every byte
// was a NUL.
TEST(ZirkApplication, CopyWithoutNul) {
    struct Case {
        std::string text;
        std::string copy;
    } cases[] = {
        {std::string("a\0b", 3), "ab"},
        {"", ""},
        {std::string("\0\0", 2), ""},
        {"abc", "abc"},
    };
    for (const Case& c : cases) {
        int length = -1, capacity = -1;
        char* copy =
            CopyWithoutNul(c.text.data(), static_cast<int>(c.text.size()), &length, &capacity);
        EXPECT_EQ(c.copy, std::string(copy, length));
        EXPECT_EQ('\0', copy[length]);
        EXPECT_EQ(static_cast<int>(c.text.size()) + 1, capacity);
        delete[] copy;
    }
}

}  // namespace
