#include "values/TextPacker.h"

#include <climits>
#include <cstring>

namespace {

constexpr int32_t kNone = -1;

}  // namespace

TextPacker::TextPacker(int32_t capacity) {
    for (int32_t& first : first1_) first = kNone;
    // Even an empty buffer is a block, so that empty texts point somewhere.
    capacity_ = capacity > 0 ? capacity : 0;
    buffer_ = new uint8_t[size_t(capacity_)];
}

TextPacker::~TextPacker() { delete[] buffer_; }

uint8_t* TextPacker::ReleaseBuffer() {
    uint8_t* buffer = buffer_;
    buffer_ = nullptr;
    capacity_ = 0;
    used_ = 0;
    return buffer;
}

void TextPacker::Reserve(size_t texts) {
    items_.reserve(texts);
    matcher_.Reserve(texts);
}

void TextPacker::Add(const uint8_t* text, int32_t length) {
    Item item{text, length, kNone, kNone};
    if (length >= PendingTextMatcher::kMinLength) {
        item.pending = matcher_.Register(text, length);
    }
    items_.push_back(item);
}

bool TextPacker::Grow(int64_t needed) {
    if (needed <= capacity_) return true;
    if (needed > INT32_MAX) return false;
    // Packing rarely outgrows the first estimate, and then only by a little.
    int64_t capacity = int64_t(capacity_) + capacity_ / 2 + 8192;
    if (capacity < needed) capacity = needed;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    uint8_t* grown = new uint8_t[size_t(capacity)];
    if (used_ > 0) std::memcpy(grown, buffer_, size_t(used_));
    delete[] buffer_;
    buffer_ = grown;
    capacity_ = int32_t(capacity);
    return true;
}

void TextPacker::IndexNewBytes(int32_t old_used) {
    for (int32_t p = old_used; p < used_; ++p) {
        if (first1_[buffer_[p]] == kNone) first1_[buffer_[p]] = p;
        if (p == 0 || first2_.empty()) continue;
        int32_t& first2 = first2_[buffer_[p - 1] | buffer_[p] << 8];
        if (first2 == kNone) first2 = p - 1;
    }
    matcher_.Append(buffer_, old_used, used_);
}

int32_t TextPacker::Search(const Item& item) const {
    if (item.length == 0) return 0;
    if (item.length > used_) return kNone;
    if (item.length == 1) return first1_[item.text[0]];
    if (item.length == 2) return first2_[item.text[0] | item.text[1] << 8];
    return matcher_.FirstOccurrence(item.pending);
}

bool TextPacker::Place(const Item& item, int32_t* offset) {
    *offset = Search(item);
    if (item.pending != kNone) matcher_.Settle(item.pending);
    if (*offset != kNone) return true;
    if (!Grow(int64_t(used_) + item.length)) return false;
    const int32_t old_used = used_;
    std::memcpy(buffer_ + used_, item.text, size_t(item.length));
    used_ += item.length;
    IndexNewBytes(old_used);
    *offset = old_used;
    return true;
}

bool TextPacker::Pack() {
    for (const Item& item : items_) {
        if (item.length == 2) {
            first2_.assign(size_t(1) << 16, kNone);  // only when some text needs it
            break;
        }
    }
    for (Item& item : items_) {
        if (!Place(item, &item.offset)) return false;
    }
    return true;
}
