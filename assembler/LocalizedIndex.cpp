// A language's key index and its section.
//
// Section layout (little-endian): header, 11 bytes: u16 non-empty buckets, u8 bucket bits,
// u32 entries, u32 reserved (0); one {u16 bucket, u32 first} record per non-empty bucket,
// ascending; per entry {u32 key (dictionary index), u32 next, u32 chain head}.
#include "assembler/LocalizedIndex.h"

#include <algorithm>
#include <string>

#include "assembler/LittleEndian.h"
#include "assembler/SectionReader.h"
#include "values/Dictionary.h"
#include "values/TaggedFile.h"

namespace {

// Tag of four zero bytes: files below kFirstVersionWithAllLanguages keep their only language index
// under it, and Read falls back to it when another tag is missing.
constexpr uint32_t kFirstLanguageTag = 0;
constexpr uint32_t kFirstVersionWithAllLanguages = 0x10008;

// Sizes follow the layout: header 2 + 1 + 4 + 4 = 11 bytes, bucket record 2 + 4 = 6, entry 3 × 4 =
// 12.
constexpr int kHeaderSize = 11;
constexpr int kBucketRecordSize = 6;
constexpr int kEntrySize = 12;
constexpr int32_t kMaxBucketBits = 32;
constexpr int64_t kMaxBucketCount = 0x1FFFFFFF;
constexpr uint32_t kMaxEntries = 0x0AAAAAAA;

}  // namespace

// capacity_ is the counted capacity that Capacity() reports and Add steps by kGrowth, kept apart
// from the vector's own capacity.
LocalizedIndex::LocalizedIndex(Dictionary* dictionary, int32_t language_number, int32_t bucket_bits,
                               int32_t capacity)
    : language_number_(language_number),
      chains_(bucket_bits),
      capacity_(capacity),
      dictionary_(dictionary) {
    entries_.reserve(static_cast<size_t>(capacity_));
}

// Takes the other index's chains and entries but reads every key's text from the given dictionary,
// so that dictionary must hold texts for the same key indexes.
LocalizedIndex::LocalizedIndex(Dictionary* dictionary, const LocalizedIndex& other)
    : language_number_(other.language_number_),
      chains_(other.chains_),
      capacity_(other.capacity_),
      entries_(other.entries_),
      dictionary_(dictionary) {}

// Text source handed to HashChains: it maps an entry index to its key's text, so the chains
// compare texts without storing them.
const char* LocalizedIndex::KeyText(int32_t index, int32_t* length) const {
    return dictionary_->Get(entries_[static_cast<size_t>(index)].key, length);
}

int32_t LocalizedIndex::Add(int32_t key, int32_t chain_head) {
    int32_t length = 0;
    const char* text = dictionary_->Get(key, &length);
    if (text == nullptr) return -1;
    // E.g. with 128 entries and capacity_ 128, the 129th Add raises capacity_ to 256; the next
    // raise comes at the 257th.
    if (Count() == capacity_) {
        // The counted capacity steps by kGrowth; the vector itself grows geometrically (a
        // reserve of each step would copy it once per step).
        capacity_ += kGrowth;
    }
    entries_.push_back(Entry{key, chain_head});
    chains_.Link(text, length, [this](int32_t i, int32_t* l) { return KeyText(i, l); });
    return Count() - 1;
}

// Matches by the key's text, not its index, so another dictionary index with the same text finds
// the entry; an unknown key index gives null, and EntryAt turns any index outside the entries into
// null.
const LocalizedIndex::Entry* LocalizedIndex::Find(int32_t key) const {
    int32_t length = 0;
    const char* text = dictionary_->Get(key, &length);
    if (text == nullptr) return nullptr;
    int32_t index =
        chains_.Find(text, length, [this](int32_t i, int32_t* l) { return KeyText(i, l); });
    return EntryAt(index);
}

// The section is built whole in memory, with chain links taken from chains_ since Entry holds
// none; 3 entries over 2 non-empty buckets take 11 + 12 + 36 = 59 bytes.
bool LocalizedIndex::Write(TaggedFile& file, uint32_t tag) {
    std::string bytes;
    chains_.PutHeaderStart(bytes);
    PutU32(bytes, static_cast<uint32_t>(Count()));
    PutU32(bytes, 0);
    chains_.PutBuckets(bytes);
    for (int32_t i = 0; i < Count(); ++i) {
        PutU32(bytes, static_cast<uint32_t>(entries_[static_cast<size_t>(i)].key));
        PutU32(bytes, static_cast<uint32_t>(chains_.Next(i)));
        PutU32(bytes, static_cast<uint32_t>(entries_[static_cast<size_t>(i)].chain_head));
    }
    file.BeginSection(tag);
    if (file.Write(bytes.data(), static_cast<int32_t>(bytes.size())) !=
        static_cast<int32_t>(bytes.size())) {
        // On a short write the section is left without EndSection and the file's error is kept.
        error_ = file.Error();
        return false;
    }
    file.EndSection();
    return true;
}

// Every part is read and checked into locals first; chains_, entries_ and capacity_ change only
// after all checks pass, so a failure leaves them as they were with error_ set.
bool LocalizedIndex::Read(TaggedFile& file, uint32_t tag) {
    bool zero_tag = tag == kFirstLanguageTag;
    bool found = file.SeekSection(tag, nullptr);
    // E.g. an old file asked for language 2's tag has no such section and gives the first
    // language's index instead; a newer file gets no fallback.
    if (!found && !zero_tag && file.Version() < kFirstVersionWithAllLanguages) {
        found = file.SeekSection(kFirstLanguageTag, nullptr);
    }
    SectionReader reader(file);
    std::string bytes;
    auto short_read = [&]() {
        error_ = file.Error();
        if (error_.Length() == 0) error_.Assign("Unexpected end of file");
        return false;
    };
    auto fail = [&](const char* message) {
        error_.Assign(message);
        return false;
    };
    if (!found || !reader.Take(kHeaderSize, bytes)) return short_read();
    const unsigned char* header = reinterpret_cast<const unsigned char*>(bytes.data());
    // Both fields are read as signed, so a count of 0x8000 or more or a bit byte of 0x80 or more
    // turns negative and is rejected below.
    int32_t bucket_entries = static_cast<int16_t>(GetU16(header));
    int32_t bucket_bits = static_cast<int8_t>(header[2]);
    uint32_t count = GetU32(header + 3);
    if (bucket_bits < 0 || bucket_bits > kMaxBucketBits) {
        return fail("localized_index_header.bucket_bits out of range");
    }
    if ((int64_t{1} << (bucket_bits % 32)) > kMaxBucketCount) {
        return fail("read_bucket_size out of range");
    }
    if (count > kMaxEntries) return fail("localized_index_header.index_count out of range");
    if (bucket_entries < 0) return fail("localized_index_header.bucket_entries out of range");
    std::string buckets;
    if (!reader.Take(int64_t{bucket_entries} * kBucketRecordSize, buckets)) return short_read();
    if (!HashChains::BucketsInRange(bucket_bits, bucket_entries, buckets)) {
        return fail("localized_index_bucket.index out of range");
    }
    if (!reader.Take(int64_t{count} * kEntrySize, bytes)) return short_read();
    std::vector<Entry> entries(count);
    std::vector<int32_t> next(count);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* record =
            reinterpret_cast<const unsigned char*>(bytes.data()) + i * kEntrySize;
        entries[i].key = static_cast<int32_t>(GetU32(record));
        next[i] = static_cast<int32_t>(GetU32(record + 4));
        entries[i].chain_head = static_cast<int32_t>(GetU32(record + 8));
        int32_t length = 0;
        // One key without text in the dictionary fails the whole read.
        if (dictionary_->Get(entries[i].key, &length) == nullptr) {
            return fail("localized_index_entry.key out of range");
        }
    }
    // Loaded into a local HashChains so a bad bucket or link leaves chains_ untouched.
    HashChains chains(0);
    const char* message = chains.Load(bucket_bits, bucket_entries, buckets, next,
                                      "localized_index_bucket.index out of range",
                                      "localized_index_entry.next out of range");
    if (message != nullptr) return fail(message);
    chains_ = std::move(chains);
    entries_ = std::move(entries);
    // capacity_ equals the count read, so the next Add raises it by kGrowth.
    capacity_ = static_cast<int32_t>(count);
    file.ResetSection();
    return true;
}
