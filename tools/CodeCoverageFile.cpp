#include "tools/CodeCoverageFile.h"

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
    String text;
    char prefix[kPrefixSize];
    for (int32_t number = 1; source_->ReadLine(text); ++number) {
        const CodeCoverageLine* entry = hits_.Find(number);
        if (entry != nullptr && entry->hits != 0) {
            std::snprintf(prefix, sizeof prefix, "%7d: %6d:", entry->hits, number);
        } else if (!known || code_lines.Find(number) != nullptr) {
            std::snprintf(prefix, sizeof prefix, "#######: %6d:", number);
        } else {
            std::snprintf(prefix, sizeof prefix, "      -: %6d:", number);
        }
        application_->WriteLine(String(prefix) + text);
    }
    if (source_->ReadFailed()) return false;
    // The source is done with: its descriptor and buffer go now, not after the
    // last listing.
    source_->Close();
    return true;
}
