// Compiler output that goes to a file. A failed write is remembered: later
// writes are dropped, and `Failed` and `ErrorText` tell the owner what went
// wrong, so that a full disk never passes for a complete output.
#pragma once

#include <string>

#include "compiler/CompilerOutput.h"

class File;

class FileOutput : public CompilerOutput {
   public:
    // The file is borrowed; its owner deletes it after this object.
    FileOutput(File* file, int buffer_size);

    int Sink(const char* data, int length) override;

    bool Failed() const { return failed_; }
    const std::string& ErrorText() const { return error_text_; }

   private:
    File* file_;
    bool failed_ = false;
    std::string error_text_;
};
