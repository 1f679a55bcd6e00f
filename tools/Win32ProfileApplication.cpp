#include "tools/Win32ProfileApplication.h"

#include "core/File.h"
#include "core/Output.h"
#include "core/win32/Win32FileManager.h"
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
  if (output_file_ == nullptr) {
    String text(line.Text(), line.Length());
    text += '\n';
    GetOutput()->Write(text.Text(), text.Length());
    return;
  }
  String text(line.Text(), line.Length());
  text += "\r\n";
  if (output_file_->Write(text) != text.Length()) NoteWriteFailure(output_file_->Error());
}

bool Win32ProfileApplication::SameFile(const char* first, const char* second) {
  return PathsNameOneFile(first, second);
}
