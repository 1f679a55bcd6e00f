#include "tools/CodeCoverageFile.h"

#include <climits>

#include "tools/CodeCoverageApplication.h"
#include "tools/TextFile.h"

namespace {

constexpr int kPrefixSize = 48;

// Writes |value| in decimal, right-aligned in |width| places (more when it
// needs more); returns the end.
char* PutNumber(char* at, uint64_t value, int width) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = count; i < width; ++i) *at++ = ' ';
    while (count > 0) *at++ = digits[--count];
    return at;
}

char* PutText(char* at, const char* text) {
    while (*text != '\0') *at++ = *text++;
    return at;
}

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
    static const char kSource[] = "      -:      0:Source:";
    static const char kWarning[] =
        "      -:      0:Warning: Unable to determine code lines through compilation";
    application_->WriteLine(kSource, sizeof kSource - 1, name_.Text(), name_.Length());
    CodeLineTree code_lines;
    bool known = application_->FindCodeLines(name_, code_lines);
    if (!known) application_->WriteLine(kWarning, sizeof kWarning - 1, nullptr, 0);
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
        // "%7d: %6d:" with the hits, else "#######" or "      -" for them.
        char* end = prefix;
        if (entry != nullptr && entry->hits != 0) {
            end = PutNumber(end, static_cast<uint64_t>(entry->hits), 7);
        } else if (!known || (numbered && code_lines.Find(line) != nullptr)) {
            end = PutText(end, "#######");
        } else {
            end = PutText(end, "      -");
        }
        end = PutText(end, ": ");
        end = PutNumber(end, static_cast<uint64_t>(number), 6);
        *end++ = ':';
        application_->WriteLine(prefix, static_cast<int32_t>(end - prefix), text, length);
    }
    if (source_->ReadFailed()) return false;
    // The source is done with: its descriptor and buffer go now, not after the
    // last listing.
    source_->Close();
    return true;
}
