// LogFilterEntry: one entry of the application's log filter lists, a name with
// a range of numbers. What an entry selects is the run-time engine's business.
#pragma once

class LogFilterEntry {
   public:
    // Copies |length| bytes of |name| (not NUL-terminated).
    LogFilterEntry(const char* name, int length, int first, int last);
    LogFilterEntry(const LogFilterEntry&) = delete;
    LogFilterEntry& operator=(const LogFilterEntry&) = delete;
    virtual ~LogFilterEntry();

    const char* Name() const { return name_; }
    int NameLength() const { return name_length_; }
    int First() const { return first_; }
    int Last() const { return last_; }

   private:
    char* name_;
    int name_length_;
    int first_;
    int last_;
};
