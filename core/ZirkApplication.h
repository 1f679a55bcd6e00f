// ZirkApplication: the root of every program's application object and the one
// place through which core code reaches the process's services: the output
// stream, the platform managers, an embedding host's settings, time-outs, the
// lock identity, the language, character set and default database, and the log
// filter. Core code only calls these virtual operations; ConsoleApplication
// gives them their console behaviour, an embedding engine its own.
//
// Operations named EngineSlot* belong to an embedding run-time engine, which
// gives them their meaning; they keep their places in the order.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/LogFilterEntry.h"
#include "core/String.h"

class Configuration;
class ExternalLibraryManager;
class FileManager;
class Output;

class ZirkApplication {
   public:
    ZirkApplication();
    ZirkApplication(const ZirkApplication&) = delete;
    ZirkApplication& operator=(const ZirkApplication&) = delete;
    virtual ~ZirkApplication();

    virtual void* EngineSlot1() = 0;
    virtual FileManager* GetFileManager() = 0;
    virtual ExternalLibraryManager* GetExternalLibraryManager() = 0;
    virtual int EngineSlot2();
    virtual int EngineSlot3();
    virtual int EngineSlot4();
    // The host's settings; null when there are none.
    virtual Configuration* GetConfiguration() = 0;
    virtual const char* ProgramName() = 0;
    virtual const char* HostName() = 0;
    // The system's message for the last failed call.
    virtual const char* SystemErrorText() = 0;
    virtual Output* GetOutput() = 0;
    // Installs |output| and returns the previous stream, which is not deleted.
    virtual Output* SetOutput(Output* output) = 0;
    virtual int EngineSlot5() = 0;
    virtual int EngineSlot6() = 0;

    // The deadline becomes now plus SETTING_TIMEOUT seconds, or none when there
    // is no configuration or the setting is 0; the timed-out flag is cleared.
    virtual void ResetTimeout();
    // The same for the secondary deadline and SETTING_SECONDARY_TIMEOUT.
    virtual void ResetSecondaryTimeout();
    virtual void ClearSecondaryTimeout();
    virtual int IsTimedOut();

    virtual uint32_t ProcessID() = 0;
    virtual uint32_t ThreadID() = 0;
    virtual const char* LockIdentity() = 0;
    // Seconds after which a foreign lock counts as stale.
    virtual int LockTimeout() = 0;

    virtual int WriteData(const char* data, int length);
    virtual int WriteText(const char* text);
    virtual int WriteString(const String& text);
    // Writes through the current output's direct path; returns 0.
    virtual int Write(const char* data, int length);
    virtual void Sleep(int milliseconds) = 0;
    virtual int EngineSlot7() = 0;
    virtual int EngineSlot8();
    virtual void EngineSlot9();

    // Counts the call and sets each flag whose deadline is set and lies before
    // |now|. Flags stay set until the matching reset.
    virtual void CheckTimeouts(int64_t now);
    // Seconds left until the deadline: -1 without one, 0 once it has passed.
    virtual int64_t RemainingTime();

    virtual String& Language();
    virtual int LanguageChanges();
    virtual String& DefaultLanguage();
    virtual int DefaultLanguageChanges();
    virtual String& DefaultDatabase();
    virtual int DefaultDatabaseChanges();
    // Each setter counts every call, changed value or not. Length -1: NUL-terminated.
    virtual void SetLanguage(const char* text, int length);
    virtual void SetDefaultLanguage(const char* text, int length);
    virtual void SetDefaultDatabase(const char* text, int length);
    virtual String& CharacterSet();
    virtual int CharacterSetChanges();
    // Also sets the UTF-8 flag when the name is "utf-8" in any case.
    virtual void SetCharacterSet(const char* text, int length);
    virtual const char* CharacterSetText();
    virtual int CharacterSetIsUTF8();

    // 1 when a TLS context exists, else CreateTLSContext's result. The argument
    // is the host's own.
    virtual int PrepareTLSContext(void* parameters);
    virtual int CreateTLSContext(void* parameters) = 0;
    virtual int EngineSlot10() = 0;
    // Replaces both filter lists by the entries of |text|.
    virtual void SetLogFilter(const char* text);
    virtual void EngineSlot11();
    virtual const char* LogKindName(uint32_t kind);
    virtual int EngineMessage1(const String& message);
    virtual int EngineMessage2(const String& message);
    virtual int EngineMessage3(const String& message);
    // Writes the message only when |flag| is nonzero.
    virtual int EngineMessage4(int value, const String& message, int flag);
    virtual void EngineSlot12();
    virtual void EngineSlot13();
    virtual const char* EngineSlot14();
    virtual void EngineSlot15();

    // The embedding host's TLS interface object (the network client's SSLLibrary)
    // and its TLS context; null unless the host has set them.
    void* TLSInterface() const { return tls_interface_; }
    void* TLSContext() const { return tls_context_; }

    int CheckCount() const { return check_counter_; }
    int IsSecondaryTimedOut() const { return secondary_timed_out_; }
    List<LogFilterEntry>& IncludeFilters() { return include_filters_; }
    List<LogFilterEntry>& ExcludeFilters() { return exclude_filters_; }

   protected:
    void* tls_interface_ = nullptr;
    void* tls_context_ = nullptr;

   private:
    int check_counter_ = 0;
    int timed_out_ = 0;
    int secondary_timed_out_ = 0;
    int64_t deadline_ = 0;
    int64_t secondary_deadline_ = 0;
    List<LogFilterEntry> include_filters_;
    List<LogFilterEntry> exclude_filters_;
    String language_;
    int language_changes_ = 1;
    String default_language_;
    int default_language_changes_ = 1;
    String default_database_;
    int default_database_changes_ = 1;
    String character_set_;
    int character_set_changes_ = 1;
    unsigned char utf8_ = 1;
};

// Copies |length| bytes of |text| into a new block (array new) of length + 1
// bytes, leaving out every NUL byte, and NUL-terminates the copy. The copy's
// length and the block size go to the out-parameters; the caller owns the block.
char* CopyWithoutNul(const char* text, int length, int* newLength, int* capacity);
