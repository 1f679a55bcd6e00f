#include "builtins/ZKBSystem/Bzip2Run.h"

#include <algorithm>
#include <cstring>

#include "platform/LargePages.h"

namespace {

constexpr int64_t kFirstBlock = 64 * 1024;
// Larger blocks would not be faster, and each freed one gives its pages back while the result
// is gathered into one.
constexpr int64_t kLargestBlock = 64 * 1024 * 1024;
// The area a result that is only counted passes through.
constexpr int64_t kCountingArea = 64 * 1024;
// Far more than ordinary data shrinks to in bzip2.
constexpr int64_t kPlausibleRatio = 256;
// About what text shrinks to, and a little more.
constexpr int64_t kOrdinaryRatio = 16;

}  // namespace

Bzip2Run::Bzip2Run(zkProgram program, int64_t limit, int64_t store_limit)
    : program_(program), limit_(limit), store_limit_(store_limit), stream_(program) {}

Bzip2Run::~Bzip2Run() { FreeBlocks(); }

void Bzip2Run::FreeBlocks() {
    for (const Block& block : blocks_) zkProgram_Free(program_, block.data);
    blocks_.clear();
}

bool Bzip2Run::Fail(const char* text) {
    error_.Assign(text);
    return false;
}

bool Bzip2Run::StartCounting() {
    FreeBlocks();
    sink_ = Sink::kCount;
    auto* area = static_cast<char*>(zkProgram_Allocate(program_, kCountingArea));
    if (area == nullptr) return Fail("Out of memory");
    blocks_.push_back({area, 0, static_cast<unsigned>(kCountingArea)});
    return true;
}

bool Bzip2Run::NextArea() {
    if (sink_ == Sink::kStore && total_ >= store_limit_ && !StartCounting()) return false;
    if (sink_ == Sink::kCount) {
        // Room for one byte past the limit shows a result that would pass it.
        int64_t room = std::min(kCountingArea, limit_ + 1 - total_);
        stream_.SetOutput(blocks_.back().data, static_cast<unsigned>(room));
        return true;
    }
    if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity) {
        // The block of a known size, made before the run, has a byte of room to spare.
        if (sink_ == Sink::kFill) return Fail("Unexpected decompress state");
        int64_t size =
            std::clamp(blocks_.empty() ? first_block_ : total_, kFirstBlock, kLargestBlock);
        size = std::min(size, limit_ + 1 - total_);
        auto* data = static_cast<char*>(zkProgram_Allocate(program_, static_cast<size_t>(size)));
        if (data == nullptr) return Fail("Out of memory");
        // Filled at once: a fault per 4 KiB page would cost more than the decompression.
        AdviseLargePages(data, static_cast<size_t>(size));
        blocks_.push_back({data, 0, static_cast<unsigned>(size)});
    }
    Block& last = blocks_.back();
    stream_.SetOutput(last.data + last.used, last.capacity - last.used);
    return true;
}

bool Bzip2Run::KeepProduced() {
    unsigned produced = stream_.Produced();
    if (sink_ != Sink::kCount) blocks_.back().used += produced;
    total_ += produced;
    if (total_ > limit_) return Fail("Result too long for a value");
    return true;
}

bool Bzip2Run::Compress(const char* data, int length, int block_size) {
    // A compressed result is never a bomb: it is kept whatever its size.
    store_limit_ = INT64_MAX;
    first_block_ =
        int64_t{length} + length / 64 + 1024;  // bzip2's room for data that does not shrink
    if (!stream_.Bind() || !stream_.InitCompress(block_size)) return false;
    stream_.SetInput(data, static_cast<unsigned>(length));
    while (!stream_.InputUsed()) {
        if (!NextArea() || !stream_.Compress() || !KeepProduced()) return false;
    }
    for (bool end = false; !end;) {
        if (!NextArea() || !stream_.Finish(&end) || !KeepProduced()) return false;
    }
    return true;
}

bool Bzip2Run::DecompressStream() {
    for (bool end = false; !end;) {
        if (!NextArea() || !stream_.Decompress(&end) || !KeepProduced()) return false;
    }
    return true;
}

bool Bzip2Run::DecompressAll(const char* data, int length) {
    if (!stream_.InitDecompress(0)) return false;
    stream_.SetInput(data, static_cast<unsigned>(length));
    if (!DecompressStream()) return false;
    while (!stream_.InputUsed()) {
        const char* rest = stream_.NextInput();
        unsigned left = stream_.InputLeft();
        if (!IsBzip2Signature(rest, left)) return Fail("Trailing data after the compressed data");
        if (!stream_.InitDecompress(0)) return false;
        stream_.SetInput(rest, left);
        if (!DecompressStream()) return false;
    }
    return true;
}

bool Bzip2Run::Decompress(const char* data, int length) {
    if (!stream_.Bind()) return false;
    store_limit_ = std::max(store_limit_, kPlausibleRatio * length);
    // Room for what ordinary data grows to, so that most results fill one block; pages of it
    // that are never written cost nothing, and a block much too large is not kept.
    first_block_ = kOrdinaryRatio * length;
    if (!DecompressAll(data, length)) return false;
    if (sink_ != Sink::kCount) return true;
    // The result fits the limit after all: once more, into one block of its size and a byte
    // more, which shows a second run that would give more.
    int64_t expected = total_;
    FreeBlocks();
    auto* block =
        static_cast<char*>(zkProgram_Allocate(program_, static_cast<size_t>(expected + 1)));
    if (block == nullptr) return Fail("Out of memory");
    AdviseLargePages(block, static_cast<size_t>(expected + 1));
    blocks_.push_back({block, 0, static_cast<unsigned>(expected + 1)});
    sink_ = Sink::kFill;
    total_ = 0;
    if (!DecompressAll(data, length)) return false;
    if (total_ != expected) return Fail("Unexpected decompress state");
    return true;
}

char* Bzip2Run::TakeResult(unsigned* capacity) {
    auto length = static_cast<unsigned>(total_);
    // One block that holds the result and a NUL, not more than twice as large, is the result.
    if (blocks_.size() == 1 && blocks_[0].capacity > length &&
        blocks_[0].capacity / 2 <= length + 1) {
        char* data = blocks_[0].data;
        *capacity = blocks_[0].capacity;
        blocks_.clear();
        return data;
    }
    auto* data = static_cast<char*>(zkProgram_Allocate(program_, size_t{length} + 1));
    if (data == nullptr) return nullptr;
    AdviseLargePages(data, size_t{length} + 1);
    size_t at = 0;
    for (const Block& block : blocks_) {
        std::memcpy(data + at, block.data, block.used);
        at += block.used;
        zkProgram_Free(program_, block.data);
    }
    blocks_.clear();
    *capacity = length + 1;
    return data;
}

void Bzip2Run::HandOver(zkVariable output, zkVariable result) {
    unsigned capacity = 0;
    char* block = TakeResult(&capacity);
    if (block == nullptr) {
        Fail("Out of memory");
        return Failed(result);
    }
    block[total_] = '\0';
    zkVariable_SetValue_Nocopy(output, block, static_cast<int>(total_), static_cast<int>(capacity));
    zkVariable_SetValue_Integer(result, 1);
    total_ = 0;
}

void Bzip2Run::Failed(zkVariable result) {
    SetBzip2Error(program_, Error().Text());
    zkVariable_SetValue_Integer(result, 0);
}
