/*
 * Gives ZirkApplication's non-abstract operations their shared behaviour: deadlines in wall-clock
 * seconds taken from the host's configuration, counted setters for language, database and
 * character set, and output funnelled through the virtual Write. Time-outs are recorded only when
 * CheckTimeouts runs, so IsTimedOut reflects the last check, not the clock.
 */
#include "core/ZirkApplication.h"

#include <cstring>
#include <ctime>

#include "core/Configuration.h"
#include "core/LogFilter.h"
#include "core/LogKind.h"
#include "core/Output.h"
#include "core/String.h"

namespace {

int64_t Now() { return static_cast<int64_t>(time(nullptr)); }

// The deadline |setting| seconds from now, or 0 for none.
int64_t DeadlineFrom(Configuration* configuration, uint32_t setting) {
    if (configuration == nullptr) return 0;
    int32_t seconds = configuration->GetInteger(setting);
    // A setting of 30 read at time 1000 gives 1030; 0 disables the deadline, because CheckTimeouts
    // tests only deadlines above 0.
    return seconds != 0 ? Now() + seconds : 0;
}

}  // namespace

// The UTF-8 flag starts at 1, matching the "utf-8" default here, so CharacterSetIsUTF8 is right
// before any SetCharacterSet call.
ZirkApplication::ZirkApplication()
    : include_filters_(1),
      exclude_filters_(1),
      language_("en-US", -1),
      default_language_("en-US", -1),
      default_database_("xbase3", -1),
      character_set_("utf-8", -1) {}

ZirkApplication::~ZirkApplication() = default;

int ZirkApplication::EngineSlot2() { return 0; }
int ZirkApplication::EngineSlot3() { return 0; }
int ZirkApplication::EngineSlot4() { return 0; }

void ZirkApplication::ResetTimeout() {
    deadline_ = DeadlineFrom(GetConfiguration(), SETTING_TIMEOUT);
    timed_out_ = 0;
}

void ZirkApplication::ResetSecondaryTimeout() {
    secondary_deadline_ = DeadlineFrom(GetConfiguration(), SETTING_SECONDARY_TIMEOUT);
    secondary_timed_out_ = 0;
}

void ZirkApplication::ClearSecondaryTimeout() {
    // CheckTimeouts skips a deadline of 0, so no secondary time-out can be flagged until
    // ResetSecondaryTimeout.
    secondary_deadline_ = 0;
    secondary_timed_out_ = 0;
}

int ZirkApplication::IsTimedOut() { return timed_out_; }

int ZirkApplication::WriteData(const char* data, int length) { return Write(data, length); }

int ZirkApplication::WriteText(const char* text) {
    // std::strlen needs a non-null, NUL-terminated text; WriteData and WriteString also go through
    // the virtual Write, so overriding Write redirects all three.
    return Write(text, static_cast<int>(std::strlen(text)));
}

int ZirkApplication::WriteString(const String& text) { return Write(text.Text(), text.Length()); }

int ZirkApplication::Write(const char* data, int length) {
    Output* output = GetOutput();
    // Without an output stream the bytes are dropped and the result is still 0.
    if (output != nullptr) output->WriteDirect(data, length);
    return 0;
}

int ZirkApplication::EngineSlot8() { return 3; }
void ZirkApplication::EngineSlot9() {}

void ZirkApplication::CheckTimeouts(int64_t now) {
    ++check_counter_;
    // The test is strict: with deadline 100, a check at 100 leaves the flag clear and one at 101
    // sets it.
    if (deadline_ > 0 && now > deadline_) timed_out_ = 1;
    if (secondary_deadline_ > 0 && now > secondary_deadline_) secondary_timed_out_ = 1;
}

int64_t ZirkApplication::RemainingTime() {
    if (deadline_ == 0) return -1;
    // This reads the clock itself, so it can report 0 while IsTimedOut still returns 0 until the
    // next CheckTimeouts.
    int64_t left = deadline_ - Now();
    return left > 0 ? left : 0;
}

String& ZirkApplication::Language() { return language_; }
int ZirkApplication::LanguageChanges() { return language_changes_; }
String& ZirkApplication::DefaultLanguage() { return default_language_; }
int ZirkApplication::DefaultLanguageChanges() { return default_language_changes_; }
String& ZirkApplication::DefaultDatabase() { return default_database_; }
int ZirkApplication::DefaultDatabaseChanges() { return default_database_changes_; }

void ZirkApplication::SetLanguage(const char* text, int length) {
    language_.Assign(text, length);
    ++language_changes_;
}

void ZirkApplication::SetDefaultLanguage(const char* text, int length) {
    default_language_.Assign(text, length);
    ++default_language_changes_;
}

void ZirkApplication::SetDefaultDatabase(const char* text, int length) {
    default_database_.Assign(text, length);
    ++default_database_changes_;
}

String& ZirkApplication::CharacterSet() { return character_set_; }
int ZirkApplication::CharacterSetChanges() { return character_set_changes_; }

void ZirkApplication::SetCharacterSet(const char* text, int length) {
    character_set_.Assign(text, length);
    ++character_set_changes_;
    // The flag is recomputed from the stored string after each assignment, so it follows the name
    // just set.
    utf8_ = EqualsNoCase(character_set_.Text(), character_set_.Length(), "utf-8") ? 1 : 0;
}

const char* ZirkApplication::CharacterSetText() { return character_set_.Text(); }
int ZirkApplication::CharacterSetIsUTF8() { return utf8_; }

int ZirkApplication::PrepareTLSContext(void* parameters) {
    // Once tls_context_ is non-null, calls return 1 without calling CreateTLSContext again.
    if (tls_context_ != nullptr) return 1;
    return CreateTLSContext(parameters);
}

void ZirkApplication::SetLogFilter(const char* text) {
    ParseLogFilter(text, &include_filters_, &exclude_filters_);
}

void ZirkApplication::EngineSlot11() {}

const char* ZirkApplication::LogKindName(uint32_t kind) { return LogKindText(kind); }

int ZirkApplication::EngineMessage1(const String& message) { return WriteString(message); }
int ZirkApplication::EngineMessage2(const String& message) { return WriteString(message); }
int ZirkApplication::EngineMessage3(const String& message) { return WriteString(message); }

int ZirkApplication::EngineMessage4(int /*value*/, const String& message, int flag) {
    return flag != 0 ? WriteString(message) : 0;
}

void ZirkApplication::EngineSlot12() {}
void ZirkApplication::EngineSlot13() {}
const char* ZirkApplication::EngineSlot14() { return ""; }
void ZirkApplication::EngineSlot15() {}

char* CopyWithoutNul(const char* text, int length, int* newLength, int* capacity) {
    char* copy = new char[length + 1];
    int out = 0;
    for (int i = 0; i < length; ++i) {
        if (text[i] != '\0') copy[out++] = text[i];
    }
    copy[out] = '\0';
    if (newLength != nullptr) *newLength = out;
    // The capacity is length + 1 even when NULs were dropped: "a\0b" with length 3 gives "ab", new
    // length 2 and capacity 4.
    if (capacity != nullptr) *capacity = length + 1;
    return copy;
}
