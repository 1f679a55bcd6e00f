// FunctionManager: the function table of a compiled program. Functions are numbered in the
// order inserted and kept in hash chains over their names, without regard to case; it is
// written as the "func" section (each function with its parameters and locals table) and
// read back from it. The table owns its functions; the dictionary is the program's.
//
// A table filled by inserts finds names through an index of its own and makes its chains only
// when they are needed (writing, copying), sorting each chain once: walking a chain for every
// insert would cost time in proportion to the chain's length, which grows with the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assembler/Function.h"
#include "core/String.h"

class Dictionary;
class TaggedFile;

class FunctionManager {
   public:
    static constexpr int32_t kGrowth = 64;

    FunctionManager(Dictionary* dictionary, int32_t bucket_bits);
    // The same chains, every function copied with its parameters and locals; the copies keep
    // the other table's name indexes and refer to `dictionary`.
    FunctionManager(Dictionary* dictionary, const FunctionManager& other);
    FunctionManager(const FunctionManager&) = delete;
    FunctionManager& operator=(const FunctionManager&) = delete;
    virtual ~FunctionManager();
    // The function of that name without regard to case, or null; length -1: NUL-terminated.
    virtual Function* Find(const char* name, int32_t length) const;
    virtual const String& Error() const { return error_; }
    virtual void SetError(const String& error) { error_ = error; }

    Function* DefineFunction(int32_t segment, int32_t offset, const char* name, int32_t length,
                             const char* parameters, int32_t parameters_length, int32_t flags);
    Function* DeclareExternal(const char* name, int32_t length, int32_t flags);
    // A declaration of another table's function in this table's dictionary.
    Function* ImportFunction(Function* other);
    int32_t Insert(Function* function, const char* name, int32_t length);

    bool Write(TaggedFile& file);
    // Replaces the table with the "func" section; on failure the table stays as it was.
    bool Read(TaggedFile& file);

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    Function* At(int32_t index) const {
        return index >= 0 && index < count_ ? functions_[static_cast<size_t>(index)] : nullptr;
    }

   private:
    struct Table;

    int32_t BucketOf(const char* name, int32_t length) const;
    int32_t Head(int32_t bucket) const;
    // Puts every function not yet in a chain into its chain.
    void LinkChains() const;
    // Puts one function into its chain, walking the chain to its place.
    void LinkOne(int32_t index) const;
    void AddToIndex(int32_t index, uint32_t hash);
    Function* FindInIndex(const char* name, int32_t length) const;
    void Clear();
    bool WriteBytes(TaggedFile& file, const std::string& bytes);
    bool ReadTable(TaggedFile& file, Table& table);
    bool ReadFunction(TaggedFile& file, int32_t index, Table& table);
    bool Fail(const char* message);
    bool FailShortRead(TaggedFile& file);

    String error_;
    // Heads of the chains; a table read from a file keeps only the buckets its format can
    // name (below 32768), the others being empty. The chains hold the functions below
    // linked_; they are completed when needed.
    mutable std::vector<int32_t> buckets_;
    int32_t bucket_bits_;
    int32_t bucket_count_;
    mutable int32_t used_buckets_ = 0;
    mutable std::vector<int32_t> next_;
    mutable int32_t linked_ = 0;
    // While the table was filled by inserts only: open addressing over the names' hashes, a
    // slot holding hash << 32 | (function index + 1), 0 when free; the first function of a
    // name is kept. A table read from a file is searched by its chains instead.
    bool indexed_ = true;
    std::vector<uint64_t> index_;
    std::vector<Function*> functions_;
    int32_t capacity_ = kGrowth;
    int32_t count_ = 0;
    Dictionary* dictionary_;
};
