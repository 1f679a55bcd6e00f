/*
 * Keeps a variable table in flat arrays that grow in place. entries_ holds the name id, level and
 * Variable of each entry; next_ links the entries into per-bucket chains whose heads sit in
 * buckets_; chain_lengths_ counts each chain until it is long enough to get an index. Insert
 * appends an entry, growing the arrays through Grow when full, and then Link places it in its
 * chain, either by walking it or through the index. FindIndex, ClearValue and Lookup walk from
 * WalkStart and stop early because chains are sorted. The copying constructors and AdoptLayout
 * rebuild every array at once.
 */
#include "values/VariableHash.h"

#include <algorithm>
#include <cstring>

#include "core/JenkinsHash.h"
#include "core/List.h"
#include "values/Dictionary.h"
#include "values/ReferenceVariable.h"
#include "values/Variable.h"
#include "values/VariableHashIndex.h"
#include "values/VariableList.h"

namespace {

int32_t* NewLinks(int32_t n) {
    // Every link starts at -1, which IsEntry rejects. At least one slot is made, so a size of zero
    // still gives an array to delete.
    int32_t* links = new int32_t[n > 0 ? n : 1];
    std::fill(links, links + (n > 0 ? n : 1), -1);
    return links;
}

// Entries are zero-initialised, so their Variable pointers start null.
VariableHashEntry* NewEntries(int32_t n) { return new VariableHashEntry[n > 0 ? n : 1](); }

}  // namespace

VariableHash::VariableHash(Dictionary* dictionary, int32_t bucketBits, int32_t capacity,
                           int32_t count)
    : bucket_bits_(bucketBits),
      bucket_count_(static_cast<int32_t>(1u << (static_cast<uint32_t>(bucketBits) & 31))),
      capacity_(capacity > 0 ? capacity : 0),
      count_(count > 0 && count <= capacity_ ? count : 0),
      dictionary_(dictionary) {
    buckets_ = NewLinks(bucket_count_);
    chain_lengths_ = new uint8_t[size_t(bucket_count_)]();
    next_ = NewLinks(capacity_);
    entries_ = NewEntries(capacity_);
}

VariableHash::VariableHash(const VariableHash* layout) : dictionary_(layout->dictionary_) {
    CopyLayout(layout);
    // Variables stay null from NewEntries; every slot, used or not, gets level -1.
    for (int32_t i = 0; i < capacity_; ++i) entries_[i].level = -1;
}

VariableHash::VariableHash(void* context, Dictionary* dictionary, const VariableHash* source,
                           bool cloneVariables)
    : dictionary_(dictionary) {
    CopyLayout(source);
    for (int32_t i = 0; i < count_; ++i) {
        entries_[i].level = source->entries_[i].level;
        Variable* v = source->entries_[i].variable;
        // Without cloneVariables, or where the source has no Variable, the entry's Variable stays
        // null.
        if (cloneVariables && v != nullptr) entries_[i].variable = v->Clone(context);
    }
}

void VariableHash::CopyLayout(const VariableHash* source) {
    bucket_bits_ = source->bucket_bits_;
    bucket_count_ = source->bucket_count_;
    non_empty_buckets_ = source->non_empty_buckets_;
    capacity_ = source->capacity_;
    count_ = source->count_;
    buckets_ = NewLinks(bucket_count_);
    std::copy(source->buckets_, source->buckets_ + bucket_count_, buckets_);
    chain_lengths_ = new uint8_t[size_t(bucket_count_)];
    std::copy(source->chain_lengths_, source->chain_lengths_ + bucket_count_, chain_lengths_);
    // The index is copied whole, so copied chains keep their indexing state.
    if (source->index_ != nullptr) index_.reset(new VariableHashIndex(*source->index_));
    next_ = NewLinks(capacity_);
    std::copy(source->next_, source->next_ + capacity_, next_);
    entries_ = NewEntries(capacity_);
    // Only name ids are copied here; the callers decide levels and Variables.
    for (int32_t i = 0; i < capacity_; ++i) entries_[i].name_id = source->entries_[i].name_id;
}

VariableHash::~VariableHash() {
    // Variables are released before entries_ is freed, because only the entries point to them.
    ReleaseVariables();
    delete[] buckets_;
    delete[] chain_lengths_;
    delete[] next_;
    delete[] entries_;
}

void VariableHash::AdoptLayout(int32_t bucketBits, int32_t* buckets, int32_t nonEmptyBuckets,
                               int32_t* next, VariableHashEntry* entries, int32_t count,
                               int32_t capacity) {
    // chain_lengths_ and the index are not freed here; IndexLongChains replaces both for the new
    // layout.
    ReleaseVariables();
    delete[] buckets_;
    delete[] next_;
    delete[] entries_;
    bucket_bits_ = bucketBits;
    bucket_count_ = static_cast<int32_t>(1u << (static_cast<uint32_t>(bucketBits) & 31));
    buckets_ = buckets;
    non_empty_buckets_ = nonEmptyBuckets;
    next_ = next;
    entries_ = entries;
    count_ = count;
    capacity_ = capacity;
    IndexLongChains();
}

void VariableHash::IndexLongChains() {
    index_.reset();
    delete[] chain_lengths_;
    chain_lengths_ = new uint8_t[size_t(bucket_count_)]();
    for (int32_t bucket = 0; bucket < bucket_count_; ++bucket) {
        int32_t length = 0;
        // Counting stops at kIndexedChainLength, so no bucket walk takes more than 32 steps and
        // the count fits in a uint8_t.
        for (int32_t i = buckets_[bucket]; IsEntry(i) && length < kIndexedChainLength;
             i = next_[i]) {
            ++length;
        }
        chain_lengths_[bucket] = uint8_t(length);
        if (length == kIndexedChainLength) IndexChain(bucket);
    }
}

void VariableHash::IndexChain(int32_t bucket) {
    // The index is created only when the first long chain appears.
    if (index_ == nullptr) index_.reset(new VariableHashIndex());
    index_->Begin(bucket);
    // Chains end (in-memory ones by construction, read ones are checked); the bound only keeps a
    // broken one from looping.
    int32_t steps = 0;
    for (int32_t i = buckets_[bucket]; IsEntry(i) && steps < count_; i = next_[i], ++steps) {
        int32_t length = 0;
        const char* name = EntryName(i, &length);
        // The chain is appended in link order. A refused entry ends the indexing of this bucket.
        if (!index_->Append(bucket, name, length, i)) return;
    }
}

bool VariableHash::PlaceIndexed(int32_t bucket, int32_t index, const char* name, int32_t length,
                                int32_t* previous) {
    if (index_ == nullptr || !index_->Ordered(bucket)) return false;
    // Later walks compare the entry by its dictionary text, so that text must sort as the name
    // the entry is placed by; else the chain is walked from now on.
    int32_t stored_length = 0;
    const char* stored = EntryName(index, &stored_length);
    // When the dictionary text disagrees with the name used for placement, the bucket is marked
    // unordered and Link falls back to walking.
    if (stored == nullptr || stored_length != length || CompareNoCase(stored, name, length) != 0) {
        index_->MarkUnordered(bucket);
        return false;
    }
    *previous = index_->Place(bucket, name, length, index);
    return true;
}

void VariableHash::CountLinked(int32_t bucket) {
    // Counting stops once the index covers the bucket, and the index is built on the step that
    // reaches kIndexedChainLength.
    if (index_ != nullptr && index_->Covers(bucket)) return;  // counted no further
    if (++chain_lengths_[bucket] == kIndexedChainLength) IndexChain(bucket);
}

int32_t VariableHash::WalkStart(int32_t bucket, const char* name, int32_t length) const {
    if (index_ == nullptr || !index_->Ordered(bucket)) return buckets_[bucket];
    return index_->First(bucket, name, length);
}

void VariableHash::ReleaseVariables() {
    for (int32_t i = 0; i < count_; ++i) {
        Variable* v = entries_[i].variable;
        entries_[i].variable = nullptr;
        if (v != nullptr) v->Release();
    }
}

int32_t VariableHash::Hash(const char* name, int32_t length) const {
    // The hash ignores case, to match CompareNoCase. The bucket count is a power of two, so
    // masking keeps the low bits: hash 1000 with 256 buckets gives 232.
    uint32_t hash = JenkinsHashNoCase(name, static_cast<uint32_t>(length), 0);
    return static_cast<int32_t>(hash & (static_cast<uint32_t>(bucket_count_) - 1u));
}

const char* VariableHash::EntryName(int32_t index, int32_t* length) const {
    *length = 0;
    if (dictionary_ == nullptr) return nullptr;
    return dictionary_->Get(entries_[index].name_id, length);
}

void VariableHash::Grow() {
    // At least kGrowth slots, else by half of the table: a fixed step would copy the arrays once
    // per kGrowth inserts, in time quadratic in the entries. The capacity is no part of any file.
    int64_t wanted = int64_t(capacity_) + std::max<int64_t>(kGrowth, capacity_ / 2);
    int32_t capacity = int32_t(std::min<int64_t>(wanted, INT32_MAX));
    int32_t* next = NewLinks(capacity);
    std::copy(next_, next_ + capacity_, next);
    VariableHashEntry* entries = NewEntries(capacity);
    // Entry pointers move to the new array, and the old array is deleted without releasing them,
    // so the table keeps exactly one reference each. Any pointer into the old entries_ is invalid
    // afterwards.
    std::copy(entries_, entries_ + capacity_, entries);
    delete[] next_;
    delete[] entries_;
    next_ = next;
    entries_ = entries;
    capacity_ = capacity;
}

void VariableHash::Link(int32_t index, const char* name, int32_t length) {
    int32_t bucket = Hash(name, length);
    int32_t previous = -1;
    int32_t current = buckets_[bucket];
    // An empty bucket takes the entry as its head and counts as one more non-empty bucket.
    if (!IsEntry(current)) {
        buckets_[bucket] = index;
        next_[index] = -1;
        ++non_empty_buckets_;
        CountLinked(bucket);
        return;
    }
    if (PlaceIndexed(bucket, index, name, length, &previous)) {
        // With the index, current becomes the entry after the one it named. With -1 it stays the
        // old head.
        if (previous != -1) current = next_[previous];
    } else {
        while (IsEntry(current)) {
            int32_t other_length = 0;
            const char* other = EntryName(current, &other_length);
            // The walk stops before the first longer name, or the first same-length name that
            // sorts greater. Equal names are passed, so a new duplicate goes after the old one and
            // lookups keep finding the earlier entry. Entries without dictionary text are stepped
            // over.
            if (other != nullptr &&
                (other_length > length ||
                 (other_length == length && CompareNoCase(other, name, length) > 0))) {
                break;
            }
            previous = current;
            current = next_[current];
        }
    }
    next_[index] = IsEntry(current) ? current : -1;
    if (previous == -1) {
        buckets_[bucket] = index;
    } else {
        next_[previous] = index;
    }
    CountLinked(bucket);
}

int32_t VariableHash::FindIndex(const char* name, int32_t length) const {
    if (name == nullptr) return -1;
    // A negative length means the name ends at its terminating zero.
    if (length < 0) length = static_cast<int32_t>(std::strlen(name));
    for (int32_t i = WalkStart(Hash(name, length), name, length); IsEntry(i); i = next_[i]) {
        int32_t other_length = 0;
        const char* other = EntryName(i, &other_length);
        // Entries without text and shorter names are passed. The first longer or greater name
        // proves the name absent, because chains are sorted by length, then case-insensitively.
        if (other == nullptr || other_length < length) continue;
        if (other_length > length) return -1;
        int c = CompareNoCase(other, name, length);
        if (c == 0) return i;
        if (c > 0) return -1;
    }
    return -1;
}

int32_t VariableHash::Insert(int32_t nameId, const char* name, int32_t length, Variable* variable) {
    if (count_ == capacity_) Grow();
    int32_t index = count_;
    // The level comes from ScopeLevel, which is 0 in this class.
    entries_[index] = VariableHashEntry{nameId, ScopeLevel(), variable};
    next_[index] = -1;
    if (name != nullptr) {
        if (length < 0) length = static_cast<int32_t>(std::strlen(name));
        // Id -1 with a name adds the name to the dictionary. Without a name, the id's dictionary
        // text names the entry.
        if (nameId == -1) entries_[index].name_id = dictionary_->Add(name, length);
    } else {
        name = EntryName(index, &length);
    }
    // count_ grows before Link because IsEntry accepts only indexes below count_. Link and
    // IndexChain must see the new entry as part of the chain.
    count_++;
    // An entry whose name the dictionary cannot give stays unlinked: it keeps its index, but no
    // name finds it.
    if (name != nullptr) Link(index, name, length);
    return index;
}

int32_t VariableHash::InsertId(int32_t nameId) { return Insert(nameId, nullptr, -1, nullptr); }

int32_t VariableHash::InsertName(const char* name, int32_t length) {
    return Insert(-1, name, length, nullptr);
}

int32_t VariableHash::InsertVariable(Variable* variable) {
    String& name = variable->Name();
    return Insert(-1, name.Text(), name.Length(), variable);
}

void VariableHash::ReplaceVariable(Variable* variable) {
    String& name = variable->Name();
    int32_t index = FindIndex(name.Text(), name.Length());
    if (index < 0) {
        InsertVariable(variable);
        return;
    }
    // Stores the new Variable before releasing the old one. An entry that had no Variable simply
    // takes it.
    Variable* old = entries_[index].variable;
    entries_[index].variable = variable;
    if (old != nullptr) old->Release();
}

void VariableHash::SetValue(const char* name, int32_t length, const char* text,
                            int32_t textLength) {
    Variable* variable = nullptr;
    // An existing entry gets its Variable made if it lacks one. A new entry is inserted only when
    // the name is absent, and the table then owns the Variable's reference.
    if (!Lookup(&variable, name, length, true) || variable == nullptr) {
        variable = new Variable(name, length);
        InsertVariable(variable);
    }
    variable->SetValue(text, textLength);
}

void VariableHash::BindReference(int32_t index, Variable* variable) {
    // An invalid index, or a Variable already held by the entry, changes nothing. The reference is
    // named with the entry's dictionary text.
    if (!IsEntry(index) || variable == entries_[index].variable) return;
    int32_t length = 0;
    const char* name = EntryName(index, &length);
    Variable* reference = new ReferenceVariable(name, length, variable);
    Variable* old = entries_[index].variable;
    entries_[index].variable = reference;
    if (old != nullptr) old->Release();
}

int32_t VariableHash::Find(int32_t nameId, const char* name, int32_t length,
                           VariableHashEntry** entry) {
    if (name == nullptr) {
        if (dictionary_ == nullptr) return -1;
        // With a null name, the name comes from the dictionary by id; without a dictionary the
        // answer is -1.
        name = dictionary_->Get(nameId, &length);
    }
    int32_t index = FindIndex(name, length);
    // The stored address stays valid only until an insert makes Grow reallocate entries_.
    if (index >= 0 && entry != nullptr) *entry = &entries_[index];
    return index;
}

// Always 0 in this class; used for every entry's level.
int32_t VariableHash::ScopeLevel() { return 0; }

bool VariableHash::ClearValue(const char* name, int32_t length) {
    if (name == nullptr) return false;
    if (length < 0) length = static_cast<int32_t>(std::strlen(name));
    // Unlike a lookup, an equal entry without a Variable is passed over.
    for (int32_t i = WalkStart(Hash(name, length), name, length); IsEntry(i); i = next_[i]) {
        int32_t other_length = 0;
        const char* other = EntryName(i, &other_length);
        if (other == nullptr || other_length < length) continue;
        if (other_length > length) return false;
        int c = CompareNoCase(other, name, length);
        if (c > 0) return false;
        // The first equal name that has a Variable is cleared. Equal entries without one are
        // passed, and the result is true only when something was cleared.
        if (c == 0 && entries_[i].variable != nullptr) {
            entries_[i].variable->Clear();
            return true;
        }
    }
    return false;
}

Variable* VariableHash::CreateEntryVariable(int32_t index) {
    int32_t length = 0;
    const char* name = EntryName(index, &length);
    // An entry without dictionary text gets a Variable with an empty name.
    entries_[index].variable = new Variable(name, name != nullptr ? length : 0);
    entries_[index].level = ScopeLevel();
    return entries_[index].variable;
}

bool VariableHash::Lookup(Variable** out, const char* name, int32_t length, bool create) {
    int32_t index = FindIndex(name, length);
    if (index < 0) return false;
    // A found entry answers true even when create is off and its Variable is still null.
    if (create && entries_[index].variable == nullptr) CreateEntryVariable(index);
    *out = entries_[index].variable;
    return true;
}

Variable* VariableHash::Entry(int32_t index, bool create) {
    // An index outside the entries gives null, whatever create says.
    if (!IsEntry(index)) return nullptr;
    if (create && entries_[index].variable == nullptr) CreateEntryVariable(index);
    return entries_[index].variable;
}

int32_t VariableHash::Capacity() { return capacity_; }

int32_t VariableHash::Entries() { return count_; }

void VariableHash::Dump(VariableList* list) {
    for (int32_t i = 0; i < count_; ++i) {
        // Entries without a Variable are skipped; the rest keep entry order.
        if (entries_[i].variable != nullptr)
            list->Insert(entries_[i].variable, ListPosition::kTail);
    }
}

String& VariableHash::Error() { return error_; }

void VariableHash::SetError(const String& error) {
    // A null string leaves the previous error text in place.
    if (!error.IsNull()) error_ = error;
}

void VariableHash::PushScope() {}

// This table has no nested scopes, so there is never a scope to pop.
bool VariableHash::PopScope() { return false; }

VariableHash* VariableHash::Target() { return this; }
