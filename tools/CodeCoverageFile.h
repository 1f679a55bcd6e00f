// CodeCoverageFile: one source file named by the log's trace records: the
// hits per line and the source itself, opened when the name was first seen
// and read when its annotated listing is written.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "tools/CoverageTrees.h"

class CodeCoverageApplication;
class TextFile;

class CodeCoverageFile {
   public:
    // Takes over |source|, which is open. |name| is the name in the log,
    // |path| the path the source was opened by.
    CodeCoverageFile(CodeCoverageApplication* application, const String& name, const String& path,
                     TextFile* source);
    virtual ~CodeCoverageFile();
    CodeCoverageFile(const CodeCoverageFile&) = delete;
    CodeCoverageFile& operator=(const CodeCoverageFile&) = delete;

    void AddHit(int32_t line);
    // Writes the listing: a header line, then every source line with its hits,
    // a mark for a code line never hit, or a dash for a line without code.
    // False when reading the source failed part-way; the listing then ends
    // early. After a complete listing the source is closed.
    bool WriteListing();

    const String& Name() const { return name_; }
    const String& Path() const { return path_; }
    // The text of the last failure of the source.
    const char* SourceError() const;

   private:
    CodeCoverageApplication* application_;
    String name_;
    String path_;
    CodeCoverageLineTree hits_;
    TextFile* source_;
};
