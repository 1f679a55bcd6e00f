#include "values/Dictionary.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "values/LittleEndian.h"
#include "values/TaggedFile.h"
#include "values/TextPacker.h"

namespace {

constexpr int32_t kFirstRows = 128;

// Rows are plain data held with malloc, so that growing them can move whole
// pages instead of copying (and touching) every row.
template <class Row>
Row* ResizeRows(Row* rows, size_t count) {
    void* moved = std::realloc(rows, (count > 0 ? count : 1) * sizeof(Row));
    if (moved == nullptr) throw std::bad_alloc();
    return static_cast<Row*>(moved);
}

struct FreeRows {
    void operator()(void* rows) const { std::free(rows); }
};

}  // namespace

Dictionary::Dictionary() : blocks_(1) {}

Dictionary::Dictionary(const Dictionary& other) : blocks_(1) {
    // The cursor of a List is its only mutable state; copying leaves the
    // other dictionary's content untouched.
    List<DictionaryDataBlock>& source = const_cast<List<DictionaryDataBlock>&>(other.blocks_);
    std::unordered_map<const DictionaryDataBlock*, DictionaryDataBlock*> copies;
    for (DictionaryDataBlock* block = source.First(); block != nullptr; block = source.Next()) {
        DictionaryDataBlock* copy = new DictionaryDataBlock(*block);
        blocks_.Insert(copy, ListPosition::kTail);
        copies[block] = copy;
        if (block == other.current_) current_ = copy;
    }
    if (other.capacity_ > 0) {
        rows_ = ResizeRows<Row>(nullptr, size_t(other.capacity_));
        for (int32_t i = 0; i < other.count_; ++i) {
            rows_[i] = other.rows_[i];
            rows_[i].block = copies[other.rows_[i].block];
        }
    }
    count_ = other.count_;
    capacity_ = other.capacity_;
}

Dictionary::~Dictionary() { std::free(rows_); }

void Dictionary::SetError(const String& error) {
    if (!error.IsNull()) error_.Assign(error.Text(), error.Length());
}

void Dictionary::Grow() {
    // Rows double (the first Add makes 128), so adding n texts copies O(n) rows.
    int64_t capacity = capacity_ == 0 ? kFirstRows : int64_t(capacity_) * 2;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    rows_ = ResizeRows(rows_, size_t(capacity));
    capacity_ = int32_t(capacity);
}

int32_t Dictionary::Add(const char* text, int32_t length) {
    if (length == -1) length = text == nullptr ? 0 : int32_t(std::strlen(text));
    if (length < 0 || text == nullptr) length = 0;  // a caller error; stored as an empty text
    if (count_ == capacity_) Grow();
    Row& row = rows_[count_];
    row.length = length;
    int32_t offset = -1;
    if (current_ != nullptr) {
        offset = share_ ? current_->Add(text, length) : current_->Append(text, length);
    }
    if (offset == -1) {
        current_ = new DictionaryDataBlock((length / TF_DATA_BLOCK_SIZE + 1) * TF_DATA_BLOCK_SIZE);
        blocks_.Insert(current_, ListPosition::kTail);
        offset = share_ ? current_->Add(text, length) : current_->Append(text, length);
    }
    row.block = current_;
    row.offset = offset;
    return count_++;
}

const char* Dictionary::Get(int32_t index, int32_t* length) const {
    if (index < 0 || index >= count_) {
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    const Row& row = rows_[index];
    if (length != nullptr) *length = row.length;
    return reinterpret_cast<const char*>(row.block->Data()) + row.offset;
}

void Dictionary::Replace(DictionaryDataBlock* block, Row* rows, int32_t count) {
    blocks_.Clear();
    blocks_.Insert(block, ListPosition::kTail);
    current_ = block;
    std::free(rows_);
    rows_ = rows;
    count_ = count;
    capacity_ = count;
}

void Dictionary::Compact() {
    int64_t total = 0;
    for (DictionaryDataBlock* block = blocks_.First(); block != nullptr; block = blocks_.Next()) {
        total += block->Used();
    }
    if (total > INT32_MAX) return;  // the pool cannot be one block; it stays as it is
    TextPacker packer{int32_t(total)};
    packer.Reserve(size_t(count_));
    for (int32_t i = 0; i < count_; ++i) {
        packer.Add(rows_[i].block->Data() + rows_[i].offset, rows_[i].length);
    }
    if (!packer.Pack()) return;
    // A text found inside an old block across several earlier texts may no
    // longer be found once those are placed apart, so the packed bytes can
    // exceed the old total; the packer grows its buffer rather than failing.
    const int32_t capacity = packer.Capacity();
    const int32_t used = packer.Used();
    DictionaryDataBlock* block = new DictionaryDataBlock(packer.ReleaseBuffer(), capacity, used);
    // The rows are rewritten in place, then keep just the room they use.
    for (int32_t i = 0; i < count_; ++i) {
        rows_[i] = Row{block, packer.Offset(size_t(i)), rows_[i].length};
    }
    Row* rows = rows_;
    rows_ = nullptr;
    const int32_t count = count_;
    Replace(block, ResizeRows(rows, size_t(count)), count);
}

// ---------------------------------------------------------------- "dict" section
//
//   u32 entries, u32 data size, u32 flags               (12 bytes)
//   per entry: u32 offset into the data, u32 size         (8 bytes each)
//   the data: the used bytes of every block, in list order

namespace {

constexpr uint32_t kDictTag = TaggedFile::Tag("dict");
constexpr int32_t kHeaderSize = 12;
constexpr int32_t kEntrySize = 8;
constexpr int32_t kEntriesAtOnce = 8192;
constexpr uint32_t kMaxEntries = 0x8000000;
constexpr int32_t kMaxBlocks = 0x3FFFF;

}  // namespace

bool Dictionary::Write(TaggedFile& file) {
    file.BeginSection(kDictTag);
    int64_t data_size = 0;
    for (DictionaryDataBlock* block = blocks_.First(); block != nullptr; block = blocks_.Next()) {
        block->SetBase(int32_t(data_size));
        data_size += block->Used();
    }
    if (data_size > INT32_MAX) {
        error_.Assign("Compiled file too large", -1);
        return false;
    }
    uint8_t header[kHeaderSize];
    PutUint32(header, uint32_t(count_));
    PutUint32(header + 4, uint32_t(data_size));
    PutUint32(header + 8, flags_);
    bool written = file.WriteExactly(header, kHeaderSize);
    // The entries go out a slice at a time, through a buffer that stays small.
    std::vector<uint8_t> entries(size_t(count_ < kEntriesAtOnce ? count_ : kEntriesAtOnce) *
                                 kEntrySize);
    for (int32_t first = 0; written && first < count_; first += kEntriesAtOnce) {
        const int32_t end = count_ - first < kEntriesAtOnce ? count_ : first + kEntriesAtOnce;
        for (int32_t i = first; i < end; ++i) {
            uint8_t* at = entries.data() + size_t(i - first) * kEntrySize;
            PutUint32(at, uint32_t(rows_[i].block->Base() + rows_[i].offset));
            PutUint32(at + 4, uint32_t(rows_[i].length));
        }
        written = file.WriteExactly(entries.data(), (end - first) * kEntrySize);
    }
    for (DictionaryDataBlock* block = blocks_.First(); written && block != nullptr;
         block = blocks_.Next()) {
        written = file.WriteExactly(block->Data(), block->Used());
    }
    if (!written) {
        SetError(file.Error());
        return false;
    }
    file.EndSection();
    return true;
}

bool Dictionary::Read(TaggedFile& file) {
    auto fail = [this](const char* message) {
        error_.Assign(message, -1);
        return false;
    };
    uint8_t header[kHeaderSize];
    if (!file.SeekSection(kDictTag, nullptr) || !file.ReadExactly(header, kHeaderSize)) {
        SetError(file.Error());
        return false;
    }
    const uint32_t entries = GetUint32(header);
    const int32_t data_size = int32_t(GetUint32(header + 4));
    const uint32_t flags = GetUint32(header + 8);
    if (entries >= kMaxEntries) return fail("dictionary_header.entries out of range");
    // A negative size would pass the block count; it is refused the same way.
    if (data_size < 0 || data_size / TF_DATA_BLOCK_SIZE + 1 > kMaxBlocks) {
        return fail("( dictionary_header.data_size / TF_DATA_BLOCK_SIZE ) + 1 out of range");
    }
    const int32_t count = int32_t(entries);
    if (int64_t(count) * kEntrySize + data_size > file.Remaining()) {
        // What reading them would find; checked before allocating for them.
        file.SetError(String("Unexpected end of file"));
        SetError(file.Error());
        return false;
    }
    std::vector<uint8_t> records(size_t(count) * kEntrySize);
    if (!file.ReadExactly(records.data(), int32_t(records.size()))) {
        SetError(file.Error());
        return false;
    }
    std::unique_ptr<Row[], FreeRows> rows(ResizeRows<Row>(nullptr, size_t(count)));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t offset = int32_t(GetUint32(records.data() + size_t(i) * kEntrySize));
        const int32_t size = int32_t(GetUint32(records.data() + size_t(i) * kEntrySize + 4));
        // The writer gives an empty text offset 0, so a pool of empty texts
        // only has data size 0 and offsets 0.
        const bool empty_pool = size == 0 && offset == 0 && data_size == 0;
        if (!empty_pool && (offset < 0 || offset > data_size - 1)) {
            return fail("dictionary_entry.offset out of range");
        }
        const int64_t end = int64_t(offset) + size;
        if (size < 0 || end > data_size) {
            return fail("dictionary_entry.offset + dictionary_entry.size out of range");
        }
        rows[i] = Row{nullptr, offset, size};
    }
    const int32_t block_size = (data_size / TF_DATA_BLOCK_SIZE + 1) * TF_DATA_BLOCK_SIZE;
    std::unique_ptr<DictionaryDataBlock> block(new DictionaryDataBlock(block_size));
    if (!file.ReadExactly(block->MutableData(), data_size)) {
        SetError(file.Error());
        return false;
    }
    block->SetUsed(data_size);
    for (int32_t i = 0; i < count; ++i) rows[i].block = block.get();
    Replace(block.release(), rows.release(), count);
    flags_ = flags;
    return true;
}
