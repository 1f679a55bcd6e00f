// The "locd" section: u32 entries, then per entry {u32 kind, u32 dictionary index, u32 next}.
#include "assembler/LocalizedDictionary.h"

#include <string>

#include "assembler/LittleEndian.h"
#include "assembler/SectionReader.h"
#include "values/Dictionary.h"
#include "values/TaggedFile.h"

namespace {

constexpr uint32_t kPiecesTag = TaggedFile::Tag("locd");
constexpr int kEntrySize = 12;
constexpr uint32_t kMaxEntries = 0x0AAAAAAA;

}  // namespace

int32_t LocalizedDictionary::Add(int32_t kind, int32_t index, int32_t next) {
    if (Count() == capacity_) {
        // The counted capacity steps by kGrowth; the vector itself grows geometrically (a
        // reserve of each step would copy it once per step).
        capacity_ += kGrowth;
    }
    entries_.push_back(Entry{kind, index, next});
    return Count() - 1;
}

const LocalizedDictionary::Entry* LocalizedDictionary::EntryAt(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &entries_[static_cast<size_t>(index)];
}

bool LocalizedDictionary::Write(TaggedFile& file) {
    std::string bytes;
    PutU32(bytes, static_cast<uint32_t>(Count()));
    for (const Entry& entry : entries_) {
        PutU32(bytes, static_cast<uint32_t>(entry.kind));
        PutU32(bytes, static_cast<uint32_t>(entry.index));
        PutU32(bytes, static_cast<uint32_t>(entry.next));
    }
    file.BeginSection(kPiecesTag);
    if (file.Write(bytes.data(), static_cast<int32_t>(bytes.size())) !=
        static_cast<int32_t>(bytes.size())) {
        error_ = file.Error();
        return false;
    }
    file.EndSection();
    return true;
}

bool LocalizedDictionary::Read(TaggedFile& file, const Dictionary* dictionary) {
    SectionReader reader(file);
    std::string bytes;
    if (!file.SeekSection(kPiecesTag, nullptr) || !reader.Take(4, bytes)) {
        error_ = file.Error();
        if (error_.Length() == 0) error_.Assign("Unexpected end of file");
        return false;
    }
    uint32_t count = GetU32(reinterpret_cast<const unsigned char*>(bytes.data()));
    if (count > kMaxEntries) {
        error_.Assign("loc_dictionary_header.entries out of range");
        return false;
    }
    if (!reader.Take(int64_t{count} * kEntrySize, bytes)) {
        error_ = file.Error();
        if (error_.Length() == 0) error_.Assign("Unexpected end of file");
        return false;
    }
    std::vector<Entry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* record =
            reinterpret_cast<const unsigned char*>(bytes.data()) + i * kEntrySize;
        Entry& entry = entries[i];
        entry.kind = static_cast<int32_t>(GetU32(record));
        entry.index = static_cast<int32_t>(GetU32(record + 4));
        entry.next = static_cast<int32_t>(GetU32(record + 8));
        if (entry.kind != kVariable && entry.kind != kLiteral) {
            error_.Assign("Invalid localized dictionary entry type");
            return false;
        }
        // Pieces are put in front of their chain, so a piece always links to an older one:
        // this also keeps a chain read from a file from looping.
        if (entry.next < -1 || entry.next >= static_cast<int32_t>(i)) {
            error_.Assign("loc_dictionary_entry.next out of range");
            return false;
        }
        int32_t length = 0;
        if (dictionary != nullptr && dictionary->Get(entry.index, &length) == nullptr) {
            error_.Assign("loc_dictionary_entry.index out of range");
            return false;
        }
    }
    entries_ = std::move(entries);
    capacity_ = static_cast<int32_t>(count);
    file.ResetSection();
    return true;
}
