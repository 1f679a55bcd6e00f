/*
 * Supplies ProfileApplication's platform parts. It creates and owns a file manager, gives the
 * system error text, and writes report lines through a ReportOutput to the output file or the
 * standard output. It also gives the same-file check.
 */
#include "tools/Win32ProfileApplication.h"

#include "core/File.h"
#include "core/win32/Win32FileManager.h"
#include "platform/PathIdentity.h"
#include "tools/PlatformText.h"

Win32ProfileApplication::Win32ProfileApplication(int argc, char** argv)
    : ProfileApplication(argc, argv), file_manager_(new Win32FileManager(this)) {
    system_error_text_[0] = '\0';
}

Win32ProfileApplication::~Win32ProfileApplication() {
    // Every file goes before its manager.
    CloseOutput();
    delete file_manager_;
}

FileManager* Win32ProfileApplication::GetFileManager() { return file_manager_; }

const char* Win32ProfileApplication::SystemErrorText() {
    return LastSystemErrorText(system_error_text_, sizeof system_error_text_);
}

void Win32ProfileApplication::WriteLine(const String& line) {
    lines_.SetFile(output_file_);
    lines_.WriteLine(line);
}

// A failed write goes to NoteWriteFailure with the text of the first failure.
void Win32ProfileApplication::FlushLines() {
    if (!lines_.Flush()) NoteWriteFailure(lines_.Error());
}

// Waiting lines go out first, so they stay before the error message.
int Win32ProfileApplication::ReportError(const String& message) {
    lines_.Flush();
    return ProfileApplication::ReportError(message);
}

bool Win32ProfileApplication::SameFile(const char* first, const char* second) {
    return IsOutputTheInput(first, second);
}
