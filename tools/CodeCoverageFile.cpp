#include "tools/CodeCoverageFile.h"

#include <cinttypes>
#include <climits>
#include <cstdio>

#include "tools/CodeCoverageApplication.h"
#include "tools/TextFile.h"

namespace {

constexpr int kPrefixSize = 32;

}  // namespace

CodeCoverageFile::CodeCoverageFile(CodeCoverageApplication* application, const String& name,
                                   const String& path, TextFile* source)
    : application_(application),
      name_(name.Text(), name.Length()),
      path_(path.Text(), path.Length()),
      source_(source) {}

CodeCoverageFile::~CodeCoverageFile() { delete source_; }

void CodeCoverageFile::AddHit(int32_t line) {
    CodeCoverageLine* entry = hits_.Find(line);
    if (entry == nullptr) {
        entry = new CodeCoverageLine{line, 0};
        hits_.Insert(entry);
    }
    ++entry->hits;
}

const char* CodeCoverageFile::SourceError() const { return source_->LastError(); }

bool CodeCoverageFile::WriteListing() {
    application_->WriteLine(String("      -:      0:Source:") + name_);
    CodeLineTree code_lines;
    bool known = application_->FindCodeLines(name_, code_lines);
    if (!known) {
        application_->WriteLine(
            "      -:      0:Warning: Unable to determine code lines through compilation");
    }
    // The line is written from the reader's buffer, after its prefix: a long
    // source line is held once.
    const char* text = nullptr;
    int32_t length = 0;
    char prefix[kPrefixSize];
    // A source may hold more lines than a 32-bit count reaches; hits and code
    // lines are numbered in 32 bits, so none lies beyond.
    for (int64_t number = 1; source_->ReadLine(&text, &length); ++number) {
        const bool numbered = number <= INT32_MAX;
        const int line = numbered ? static_cast<int>(number) : 0;
        const CodeCoverageLine* entry = numbered ? hits_.Find(line) : nullptr;
        if (entry != nullptr && entry->hits != 0) {
            std::snprintf(prefix, sizeof prefix, "%7" PRId64 ": %6" PRId64 ":", entry->hits,
                          number);
        } else if (!known || (numbered && code_lines.Find(line) != nullptr)) {
            std::snprintf(prefix, sizeof prefix, "#######: %6" PRId64 ":", number);
        } else {
            std::snprintf(prefix, sizeof prefix, "      -: %6" PRId64 ":", number);
        }
        application_->WriteLine(String(prefix), text, length);
    }
    if (source_->ReadFailed()) return false;
    // The source is done with: its descriptor and buffer go now, not after the
    // last listing.
    source_->Close();
    return true;
}
