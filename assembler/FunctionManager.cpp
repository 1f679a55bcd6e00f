// The function table's chains and its "func" section.
//
// Section layout (little-endian):
//   header, 7 bytes:   u16 bucket_entries (non-empty buckets), u8 bucket_bits,
//                      u32 function_count
//   bucket_entries x 6 bytes, ascending bucket: u16 bucket, u32 first function of the chain
//   function_count x u32: next function of the same chain, 0xFFFFFFFF at the end
//   per function:      u32 name (dictionary index), u32 parameter_count, u32 flags,
//                      u32 segment, u32 offset;
//                      parameter_count x {u32 name, u32 by_reference, u32 local};
//                      the locals table in the variable-table form
#include "assembler/FunctionManager.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "assembler/LittleEndian.h"
#include "assembler/SectionReader.h"
#include "core/JenkinsHash.h"
#include "values/Dictionary.h"
#include "values/TaggedFile.h"

namespace {

constexpr uint32_t kFunctionTag = TaggedFile::Tag("func");

constexpr int kHeaderSize = 7;
constexpr int kBucketRecordSize = 6;
constexpr int kFunctionHeaderSize = 20;
constexpr int kParameterRecordSize = 12;
constexpr uint32_t kEndOfChain = 0xFFFFFFFF;

constexpr int32_t kMaxBucketBits = 32;
constexpr int64_t kMaxBucketCount = 0x1FFFFFFF;
constexpr int64_t kMaxFunctionCount = 0x0FFFFFFF;
constexpr int64_t kMaxParameterCount = 0x0AAAAAAA;
// Bucket numbers are stored in 16 signed bits, so a file can name buckets below this only.
constexpr int32_t kAddressableBuckets = 32768;

// Chain order: shorter names first, then case-insensitive byte order.
int CompareNames(const char* a, int32_t a_length, const char* b, int32_t b_length) {
    // With unequal lengths the shorter name orders first ("ab" before "abc"); only names of equal
    // length are compared byte by byte without regard to case.
    if (a_length != b_length) return a_length < b_length ? -1 : 1;
    return CompareNoCase(a, b, a_length);
}

}  // namespace

// A table being read, kept apart until the whole section has been checked.
struct FunctionManager::Table {
    // The checked header values and chains, moved into the manager only when the whole section has
    // read correctly.
    int32_t bucket_bits = 0;
    int32_t bucket_count = 0;
    int32_t used_buckets = 0;
    std::vector<int32_t> buckets;
    std::vector<int32_t> next;
    // Owned until the read succeeds, so an early return frees every function read so far.
    std::vector<std::unique_ptr<Function>> functions;
};

// The bucket count is a power of two (8 bits give 256) so a hash can be masked to a bucket; every
// bucket starts empty (-1).
FunctionManager::FunctionManager(Dictionary* dictionary, int32_t bucket_bits)
    : bucket_bits_(bucket_bits),
      bucket_count_(static_cast<int32_t>(1u << (bucket_bits & 31))),
      dictionary_(dictionary) {
    buckets_.assign(static_cast<size_t>(bucket_count_), -1);
    next_.reserve(static_cast<size_t>(capacity_));
    functions_.reserve(static_cast<size_t>(capacity_));
}

// The other table's chains are brought up to date before its buckets are copied, so the copy's
// chains cover all its functions.
FunctionManager::FunctionManager(Dictionary* dictionary, const FunctionManager& other)
    : buckets_((other.LinkChains(), other.buckets_)),
      bucket_bits_(other.bucket_bits_),
      bucket_count_(other.bucket_count_),
      used_buckets_(other.used_buckets_),
      next_(other.next_),
      linked_(other.linked_),
      indexed_(other.indexed_),
      index_(other.index_),
      capacity_(other.capacity_),
      count_(other.count_),
      dictionary_(dictionary) {
    functions_.reserve(other.functions_.size());
    // Copies keep the original order, so every index in the chains and the hash index still names
    // the same function.
    for (Function* function : other.functions_) {
        functions_.push_back(new Function(*function, dictionary));
    }
}

FunctionManager::~FunctionManager() { Clear(); }

// The manager owns the functions; after this the vector is empty but the counts and chains are
// untouched, so callers must reset those too.
void FunctionManager::Clear() {
    for (Function* function : functions_) delete function;
    functions_.clear();
}

int32_t FunctionManager::BucketOf(const char* name, int32_t length) const {
    // With 256 buckets the mask is 255, so the low eight bits of the case-insensitive hash choose
    // the bucket.
    return static_cast<int32_t>(JenkinsHashNoCase(name, static_cast<uint32_t>(length), 0) &
                                static_cast<uint32_t>(bucket_count_ - 1));
}

int32_t FunctionManager::Head(int32_t bucket) const {
    // A table read from a file may keep fewer bucket heads than buckets; a bucket past them counts
    // as empty.
    return bucket < static_cast<int32_t>(buckets_.size()) ? buckets_[static_cast<size_t>(bucket)]
                                                          : -1;
}

Function* FunctionManager::Find(const char* name, int32_t length) const {
    if (name == nullptr) return nullptr;
    // A negative length means the name ends at its NUL.
    if (length < 0) length = static_cast<int32_t>(std::strlen(name));
    // Once the hash index is in use, lookups go through it rather than the chains.
    if (indexed_) return FindInIndex(name, length);
    // A chain read from a file may loop; no walk takes more steps than there are functions.
    int32_t steps = 0;
    for (int32_t index = Head(BucketOf(name, length));
         index >= 0 && index < count_ && steps < count_;
         index = next_[static_cast<size_t>(index)], ++steps) {
        const String& other = functions_[static_cast<size_t>(index)]->Name();
        int order = CompareNames(other.Text(), other.Length(), name, length);
        if (order == 0) return functions_[static_cast<size_t>(index)];
        // Chains are sorted, so the first name ordering after the one sought means it is absent.
        if (order > 0) break;
    }
    return nullptr;
}

Function* FunctionManager::DefineFunction(int32_t segment, int32_t offset, const char* name,
                                          int32_t length, const char* parameters,
                                          int32_t parameters_length, int32_t flags) {
    // The new function's index is count_, the position Insert will give it.
    if (length < 0) length = static_cast<int32_t>(std::strlen(name));
    int32_t name_index = dictionary_->Add(name, length);
    Function* function =
        new Function(count_, flags, name_index, name, length, segment, offset, dictionary_);
    // Parameters come from the written list, each added to the function's locals table in order.
    function->ParseParameterList(parameters, parameters_length);
    Insert(function, name, length);
    return function;
}

// The name of an external function goes into the dictionary when it is declared, exactly as
// an internal one's does.
Function* FunctionManager::DeclareExternal(const char* name, int32_t length, int32_t flags) {
    if (length < 0) length = static_cast<int32_t>(std::strlen(name));
    int32_t name_index = dictionary_->Add(name, length);
    // External functions have no code: segment and offset are -1 and the external flag is always
    // set.
    Function* function = new Function(count_, flags | kFunctionExternal, name_index, name, length,
                                      -1, -1, dictionary_);
    Insert(function, name, length);
    return function;
}

// The copy gets this manager's dictionary indexes and fresh local indexes, since its parameters
// are re-added one by one; segment and offset are -1 and the flags are taken as they are.
Function* FunctionManager::ImportFunction(Function* other) {
    const String& name = other->Name();
    int32_t name_index = dictionary_->Add(name.Text(), name.Length());
    Function* function = new Function(count_, other->Flags(), name_index, name.Text(),
                                      name.Length(), -1, -1, dictionary_);
    List<FunctionParameter>& parameters = other->Parameters();
    for (FunctionParameter* p = parameters.First(); p != nullptr; p = parameters.Next()) {
        function->AddParameter(p->ByReference(), p->Name().Text(), p->Name().Length());
    }
    Insert(function, name.Text(), name.Length());
    return function;
}

// The function's name is the one it was made with: `name` and `length` are its text.
int32_t FunctionManager::Insert(Function* function, const char* name, int32_t length) {
    if (length < 0) length = static_cast<int32_t>(std::strlen(name));
    // The table's capacity grows in steps of kGrowth; the arrays themselves grow geometrically.
    if (count_ == capacity_) capacity_ += kGrowth;
    int32_t index = count_;
    functions_.push_back(function);
    next_.push_back(-1);
    ++count_;
    // Either the hash index or the chains are kept current on each insert; LinkChains later links
    // whatever the chains are missing.
    if (indexed_) {
        AddToIndex(index, JenkinsHashNoCase(name, static_cast<uint32_t>(length), 0));
    } else {
        LinkOne(index);
        linked_ = count_;
    }
    return index;
}

void FunctionManager::LinkOne(int32_t index) const {
    const String& name = functions_[static_cast<size_t>(index)]->Name();
    int32_t bucket = BucketOf(name.Text(), name.Length());
    // A table read from a file may hold a shortened bucket array; it is widened to the full count
    // before use.
    if (bucket >= static_cast<int32_t>(buckets_.size())) {
        buckets_.resize(static_cast<size_t>(bucket_count_), -1);
    }
    int32_t& head = buckets_[static_cast<size_t>(bucket)];
    // The function starts a new chain, and the count of non-empty buckets written in the header
    // grows by one.
    if (head < 0) {
        head = index;
        next_[static_cast<size_t>(index)] = -1;
        ++used_buckets_;
        return;
    }
    int32_t previous = -1;
    int32_t current = head;
    while (current >= 0) {
        const String& other = functions_[static_cast<size_t>(current)]->Name();
        // Stops at the first function ordering after the new name, so a function with an equal
        // name goes after the existing ones and Find keeps finding the earlier one.
        if (CompareNames(other.Text(), other.Length(), name.Text(), name.Length()) > 0) break;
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

// Linking the functions one by one in order puts each after the functions of its chain that
// do not order after it; sorting each chain's functions stably by name gives the same chains.
void FunctionManager::LinkChains() const {
    // Nothing to do when every function is already linked.
    if (linked_ == count_) return;
    // Functions after linked_ are linked one by one onto the existing chains.
    if (linked_ > 0) {
        for (int32_t index = linked_; index < count_; ++index) LinkOne(index);
        linked_ = count_;
        return;
    }
    // No function is linked yet: all chains are built at once from (bucket, function) pairs.
    std::vector<std::pair<int32_t, int32_t>> order;  // bucket, function
    order.reserve(static_cast<size_t>(count_));
    for (int32_t index = 0; index < count_; ++index) {
        const String& name = functions_[static_cast<size_t>(index)]->Name();
        order.emplace_back(BucketOf(name.Text(), name.Length()), index);
    }
    // The sort is stable, so functions with equal names keep their insertion order, as LinkOne
    // would leave them.
    std::stable_sort(order.begin(), order.end(), [this](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        const String& x = functions_[static_cast<size_t>(a.second)]->Name();
        const String& y = functions_[static_cast<size_t>(b.second)]->Name();
        return CompareNames(x.Text(), x.Length(), y.Text(), y.Length()) < 0;
    });
    buckets_.assign(static_cast<size_t>(bucket_count_), -1);
    used_buckets_ = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const auto [bucket, index] = order[i];
        // The last pair of each bucket ends its chain; the first sets the bucket's head and counts
        // as a used bucket.
        const bool last = i + 1 == order.size() || order[i + 1].first != bucket;
        next_[static_cast<size_t>(index)] = last ? -1 : order[i + 1].second;
        if (i == 0 || order[i - 1].first != bucket) {
            buckets_[static_cast<size_t>(bucket)] = index;
            ++used_buckets_;
        }
    }
    linked_ = count_;
}

void FunctionManager::AddToIndex(int32_t index, uint32_t hash) {
    // Count_ already includes the new function; the table doubles from 64 whenever more than half
    // would be full (33 functions in 64 slots gives 66 > 64, so 128), keeping a free slot for
    // every probe to stop at.
    if (static_cast<size_t>(count_) * 2 > index_.size()) {
        std::vector<uint64_t> old;
        old.swap(index_);
        index_.assign(old.empty() ? 64 : old.size() * 2, 0);
        for (uint64_t slot : old) {
            if (slot == 0) continue;
            // Each entry is placed again from its stored hash, so no name is hashed twice.
            size_t i = static_cast<uint32_t>(slot >> 32) & (index_.size() - 1);
            while (index_[i] != 0) i = (i + 1) & (index_.size() - 1);
            index_[i] = slot;
        }
    }
    const String& name = functions_[static_cast<size_t>(index)]->Name();
    const size_t mask = index_.size() - 1;
    size_t i = hash & mask;
    for (; index_[i] != 0; i = (i + 1) & mask) {
        if (static_cast<uint32_t>(index_[i] >> 32) != hash) continue;
        const String& other =
            functions_[static_cast<size_t>(static_cast<uint32_t>(index_[i]) - 1)]->Name();
        // A name already indexed is not added again, so the earlier function keeps the name, as in
        // the chains.
        if (CompareNames(other.Text(), other.Length(), name.Text(), name.Length()) == 0) return;
    }
    // The slot packs the hash in the high 32 bits and index + 1 in the low 32, so a zero slot is
    // empty; index 5 with hash 0x1234 gives 0x0000123400000006.
    index_[i] = static_cast<uint64_t>(hash) << 32 | static_cast<uint64_t>(index + 1);
}

Function* FunctionManager::FindInIndex(const char* name, int32_t length) const {
    if (index_.empty()) return nullptr;
    const uint32_t hash = JenkinsHashNoCase(name, static_cast<uint32_t>(length), 0);
    const size_t mask = index_.size() - 1;
    // Linear probing from the hash's slot until an empty slot; the hash is compared before the
    // name.
    for (size_t i = hash & mask; index_[i] != 0; i = (i + 1) & mask) {
        if (static_cast<uint32_t>(index_[i] >> 32) != hash) continue;
        Function* function = functions_[static_cast<size_t>(static_cast<uint32_t>(index_[i]) - 1)];
        const String& other = function->Name();
        if (CompareNames(other.Text(), other.Length(), name, length) == 0) return function;
    }
    return nullptr;
}

bool FunctionManager::Write(TaggedFile& file) {
    // The chains must describe every function before bucket heads and links are written.
    LinkChains();
    std::string bytes;
    // The header takes 7 bytes: the used-bucket count in 16 bits, the bucket bits in 8 and the
    // function count in 32.
    PutU16(bytes, static_cast<uint32_t>(used_buckets_));
    PutU8(bytes, static_cast<uint32_t>(bucket_bits_));
    PutU32(bytes, static_cast<uint32_t>(count_));
    // Heads go out in ascending bucket order, one 6-byte record per non-empty bucket.
    for (size_t bucket = 0; bucket < buckets_.size(); ++bucket) {
        if (buckets_[bucket] < 0) continue;
        PutU16(bytes, static_cast<uint32_t>(bucket));
        PutU32(bytes, static_cast<uint32_t>(buckets_[bucket]));
    }
    for (int32_t index = 0; index < count_; ++index) {
        // A chain end of -1 is written as 0xFFFFFFFF, the end-of-chain mark the reader checks for.
        PutU32(bytes, static_cast<uint32_t>(next_[static_cast<size_t>(index)]));
    }
    file.BeginSection(kFunctionTag);
    if (!WriteBytes(file, bytes)) return false;
    // Each function writes its 20-byte header, then a 12-byte record for each parameter, then its
    // locals table.
    for (Function* function : functions_) {
        List<FunctionParameter>& parameters = function->Parameters();
        bytes.clear();
        PutU32(bytes, static_cast<uint32_t>(function->NameIndex()));
        PutU32(bytes, static_cast<uint32_t>(parameters.Count()));
        PutU32(bytes, static_cast<uint32_t>(function->Flags()));
        PutU32(bytes, static_cast<uint32_t>(function->Segment()));
        PutU32(bytes, static_cast<uint32_t>(function->Offset()));
        for (FunctionParameter* p = parameters.First(); p != nullptr; p = parameters.Next()) {
            PutU32(bytes, static_cast<uint32_t>(p->NameIndex()));
            PutU32(bytes, static_cast<uint32_t>(p->ByReference()));
            PutU32(bytes, static_cast<uint32_t>(p->LocalIndex()));
        }
        if (!WriteBytes(file, bytes)) return false;
        // A failure here stops before EndSection, with the message in error_.
        if (!function->WriteLocals(file, error_)) return false;
    }
    file.EndSection();
    return true;
}

bool FunctionManager::WriteBytes(TaggedFile& file, const std::string& bytes) {
    int32_t length = static_cast<int32_t>(bytes.size());
    // Anything short of the full length is a failure, and the file's error becomes the manager's.
    if (file.Write(bytes.data(), length) == length) return true;
    error_ = file.Error();
    return false;
}

bool FunctionManager::Read(TaggedFile& file) {
    Table table;
    // A failed read returns before Clear, so the current functions and chains stay as they were.
    if (!ReadTable(file, table)) return false;
    Clear();
    bucket_bits_ = table.bucket_bits;
    bucket_count_ = table.bucket_count;
    used_buckets_ = table.used_buckets;
    buckets_ = std::move(table.buckets);
    next_ = std::move(table.next);
    for (std::unique_ptr<Function>& function : table.functions) {
        functions_.push_back(function.release());
    }
    // Chains come from the file, so all functions count as linked and the hash index is dropped
    // until functions are added in index mode.
    count_ = capacity_ = static_cast<int32_t>(functions_.size());
    linked_ = count_;
    indexed_ = false;
    std::vector<uint64_t>().swap(index_);
    file.ResetSection();
    return true;
}

bool FunctionManager::Fail(const char* message) {
    error_.Assign(message);
    return false;
}

bool FunctionManager::FailShortRead(TaggedFile& file) {
    error_ = file.Error();
    // A short read with no error from the file is reported as an unexpected end of file.
    if (error_.Length() == 0) error_.Assign("Unexpected end of file");
    return false;
}

// Reads and checks the whole section into `table`. Besides the format's own limits, every
// chain head and link must name a function of the table, and every name a text of the
// dictionary, so that nothing read from a file can lead a later walk astray.
bool FunctionManager::ReadTable(TaggedFile& file, Table& table) {
    int32_t section_size = 0;
    if (!file.SeekSection(kFunctionTag, &section_size)) return FailShortRead(file);
    SectionReader reader(file);
    std::string bytes;
    if (!reader.Take(kHeaderSize, bytes)) return FailShortRead(file);
    const unsigned char* header = reinterpret_cast<const unsigned char*>(bytes.data());
    // Bucket entries and bucket bits are read as signed, so values with the top bit set become
    // negative and are rejected below.
    int32_t bucket_entries = static_cast<int16_t>(GetU16(header));
    int32_t bucket_bits = static_cast<int8_t>(header[2]);
    uint32_t function_count = GetU32(header + 3);
    if (bucket_bits < 0 || bucket_bits > kMaxBucketBits) {
        return Fail("function_list_header.bucket_bits out of range");
    }
    int64_t bucket_count = int64_t{1} << (bucket_bits % 32);
    // 1 << 29 is 0x20000000, above kMaxBucketCount, so only bucket bits up to 28 pass.
    if (bucket_count > kMaxBucketCount) return Fail("read_bucket_size out of range");
    // At most 0x0FFFFFFF functions, so the links take at most 0x3FFFFFFC bytes.
    if (function_count > kMaxFunctionCount) {
        return Fail("function_list_header.function_count out of range");
    }
    if (bucket_entries < 0) return Fail("function_list_header.bucket_entries out of range");
    int32_t count = static_cast<int32_t>(function_count);
    table.bucket_bits = bucket_bits;
    table.bucket_count = static_cast<int32_t>(bucket_count);
    table.used_buckets = bucket_entries;
    // Bucket numbers are 16-bit signed, so no more than 32768 heads can be named; the rest stay
    // empty and LinkOne widens the array when needed.
    table.buckets.assign(static_cast<size_t>(std::min<int64_t>(bucket_count, kAddressableBuckets)),
                         -1);

    if (!reader.Take(int64_t{bucket_entries} * kBucketRecordSize, bytes)) {
        return FailShortRead(file);
    }
    for (int32_t i = 0; i < bucket_entries; ++i) {
        const unsigned char* record =
            reinterpret_cast<const unsigned char*>(bytes.data()) + i * kBucketRecordSize;
        int32_t bucket = static_cast<int16_t>(GetU16(record));
        uint32_t first = GetU32(record + 2);
        // The bucket is non-negative and below both the bucket count and 32768, so it always
        // indexes the shortened array.
        if (bucket < 0 || bucket >= bucket_count) {
            return Fail("function_hash_bucket.index out of range");
        }
        if (first >= function_count) return Fail("function_hash_bucket.first out of range");
        table.buckets[static_cast<size_t>(bucket)] = static_cast<int32_t>(first);
    }

    if (!reader.Take(int64_t{count} * 4, bytes)) return FailShortRead(file);
    table.next.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        uint32_t next = GetU32(reinterpret_cast<const unsigned char*>(bytes.data()) + i * 4);
        // Each link either ends the chain (stored as -1) or names a function of the table, so
        // walks from these chains stay in range.
        if (next != kEndOfChain && next >= function_count) {
            return Fail("function_list.next out of range");
        }
        table.next[static_cast<size_t>(i)] = static_cast<int32_t>(next);
    }
    for (int32_t index = 0; index < count; ++index) {
        if (!ReadFunction(file, index, table)) return false;
    }
    return true;
}

// Reads one function and takes it into the table only once its name, parameters, locals table and
// local indexes have all checked out.
bool FunctionManager::ReadFunction(TaggedFile& file, int32_t index, Table& table) {
    SectionReader reader(file);
    std::string bytes;
    if (!reader.Take(kFunctionHeaderSize, bytes)) return FailShortRead(file);
    const unsigned char* header = reinterpret_cast<const unsigned char*>(bytes.data());
    int32_t name_index = static_cast<int32_t>(GetU32(header));
    uint32_t parameter_count = GetU32(header + 4);
    int32_t flags = static_cast<int32_t>(GetU32(header + 8));
    int32_t segment = static_cast<int32_t>(GetU32(header + 12));
    int32_t offset = static_cast<int32_t>(GetU32(header + 16));
    int32_t name_length = 0;
    const char* name = dictionary_->Get(name_index, &name_length);
    // A name index the dictionary does not know makes the whole read fail.
    if (name == nullptr) return Fail("Invalid function header name index");
    auto function = std::make_unique<Function>(index, flags, name_index, name, name_length, segment,
                                               offset, dictionary_);
    // 0x0AAAAAAA parameters times 12 bytes is 0x7FFFFFF8, the largest count whose records still
    // fit in 31 bits.
    if (parameter_count > kMaxParameterCount) {
        return Fail("function_header.parameter_count out of range");
    }
    if (!reader.Take(int64_t{parameter_count} * kParameterRecordSize, bytes)) {
        return FailShortRead(file);
    }
    std::vector<int32_t> locals;
    for (uint32_t i = 0; i < parameter_count; ++i) {
        const unsigned char* record =
            reinterpret_cast<const unsigned char*>(bytes.data()) + i * kParameterRecordSize;
        int32_t parameter_name = static_cast<int32_t>(GetU32(record));
        int32_t parameter_length = 0;
        const char* text = dictionary_->Get(parameter_name, &parameter_length);
        if (text == nullptr) return Fail("Invalid function parameter name index");
        int32_t local = static_cast<int32_t>(GetU32(record + 8));
        locals.push_back(local);
        function->Parameters().Insert(new FunctionParameter(parameter_name, text, parameter_length,
                                                            GetU32(record + 4) != 0 ? 1 : 0, local),
                                      ListPosition::kTail);
    }
    // The locals table is read straight after the parameter records, into the function's own
    // unfrozen table.
    if (!function->Locals().Read(&file)) {
        error_ = function->Locals().Error();
        return false;
    }
    // Local indexes can only be checked once the locals table is read, since its entry count is
    // known only then.
    for (int32_t local : locals) {
        if (local < 0 || local >= function->Locals().Entries()) {
            return Fail("function_parameter.local out of range");
        }
    }
    table.functions.push_back(std::move(function));
    return true;
}
