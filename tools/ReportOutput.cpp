/*
 * Gathers report lines in one 64 KiB block and writes the block when it fills, on Flush, or when
 * SetFile changes the destination. Add copies data in pieces, flushing each time the block is
 * full. Flush keeps the first failure and its error text, and after that writes nothing more.
 * WriteLine ends each line with CR LF for a file and LF for the standard output.
 */
#include "tools/ReportOutput.h"

#include <cstring>

#include "core/File.h"
#include "core/FileManager.h"
#include "platform/OutputFile.h"
#include "platform/WinFile.h"
#include "tools/PlatformText.h"

namespace {

constexpr int kBlockSize = 64 * 1024;
constexpr int kErrorTextSize = 512;

}  // namespace

String ReportOutput::FailureMessage(const char* path, const String& error) {
    if (path == nullptr) return String("Unable to write to standard output: ") + error;
    return String("Unable to write '") + path + "': " + error;
}

File* ReportOutput::OpenFile(FileManager* files, OutputFile& target, const char* path,
                             String& message) {
    if (!target.Prepare()) {
        message = String("Unable to open '") + path + "': " + target.Error().c_str();
        return nullptr;
    }
    File* file =
        files->Open(target.WritePath(), FileManager::kOpenWrite | FileManager::kOpenCreate |
                                            FileManager::kOpenTruncate);
    if (file == nullptr) {
        message = String("Unable to open '") + path + "': " + files->Error();
        target.Discard();
    }
    return file;
}

ReportOutput::ReportOutput() : block_(new char[kBlockSize]) {}

ReportOutput::~ReportOutput() { delete[] block_; }

// This runs before every line. When the destination is the same it returns at once, so only a
// change of destination flushes the block.
void ReportOutput::SetFile(File* file) {
    if (file == file_) return;
    Flush();
    file_ = file;
}

void ReportOutput::WriteLine(const String& line) {
    WriteLine(line.Text(), line.Length(), nullptr, 0);
}

bool ReportOutput::AddText(const char* text, int length) {
    const char* nul = static_cast<const char*>(std::memchr(text, '\0', length));
    Add(text, nul != nullptr ? static_cast<int>(nul - text) : length);
    return nul == nullptr;
}

void ReportOutput::WriteLine(const char* head, int head_length, const char* tail, int tail_length) {
    // A NUL in the head ends the line there: the tail is skipped, but the line end is still added.
    if (AddText(head, head_length) && tail_length > 0) AddText(tail, tail_length);
    if (file_ != nullptr) {
        Add("\r\n", 2);
    } else {
        Add("\n", 1);
    }
}

void ReportOutput::Add(const char* data, int length) {
    while (length > 0) {
        if (used_ == kBlockSize && !Flush()) return;
        // The piece is what still fits: with 65530 bytes used and 10 to add, 6 are copied, the
        // block is flushed, then the other 4 follow.
        int piece = kBlockSize - used_ < length ? kBlockSize - used_ : length;
        std::memcpy(block_ + used_, data, piece);
        used_ += piece;
        data += piece;
        length -= piece;
    }
}

bool ReportOutput::Flush() {
    // The block is emptied even when the write fails, so later lines are dropped rather than held.
    int waiting = used_;
    used_ = 0;
    if (failed_ || waiting == 0) return !failed_;
    if (file_ != nullptr) {
        if (file_->Write(block_, waiting) != waiting) {
            failed_ = true;
            error_ = file_->Error();
        }
        return !failed_;
    }
    DWORD written = 0;
    if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), block_, static_cast<DWORD>(waiting), &written,
                   nullptr)) {
        char text[kErrorTextSize];
        failed_ = true;
        error_.Assign(LastSystemErrorText(text, sizeof text));
    }
    return !failed_;
}
