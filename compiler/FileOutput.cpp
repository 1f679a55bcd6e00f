/*
 * Passes buffered compiler output to a borrowed File and records the first write failure.
 */
#include "compiler/FileOutput.h"

#include "core/File.h"

FileOutput::FileOutput(File* file, int buffer_size) : CompilerOutput(buffer_size), file_(file) {}

int FileOutput::Sink(const char* data, int length) {
    // Once failed, later data is dropped without touching the file.
    if (failed_) return -1;
    long long written = file_->Write(data, length);
    if (written == length) return static_cast<int>(written);
    failed_ = true;
    error_text_ = written < 0 ? std::string(file_->Error().Text()) : std::string("Short write");
    if (error_text_.empty()) error_text_ = "Write failed";
    return -1;
}
