// HashChains: the bucket heads and chain links of a table whose entries are found by a text
// without regard to case. The bucket of a text is its case-insensitive lookup2 hash masked to
// the bucket count; each chain is ordered by text length, then by case-insensitive byte
// order, entries with equal texts in the order added. The entries themselves live in the
// owning table; TextOf(index, &length) gives an entry's text (null when it has none).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "assembler/LittleEndian.h"
#include "core/JenkinsHash.h"
#include "core/String.h"

class HashChains {
   public:
    // A file names buckets in 16 signed bits, so only buckets below this can be non-empty in
    // a table read from one; the others are not stored.
    static constexpr int32_t kAddressableBuckets = 32768;

    explicit HashChains(int32_t bucket_bits)
        : bucket_bits_(bucket_bits), bucket_count_(1u << (bucket_bits & 31)) {
        heads_.assign(bucket_count_ < kAddressableBuckets ? bucket_count_ : kAddressableBuckets,
                      -1);
    }

    int32_t BucketBits() const { return bucket_bits_; }
    int32_t UsedBuckets() const { return used_buckets_; }
    int32_t Next(int32_t index) const { return next_[static_cast<size_t>(index)]; }

    uint32_t BucketOf(const char* text, int32_t length) const {
        return JenkinsHashNoCase(text, static_cast<uint32_t>(length), 0) & (bucket_count_ - 1);
    }

    // Links the next entry (index = the number linked so far) into its text's chain.
    template <class TextOf>
    void Link(const char* text, int32_t length, TextOf text_of) {
        int32_t index = static_cast<int32_t>(next_.size());
        next_.push_back(-1);
        uint32_t bucket = BucketOf(text, length);
        if (bucket >= heads_.size()) heads_.resize(bucket_count_, -1);
        int32_t& head = heads_[bucket];
        if (head < 0) {
            head = index;
            ++used_buckets_;
            return;
        }
        int32_t previous = -1;
        int32_t current = head;
        while (current >= 0) {
            int32_t other_length = 0;
            const char* other = text_of(current, &other_length);
            if (Order(other, other_length, text, length) > 0) break;
            previous = current;
            current = next_[static_cast<size_t>(current)];
        }
        next_[static_cast<size_t>(index)] = current;
        if (previous < 0) {
            head = index;
        } else {
            next_[static_cast<size_t>(previous)] = index;
        }
    }

    // The first entry whose text equals the text without regard to case, or -1.
    template <class TextOf>
    int32_t Find(const char* text, int32_t length, TextOf text_of) const {
        uint32_t bucket = BucketOf(text, length);
        int32_t current = bucket < heads_.size() ? heads_[bucket] : -1;
        // A chain read from a file may loop; no walk takes more steps than there are entries.
        size_t steps = 0;
        while (current >= 0 && current < static_cast<int32_t>(next_.size()) &&
               steps++ < next_.size()) {
            int32_t other_length = 0;
            const char* other = text_of(current, &other_length);
            if (other != nullptr) {
                int order = Order(other, other_length, text, length);
                if (order == 0) return current;
                if (order > 0) break;
            }
            current = next_[static_cast<size_t>(current)];
        }
        return -1;
    }

    // The header's first three fields: u16 non-empty buckets, u8 bucket bits; the caller
    // adds the entry count (and whatever else its header holds).
    void PutHeaderStart(std::string& out) const {
        PutU16(out, static_cast<uint32_t>(used_buckets_));
        PutU8(out, static_cast<uint32_t>(bucket_bits_));
    }

    // One {u16 bucket, u32 first} record per non-empty bucket, ascending.
    void PutBuckets(std::string& out) const {
        for (size_t bucket = 0; bucket < heads_.size(); ++bucket) {
            if (heads_[bucket] < 0) continue;
            PutU16(out, static_cast<uint32_t>(bucket));
            PutU32(out, static_cast<uint32_t>(heads_[bucket]));
        }
    }

    // Checks the bucket numbers of `used_buckets` records against the bucket count.
    static bool BucketsInRange(int32_t bucket_bits, int32_t used_buckets,
                               const std::string& buckets) {
        uint32_t bucket_count = 1u << (bucket_bits & 31);
        for (int32_t i = 0; i < used_buckets; ++i) {
            const unsigned char* record =
                reinterpret_cast<const unsigned char*>(buckets.data()) + i * 6;
            int32_t bucket = static_cast<int16_t>(GetU16(record));
            if (bucket < 0 || static_cast<uint32_t>(bucket) >= bucket_count) return false;
        }
        return true;
    }

    // Replaces the chains with those read from a file: bucket records and next links, each
    // checked to name an entry below `count`. Returns null, or the failure's message.
    const char* Load(int32_t bucket_bits, int32_t used_buckets, const std::string& buckets,
                     const std::vector<int32_t>& next, const char* bucket_message,
                     const char* link_message) {
        uint32_t bucket_count = 1u << (bucket_bits & 31);
        std::vector<int32_t> heads(
            bucket_count < kAddressableBuckets ? bucket_count : kAddressableBuckets, -1);
        int32_t count = static_cast<int32_t>(next.size());
        for (int32_t i = 0; i < used_buckets; ++i) {
            const unsigned char* record =
                reinterpret_cast<const unsigned char*>(buckets.data()) + i * 6;
            int32_t bucket = static_cast<int16_t>(GetU16(record));
            uint32_t first = GetU32(record + 2);
            if (bucket < 0 || static_cast<uint32_t>(bucket) >= bucket_count) return bucket_message;
            if (first >= static_cast<uint32_t>(count)) return link_message;
            heads[static_cast<size_t>(bucket)] = static_cast<int32_t>(first);
        }
        for (int32_t link : next) {
            if (link < -1 || link >= count) return link_message;
        }
        bucket_bits_ = bucket_bits;
        bucket_count_ = bucket_count;
        used_buckets_ = used_buckets;
        heads_ = std::move(heads);
        next_ = next;
        return nullptr;
    }

   private:
    static int Order(const char* a, int32_t a_length, const char* b, int32_t b_length) {
        if (a_length != b_length) return a_length < b_length ? -1 : 1;
        return CompareNoCase(a, b, a_length);
    }

    int32_t bucket_bits_;
    uint32_t bucket_count_;
    int32_t used_buckets_ = 0;
    std::vector<int32_t> heads_;
    std::vector<int32_t> next_;
};
