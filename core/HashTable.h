// HashTable<T>: a chained hash table of item pointers keyed by text (or by a 32-bit integer).
// Items keep the index Insert gave them while they stay in the table; First/Next walk the
// items in index order, which is insertion order. Each chain is sorted by key: shorter keys
// first, keys of equal length byte-wise (without regard to case or as unsigned bytes); equal
// keys keep insertion order, so Find returns the earliest. An owning table deletes the items
// it still holds when cleared or destroyed; Remove hands its item to the caller.
//
// The bucket count and the item arrays start at the sizes given to the constructor and grow
// geometrically as the table fills, so insertion stays constant-time on average.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/JenkinsHash.h"
#include "core/String.h"

// How keys of equal length compare in a table.
enum class HashKeyOrder {
    kPerTable,  // without regard to case when the table is case-insensitive, else exact
    kNoCase,    // always without regard to case (CompareNoCase)
    kExact,     // always as unsigned bytes
};

// The key of an item of HashTable<T>. Specialize for each item type with either
//     static const char* Key(const T* item, int* length);   // text key
// or
//     static int32_t IntegerKey(const T* item);              // integer key, numeric order
// and, optionally, `static constexpr HashKeyOrder kOrder` (default kPerTable).
// A table keyed by integers takes keys as their four bytes in little-endian order, length 4.
// Instead, a subclass may override Hash and both Compare operations.
template <class T>
struct HashTableKey {};

template <class T>
concept HashTableTextKey = requires(const T* item, int* length) {
    HashTableKey<T>::Key(item, length);
};
template <class T>
concept HashTableIntegerKey = requires(const T* item) {
    HashTableKey<T>::IntegerKey(item);
};

template <>
struct HashTableKey<String> {
    static const char* Key(const String* item, int* length) {
        *length = item->Length();
        return item->Text();
    }
    static constexpr HashKeyOrder kOrder = HashKeyOrder::kNoCase;
};

template <class T>
class HashTable {
   public:
    // bucketBits: log2 of the initial bucket count; capacity: initial item slots.
    HashTable(int ownsItems, int caseInsensitive, int bucketBits, int capacity);
    virtual ~HashTable();

    // Deletes the items when owning and empties the table.
    virtual void Clear();
    // The 32-bit hash of the item's key (HashKey of it); the table masks it to its buckets.
    virtual uint32_t Hash(const T* item);
    // Sign of the item's key against key (-1, 0, 1): length first, then the bytes.
    virtual int Compare(const T* item, const char* key, int length);
    // Sign of the first item's key against the second's.
    virtual int Compare(const T* item, const T* other);

    // lookup2 with initial value 0 over the key (lowercased in a case-insensitive table);
    // length -1 means NUL-terminated.
    uint32_t HashKey(const char* key, int length = -1) const;
    // Stores the item at the next index and links it after every equal key. No duplicate check.
    int Insert(T* item);
    T* Find(const char* key, int length = -1);
    // Unlinks the first item with the key and returns it (not deleted), or null.
    T* Remove(const char* key, int length = -1);
    T* First();
    T* Next();
    // One past the highest index in use (slots freed in the middle stay counted).
    int Count() const { return count_; }
    int OwnsItems() const { return owns_items_; }
    int CaseInsensitive() const { return case_insensitive_; }

    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

   protected:
    int CompareKeys(const char* a, int a_length, const char* b, int b_length) const;

   private:
    static constexpr int kMinGrowth = 512;
    static constexpr int kMaxBuckets = 1 << 30;

    void GrowItems();
    void DoubleBuckets();
    void Link(int index);
    void DeleteItems();
    int BucketOf(uint32_t hash) const { return static_cast<int>(hash & (bucket_count_ - 1u)); }

    int owns_items_;
    int case_insensitive_;
    int* buckets_ = nullptr;
    int bucket_count_ = 0;
    int* next_ = nullptr;
    // The hash of each slot's item: lookups skip other keys without touching their items,
    // and growing the buckets moves no item.
    uint32_t* hashes_ = nullptr;
    T** items_ = nullptr;
    int capacity_ = 0;
    int count_ = 0;
    int cursor_ = 0;
};

template <class T>
HashTable<T>::HashTable(int ownsItems, int caseInsensitive, int bucketBits, int capacity)
    : owns_items_(ownsItems), case_insensitive_(caseInsensitive) {
    int bits = bucketBits & 31;
    if (bits > 30) bits = 30;
    bucket_count_ = 1 << bits;
    buckets_ = new int[bucket_count_];
    std::memset(buckets_, 0xFF, sizeof(int) * bucket_count_);
    capacity_ = capacity > 0 ? capacity : kMinGrowth;
    next_ = new int[capacity_];
    std::memset(next_, 0xFF, sizeof(int) * capacity_);
    hashes_ = new uint32_t[capacity_]();
    items_ = new T*[capacity_]();
}

template <class T>
HashTable<T>::~HashTable() {
    DeleteItems();
    delete[] buckets_;
    delete[] next_;
    delete[] hashes_;
    delete[] items_;
}

template <class T>
void HashTable<T>::DeleteItems() {
    if (!owns_items_) return;
    for (int i = 0; i < count_; i++) {
        delete items_[i];
        items_[i] = nullptr;
    }
}

template <class T>
void HashTable<T>::Clear() {
    DeleteItems();
    std::memset(buckets_, 0xFF, sizeof(int) * bucket_count_);
    std::memset(next_, 0xFF, sizeof(int) * capacity_);
    for (int i = 0; i < count_; i++) items_[i] = nullptr;
    count_ = 0;
    cursor_ = 0;
}

template <class T>
uint32_t HashTable<T>::HashKey(const char* key, int length) const {
    if (length < 0) length = static_cast<int>(std::strlen(key));
    return case_insensitive_ ? JenkinsHashNoCase(key, length, 0) : JenkinsHash(key, length, 0);
}

template <class T>
int HashTable<T>::CompareKeys(const char* a, int a_length, const char* b, int b_length) const {
    if (a_length != b_length) return a_length < b_length ? -1 : 1;
    HashKeyOrder order = HashKeyOrder::kPerTable;
    if constexpr (requires { HashTableKey<T>::kOrder; }) order = HashTableKey<T>::kOrder;
    bool no_case = order == HashKeyOrder::kNoCase ||
                   (order == HashKeyOrder::kPerTable && case_insensitive_ != 0);
    if (no_case) return CompareNoCase(a, b, a_length);
    int d = std::memcmp(a, b, a_length);
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

template <class T>
uint32_t HashTable<T>::Hash(const T* item) {
    if constexpr (HashTableIntegerKey<T>) {
        uint32_t v = static_cast<uint32_t>(HashTableKey<T>::IntegerKey(item));
        char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                         static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
        return HashKey(bytes, 4);
    } else if constexpr (HashTableTextKey<T>) {
        int length = 0;
        const char* key = HashTableKey<T>::Key(item, &length);
        return HashKey(key, length);
    } else {
        std::abort();  // without a HashTableKey<T>, a subclass must override Hash
    }
}

template <class T>
int HashTable<T>::Compare(const T* item, const char* key, int length) {
    if constexpr (HashTableIntegerKey<T>) {
        int32_t a = HashTableKey<T>::IntegerKey(item);
        const unsigned char* k = reinterpret_cast<const unsigned char*>(key);
        int32_t b = length < 4 ? 0
                               : static_cast<int32_t>(k[0] | (k[1] << 8) | (k[2] << 16) |
                                                      (static_cast<uint32_t>(k[3]) << 24));
        return a < b ? -1 : (a > b ? 1 : 0);
    } else if constexpr (HashTableTextKey<T>) {
        int n = 0;
        const char* own = HashTableKey<T>::Key(item, &n);
        return CompareKeys(own, n, key, length);
    } else {
        std::abort();  // without a HashTableKey<T>, a subclass must override Compare
    }
}

template <class T>
int HashTable<T>::Compare(const T* item, const T* other) {
    if constexpr (HashTableIntegerKey<T>) {
        int32_t a = HashTableKey<T>::IntegerKey(item);
        int32_t b = HashTableKey<T>::IntegerKey(other);
        return a < b ? -1 : (a > b ? 1 : 0);
    } else if constexpr (HashTableTextKey<T>) {
        int n = 0;
        const char* key = HashTableKey<T>::Key(other, &n);
        return Compare(item, key, n);
    } else {
        std::abort();  // without a HashTableKey<T>, a subclass must override Compare
    }
}

template <class T>
void HashTable<T>::GrowItems() {
    int capacity = capacity_ + (capacity_ > kMinGrowth ? capacity_ : kMinGrowth);
    int* next = new int[capacity];
    uint32_t* hashes = new uint32_t[capacity]();
    T** items = new T*[capacity]();
    std::memcpy(next, next_, sizeof(int) * capacity_);
    std::memset(next + capacity_, 0xFF, sizeof(int) * (capacity - capacity_));
    std::memcpy(hashes, hashes_, sizeof(uint32_t) * capacity_);
    std::memcpy(items, items_, sizeof(T*) * capacity_);
    delete[] next_;
    delete[] hashes_;
    delete[] items_;
    next_ = next;
    hashes_ = hashes;
    items_ = items;
    capacity_ = capacity;
}

template <class T>
void HashTable<T>::Link(int index) {
    T* item = items_[index];
    int bucket = BucketOf(hashes_[index]);
    int previous = -1;
    int current = buckets_[bucket];
    while (current != -1 && Compare(item, items_[current]) >= 0) {
        previous = current;
        current = next_[current];
    }
    next_[index] = current;
    if (previous == -1) {
        buckets_[bucket] = index;
    } else {
        next_[previous] = index;
    }
}

// Each chain splits into two chains, each keeping the order of the old one, so no key is
// compared again.
template <class T>
void HashTable<T>::DoubleBuckets() {
    int old_count = bucket_count_;
    int* buckets = new int[2 * old_count];
    std::memset(buckets, 0xFF, sizeof(int) * 2 * old_count);
    bucket_count_ = 2 * old_count;
    for (int b = 0; b < old_count; b++) {
        int tails[2] = {-1, -1};
        for (int i = buckets_[b]; i != -1;) {
            int following = next_[i];
            int half = BucketOf(hashes_[i]) == b ? 0 : 1;
            if (tails[half] == -1) {
                buckets[b + half * old_count] = i;
            } else {
                next_[tails[half]] = i;
            }
            tails[half] = i;
            next_[i] = -1;
            i = following;
        }
    }
    delete[] buckets_;
    buckets_ = buckets;
}

template <class T>
int HashTable<T>::Insert(T* item) {
    if (count_ == capacity_) GrowItems();
    if (count_ >= bucket_count_ && bucket_count_ < kMaxBuckets) DoubleBuckets();
    int index = count_;
    items_[index] = item;
    hashes_[index] = Hash(item);
    next_[index] = -1;
    Link(index);
    count_++;
    return index;
}

template <class T>
T* HashTable<T>::Find(const char* key, int length) {
    if (length < 0) length = static_cast<int>(std::strlen(key));
    uint32_t hash = HashKey(key, length);
    for (int i = buckets_[BucketOf(hash)]; i != -1; i = next_[i]) {
        if (hashes_[i] != hash) continue;
        int c = Compare(items_[i], key, length);
        if (c == 0) return items_[i];
        if (c > 0) break;
    }
    return nullptr;
}

template <class T>
T* HashTable<T>::Remove(const char* key, int length) {
    if (length < 0) length = static_cast<int>(std::strlen(key));
    uint32_t hash = HashKey(key, length);
    int bucket = BucketOf(hash);
    int previous = -1;
    for (int i = buckets_[bucket]; i != -1; previous = i, i = next_[i]) {
        if (hashes_[i] != hash) continue;
        int c = Compare(items_[i], key, length);
        if (c > 0) break;
        if (c != 0) continue;
        T* item = items_[i];
        if (previous == -1) {
            buckets_[bucket] = next_[i];
        } else {
            next_[previous] = next_[i];
        }
        items_[i] = nullptr;
        next_[i] = -1;
        while (count_ > 0 && items_[count_ - 1] == nullptr) count_--;
        return item;
    }
    return nullptr;
}

template <class T>
T* HashTable<T>::First() {
    cursor_ = 0;
    while (cursor_ < count_ && items_[cursor_] == nullptr) cursor_++;
    return cursor_ < count_ ? items_[cursor_] : nullptr;
}

template <class T>
T* HashTable<T>::Next() {
    if (cursor_ < count_) cursor_++;
    while (cursor_ < count_ && items_[cursor_] == nullptr) cursor_++;
    return cursor_ < count_ ? items_[cursor_] : nullptr;
}
