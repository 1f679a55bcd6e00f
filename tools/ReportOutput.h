// ReportOutput: where zkprof and zkcov write their report lines: into the -o
// file with CR LF line ends, or to the standard output with LF. Lines are
// gathered into one block and written a block at a time, so a large report
// costs few system calls. The first failed write is kept with its error text;
// nothing is written after it.
#pragma once

#include "core/String.h"

class File;
class FileManager;
class OutputFile;

class ReportOutput {
   public:
    ReportOutput();
    ~ReportOutput();
    ReportOutput(const ReportOutput&) = delete;
    ReportOutput& operator=(const ReportOutput&) = delete;

    // |file| (not owned) receives the lines; null sends them to the standard
    // output. The waiting block goes to the previous destination first.
    void SetFile(File* file);
    // Writes the line as a C text, up to its first NUL byte: a function name,
    // process id or source line that holds one ends the line there.
    void WriteLine(const String& line);
    // The same for a line made of two parts, which are not joined in memory.
    void WriteLine(const char* head, int head_length, const char* tail, int tail_length);
    // Writes the waiting block. False once any write has failed.
    bool Flush();

    // The message for a failed write to |path|, or to the standard output when
    // |path| is null.
    static String FailureMessage(const char* path, const String& error);
    // Opens the file the lines go to in the way |target| chooses (its output
    // is then committed or discarded by the caller). Null with the message for
    // the output that cannot be opened in |message|.
    static File* OpenFile(FileManager* files, OutputFile& target, const char* path,
                          String& message);

    bool Failed() const { return failed_; }
    // The text of the first failure.
    const String& Error() const { return error_; }

   private:
    void Add(const char* data, int length);
    // Adds |length| bytes of |text| up to its first NUL; false when it held one.
    bool AddText(const char* text, int length);

    char* block_;
    int used_ = 0;
    File* file_ = nullptr;
    bool failed_ = false;
    String error_;
};
