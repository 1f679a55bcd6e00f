#include "compiler/StringOutput.h"

int StringOutput::Sink(const char* data, int length) {
    text_.append(data, length);
    return length;
}

const char* StringOutput::Text(int* length) {
    Flush();
    if (length != nullptr) *length = static_cast<int>(text_.size());
    return text_.c_str();
}

// Flushing first moves the buffered tail behind the string, which keeps the
// bytes in the order in which they were written. A text that is all in the
// buffer goes from there.
int StringOutput::CopyTo(CompilerOutput* output) {
    if (text_.empty()) {
        int waiting = used_;
        used_ = 0;
        return waiting > 0 ? output->Write(buffer_, waiting) : 0;
    }
    Flush();
    int written = output->Write(text_.data(), static_cast<int>(text_.size()));
    text_.clear();
    return written;
}

void StringOutput::Clear() {
    Flush();
    text_.clear();
}
