/*
 * Gathers written bytes in a fixed buffer and passes each full buffer, or whatever is waiting at
 * Flush, to the subclass's Sink.
 */
#include "core/BufferedOutput.h"

#include <cstring>

BufferedOutput::BufferedOutput(int size) : buffer_(new char[size]), size_(size) {}

BufferedOutput::~BufferedOutput() { delete[] buffer_; }

int BufferedOutput::Write(const char* data, int length) {
    if (length == -1) length = static_cast<int>(std::strlen(data));
    if (length <= 0) return 0;
    // Data larger than the whole buffer is copied in pieces, and a piece that fills the buffer is
    // flushed before the next piece is copied.
    if (length > size_) {
        const char* rest = data;
        int left = length;
        while (left > 0) {
            if (used_ == size_) Flush();
            int piece = size_ - used_ < left ? size_ - used_ : left;
            std::memcpy(buffer_ + used_, rest, piece);
            used_ += piece;
            rest += piece;
            left -= piece;
        }
    } else {
        // Smaller data is never split: the waiting bytes are flushed first so the whole write fits
        // in the buffer.
        if (length > size_ - used_) Flush();
        std::memcpy(buffer_ + used_, data, length);
        used_ += length;
    }
    last_was_whitespace_ = IsWhitespace(data[length - 1]);
    return length;
}

int BufferedOutput::Flush() {
    if (used_ == 0) return 0;
    int waiting = used_;
    // The count is cleared before Sink is called, so the buffer counts as empty whatever Sink
    // returns.
    used_ = 0;
    return Sink(buffer_, waiting);
}

int BufferedOutput::OutputKind() { return 0; }
