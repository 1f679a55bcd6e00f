// Runs every reader of the compiled-file store over one file's bytes: the dictionary, the
// variable tables of each section, the code segments and raw section reads. Shared by the store's
// mutation tests and its fuzz target.
#pragma once

#include <cstdint>

#include "tests/values/StoreTestSupport.h"
#include "values/Dictionary.h"
#include "values/Segment.h"
#include "values/SegmentManager.h"
#include "values/VariableHash.h"

// Runs every reader over the bytes; returns how many succeeded.
inline int ReadCompiledFile(const Bytes& bytes) {
    MemoryFileManager files;
    TaggedFile file(&files);
    if (!OpenBytes(files, file, bytes)) return 0;
    int succeeded = 1;
    Dictionary dictionary;
    succeeded += dictionary.Read(file) ? 1 : 0;
    for (const char* tag : {"glbl", "syst", "dict", "segs"}) {
        VariableHash table(&dictionary, 8, 4, 0);
        if (table.ReadSection(&file, TaggedFile::Tag(tag))) {
            ++succeeded;
            // Walk what was read: every lookup must stay inside the table.
            for (int32_t i = 0; i < dictionary.Count(); ++i) {
                int32_t length = 0;
                const char* name = dictionary.Get(i, &length);
                table.Find(-1, name, length, nullptr);
            }
        }
    }
    SegmentManager segments;
    if (segments.Read(file) == 1) {
        ++succeeded;
        for (int32_t i = 0; i < segments.Count(); ++i) {
            int32_t word = 0;
            const Segment* segment = segments.GetSegment(i);
            for (int32_t at = 0; at >= 0 && at < segment->Size();)
                at = segment->ReadInt32(at, word);
        }
    }
    char buffer[64];
    for (int32_t offset : {0, 7, 100, -5}) file.ReadAt(TaggedFile::Tag("dict"), offset, buffer, 64);
    return succeeded;
}
