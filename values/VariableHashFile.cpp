// The layout of a variable table in a compiled file ("glbl", "syst", and each
// function's locals inside "func"): names by dictionary id, their order and
// the hash chains, no values. Little-endian, unpadded:
//
//   header  u16 non-empty buckets, u8 bucket bits, u32 entries       (7 bytes)
//   per non-empty bucket, ascending: u16 bucket, u32 head entry       (6 bytes)
//   per entry in order: u32 name id, u32 next entry (0xFFFFFFFF = end) (8 bytes)
//
// The reader takes files from anywhere: every count is checked against the
// section before anything is allocated from it, and every link and name id
// against what it refers to, so that walking a chain read from a file always
// ends inside the table.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "values/Dictionary.h"
#include "values/LittleEndian.h"
#include "values/TaggedFile.h"
#include "values/VariableHash.h"

namespace {

constexpr int32_t kHeaderSize = 7;
constexpr int32_t kBucketRecordSize = 6;
constexpr int32_t kEntryRecordSize = 8;
constexpr uint32_t kEndOfChain = 0xFFFFFFFFu;
constexpr int32_t kMaxBucketBits = 32;
constexpr uint32_t kMaxBucketCount = 0x1FFFFFFF;
// Bucket numbers are stored as signed 16-bit values, so no table of more
// buckets can be written; refusing them keeps a tiny header from making the
// reader allocate up to a gigabyte of buckets.
constexpr uint32_t kMaxStorableBuckets = 0x8000;
constexpr uint32_t kMaxVariableCount = 0x7FFFFFF;

}  // namespace

void VariableHash::AppendLayout(std::string& bytes) const {
    int32_t non_empty = 0;
    for (int32_t i = 0; i < bucket_count_; ++i) {
        if (buckets_[i] != -1) ++non_empty;
    }
    const size_t start = bytes.size();
    bytes.resize(start + size_t(kHeaderSize) + size_t(non_empty) * kBucketRecordSize +
                 size_t(count_) * kEntryRecordSize);
    uint8_t* at = reinterpret_cast<uint8_t*>(bytes.data()) + start;
    PutUint16(at, uint16_t(non_empty));
    at[2] = uint8_t(bucket_bits_);
    PutUint32(at + 3, uint32_t(count_));
    at += kHeaderSize;
    for (int32_t i = 0; i < bucket_count_; ++i) {
        if (buckets_[i] == -1) continue;
        PutUint16(at, uint16_t(i));
        PutUint32(at + 2, uint32_t(buckets_[i]));
        at += kBucketRecordSize;
    }
    for (int32_t i = 0; i < count_; ++i) {
        PutUint32(at, uint32_t(entries_[i].name_id));
        PutUint32(at + 4, uint32_t(next_[i]));
        at += kEntryRecordSize;
    }
}

bool VariableHash::Write(TaggedFile* file) {
    std::string bytes;
    AppendLayout(bytes);
    if (!file->WriteExactly(bytes.data(), int32_t(bytes.size()))) {
        SetError(file->Error());
        return false;
    }
    return true;
}

bool VariableHash::WriteSection(TaggedFile* file, uint32_t tag) {
    file->BeginSection(tag);
    if (!Write(file)) return false;
    file->EndSection();
    return true;
}

namespace {

// Every chain must run from its bucket to its end without meeting an entry
// twice; entries in no chain are allowed (a name the dictionary lacks).
bool ChainsEnd(const int32_t* buckets, int32_t bucket_count, const int32_t* next, int32_t count) {
    std::vector<bool> seen(size_t(count), false);
    for (int32_t b = 0; b < bucket_count; ++b) {
        for (int32_t i = buckets[b]; i != -1; i = next[i]) {
            if (seen[size_t(i)]) return false;
            seen[size_t(i)] = true;
        }
    }
    return true;
}

}  // namespace

bool VariableHash::Read(TaggedFile* file) {
    uint8_t header[kHeaderSize];
    if (!file->ReadExactly(header, kHeaderSize)) {
        SetError(file->Error());
        return false;
    }
    const int32_t bucket_entries = int16_t(GetUint16(header));
    const int32_t bits = int8_t(header[2]);
    const uint32_t variable_count = GetUint32(header + 3);
    if (bits < 0 || bits > kMaxBucketBits) {
        SetError(String("variable_hash_header.bucket_bits out of range"));
        return false;
    }
    const uint32_t bucket_count = uint32_t(1) << (uint32_t(bits) & 31);
    if (bucket_count > kMaxBucketCount || bucket_count > kMaxStorableBuckets) {
        SetError(String("read_bucket_size out of range"));
        return false;
    }
    if (variable_count > kMaxVariableCount) {
        SetError(String("variable_hash_header.variable_count out of range"));
        return false;
    }
    if (bucket_entries < 0) {
        SetError(String("variable_hash_header.bucket_entries out of range"));
        return false;
    }
    const int64_t records =
        int64_t(bucket_entries) * kBucketRecordSize + int64_t(variable_count) * kEntryRecordSize;
    if (records > file->Remaining()) {
        // What reading them would find; checked first so that nothing is
        // allocated for records the section does not hold.
        file->SetError(String("Unexpected end of file"));
        SetError(file->Error());
        return false;
    }

    const int32_t count = int32_t(variable_count);
    std::vector<uint8_t> bytes(static_cast<size_t>(records));
    if (!file->ReadExactly(bytes.data(), int32_t(records))) {
        SetError(file->Error());
        return false;
    }
    std::unique_ptr<int32_t[]> buckets(new int32_t[bucket_count]);
    std::unique_ptr<int32_t[]> next(new int32_t[size_t(count)]);
    std::unique_ptr<VariableHashEntry[]> entries(new VariableHashEntry[size_t(count)]);
    for (uint32_t b = 0; b < bucket_count; ++b) buckets[b] = -1;

    for (int32_t r = 0; r < bucket_entries; ++r) {
        const uint8_t* at = bytes.data() + size_t(r) * kBucketRecordSize;
        const int32_t index = int16_t(GetUint16(at));
        const uint32_t first = GetUint32(at + 2);
        if (index < 0 || uint32_t(index) >= bucket_count) {
            SetError(String("variable_hash_bucket.index out of range"));
            return false;
        }
        if (first != kEndOfChain && first >= variable_count) {
            SetError(String("variable_hash_bucket.first out of range"));
            return false;
        }
        buckets[index] = int32_t(first);
    }
    const uint8_t* records_at = bytes.data() + size_t(bucket_entries) * kBucketRecordSize;
    const int32_t names = dictionary_ != nullptr ? dictionary_->Count() : INT32_MAX;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* at = records_at + size_t(i) * kEntryRecordSize;
        const uint32_t name_id = GetUint32(at);
        const uint32_t link = GetUint32(at + 4);
        if (name_id >= uint32_t(names)) {
            SetError(String("variable_hash_entry.name_id out of range"));
            return false;
        }
        if (link != kEndOfChain && link >= variable_count) {
            SetError(String("variable_hash_entry.next out of range"));
            return false;
        }
        entries[i] = VariableHashEntry{int32_t(name_id), 0, nullptr};
        next[i] = int32_t(link);
    }
    if (!ChainsEnd(buckets.get(), int32_t(bucket_count), next.get(), count)) {
        SetError(String("variable_hash_entry.next out of range"));
        return false;
    }
    AdoptLayout(bits, buckets.release(), bucket_entries, next.release(), entries.release(), count,
                count);
    return true;
}

bool VariableHash::ReadSection(TaggedFile* file, uint32_t tag) {
    if (!file->SeekSection(tag, nullptr)) {
        SetError(file->Error());
        return false;
    }
    if (!Read(file)) return false;
    file->ResetSection();
    return true;
}
