// A table of variables by name: the globals, the system variables or the
// locals of one function of a compiled program. Each entry has a name (an
// identifier of the string dictionary), a level and a Variable made only
// when somebody asks for it; an entry's index is the number by which
// compiled code refers to the variable. Entries are never removed.
//
// Names hash into 1 << bucket bits buckets; each bucket keeps a chain of
// entry indexes ordered by name length, then case-insensitively, so a lookup
// stops at the first longer or greater name. Names compare without regard to
// case; two entries may share a name, and lookups find the earlier one.
// A chain that reaches kIndexedChainLength entries (names from outside can be
// chosen to share one bucket) gets a side index (VariableHashIndex), so that
// lookups and inserts search it instead of walking it; the chains stay as
// they are.
//
// Ownership: the table owns one reference on every entry Variable. Insert and
// ReplaceVariable take over the caller's reference; Variables answered by
// lookups are borrowed. The dictionary is not owned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/String.h"

class Dictionary;
class TaggedFile;
class Variable;
class VariableHashIndex;
class VariableList;

// One entry of a variable table.
struct VariableHashEntry {
    int32_t name_id;
    // The scope level at which the entry was made or last bound; in linked
    // tables the cached entry index of the same name in the target, -1 until
    // looked up.
    int32_t level;
    Variable* variable;
};

class VariableHash {
   public:
    // Entry arrays grow by at least this many slots, and by half once they hold more.
    static constexpr int32_t kGrowth = 512;
    // Chains of this many entries or more are indexed.
    static constexpr int32_t kIndexedChainLength = 32;

    // An empty table of 1 << bucketBits buckets and room for capacity
    // entries. Every caller passes count 0.
    VariableHash(Dictionary* dictionary, int32_t bucketBits, int32_t capacity, int32_t count);
    // A copy of the source's layout (names, chains, entry indexes) sharing its
    // dictionary, without Variables and with every level -1.
    explicit VariableHash(const VariableHash* layout);
    // A copy of the source's layout and levels with the given dictionary,
    // which must give the same identifiers; with cloneVariables each entry
    // gets a clone of the source's Variable (Variable::Clone with context).
    VariableHash(void* context, Dictionary* dictionary, const VariableHash* source,
                 bool cloneVariables);
    VariableHash(const VariableHash&) = delete;
    VariableHash& operator=(const VariableHash&) = delete;
    // Releases every entry Variable; the dictionary is left alone.
    virtual ~VariableHash();

    // Appends an entry and returns its index. With a name and id -1 the name
    // is added to the dictionary; without a name the name is the dictionary
    // text of the id (an id the dictionary does not know gives an entry that
    // no name finds). Takes over the reference on the Variable, if any.
    virtual int32_t Insert(int32_t nameId, const char* name, int32_t length, Variable* variable);
    virtual int32_t InsertId(int32_t nameId);
    virtual int32_t InsertName(const char* name, int32_t length);
    virtual int32_t InsertVariable(Variable* variable);
    // The entry of the Variable's name takes it (releasing the old one), or
    // it is inserted; the table takes over the caller's reference.
    virtual void ReplaceVariable(Variable* variable);
    virtual void SetValue(const char* name, int32_t length, const char* text, int32_t textLength);
    // The entry gets a new ReferenceVariable to the Variable.
    virtual void BindReference(int32_t index, Variable* variable);
    virtual void SetValueByPath(const char* path, int32_t length, const char* text,
                                int32_t textLength, bool append);
    // The entry index of the name (with a null name, the dictionary text of
    // the id), or -1; stores the entry's address when asked.
    virtual int32_t Find(int32_t nameId, const char* name, int32_t length,
                         VariableHashEntry** entry);
    virtual int32_t ScopeLevel();
    virtual bool ClearValue(const char* name, int32_t length);
    // True when the name has an entry; out then receives its Variable (made
    // first with create), null when it has none. False leaves out alone.
    virtual bool Lookup(Variable** out, const char* name, int32_t length, bool create);
    // A name followed by ":member" and "[index]" selectors. False (with the
    // error text set and out null) only for a malformed index.
    virtual bool LookupPath(Variable** out, const char* path, int32_t length, bool create);
    virtual Variable* Entry(int32_t index, bool create);
    virtual int32_t Capacity();
    virtual int32_t Entries();
    // Appends every existing entry Variable in entry order; the list retains.
    virtual void Dump(VariableList* list);
    // The layout on disk; defined with the compiled-file format.
    virtual bool Read(TaggedFile* file);
    virtual bool ReadSection(TaggedFile* file, uint32_t tag);
    virtual bool Write(TaggedFile* file);
    // Appends the bytes Write writes for this table.
    void AppendLayout(std::string& bytes) const;
    virtual bool WriteSection(TaggedFile* file, uint32_t tag);
    virtual String& Error();
    // Copies the text when the string holds a buffer.
    virtual void SetError(const String& error);
    virtual void PushScope();
    virtual bool PopScope();
    // The table that holds the Variables: this one.
    virtual VariableHash* Target();

    // Releases every entry Variable, keeping names, indexes and levels.
    void ReleaseVariables();
    // The bucket of a name.
    int32_t Hash(const char* name, int32_t length) const;
    Dictionary* GetDictionary() const { return dictionary_; }
    int32_t BucketBits() const { return bucket_bits_; }

   protected:
    // The dictionary text of an entry's name, or null.
    const char* EntryName(int32_t index, int32_t* length) const;
    // The first entry of the name in its chain, or -1.
    int32_t FindIndex(const char* name, int32_t length) const;
    // Makes the entry's Variable, named with its dictionary text.
    Variable* CreateEntryVariable(int32_t index);
    // Takes over a whole new layout (arrays from array new), releasing the
    // Variables of the old entries.
    void AdoptLayout(int32_t bucketBits, int32_t* buckets, int32_t nonEmptyBuckets, int32_t* next,
                     VariableHashEntry* entries, int32_t count, int32_t capacity);

    int32_t* buckets_;
    int32_t bucket_bits_;
    int32_t bucket_count_;
    int32_t non_empty_buckets_ = 0;
    int32_t* next_;
    int32_t capacity_;
    VariableHashEntry* entries_;
    int32_t count_;
    Dictionary* dictionary_;
    String error_;

   private:
    void CopyLayout(const VariableHash* source);
    void Grow();
    void Link(int32_t index, const char* name, int32_t length);
    // With an ordered index of the bucket's chain: records the new entry there, sets where it
    // goes (the entry before it, or -1 for the head) and answers true.
    bool PlaceIndexed(int32_t bucket, int32_t index, const char* name, int32_t length,
                      int32_t* previous);
    // Counts an entry linked by a walk into a chain that has no index yet.
    void CountLinked(int32_t bucket);
    // Counts every chain again, up to kIndexedChainLength, and indexes the long ones.
    void IndexLongChains();
    void IndexChain(int32_t bucket);
    // Where a walk for the name may start in its bucket's chain and find what a walk from the
    // head finds: the head, or with an index the name's first entry (-1 when it has none).
    int32_t WalkStart(int32_t bucket, const char* name, int32_t length) const;
    // Whether a link read from anywhere names an entry.
    bool IsEntry(int32_t index) const { return index >= 0 && index < count_; }

    // Per bucket the length of its chain, counted up to kIndexedChainLength.
    uint8_t* chain_lengths_ = nullptr;
    // The index of the chains that reached kIndexedChainLength; null while none did.
    std::unique_ptr<VariableHashIndex> index_;
};

// Scope codes of ParseVariableScope.
constexpr int32_t kScopeLocal = 0;
constexpr int32_t kScopeGlobal = 1;
constexpr int32_t kScopeSystem = 2;
constexpr int32_t kScopeDatabase = 3;
constexpr int32_t kScopeNone = 5;

// Splits a variable reference such as "g.count" into its scope code and the
// name without prefix (the whole name for kScopeNone). The alias outputs are
// written only for kScopeDatabase. Any output pointer may be null.
int32_t ParseVariableScope(const char* name, int32_t length, const char** rest, int32_t* restLength,
                           const char** alias, int32_t* aliasLength);
