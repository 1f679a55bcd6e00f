#include "builtins/ZKBSystem/Bzip2Run.h"

namespace {

constexpr int kAreaSize = 4096;

}  // namespace

Bzip2Run::Bzip2Run(zkProgram program, int64_t limit)
    : program_(program),
      limit_(limit),
      stream_(program),
      buffer_(zkLinkBuffer_Allocate(kAreaSize, kAreaSize)),
      area_(static_cast<char*>(zkProgram_Allocate(program, kAreaSize))) {}

Bzip2Run::~Bzip2Run() {
    zkLinkBuffer_Free(buffer_);
    zkProgram_Free(program_, area_);
}

bool Bzip2Run::Fail(const char* text) {
    error_.Assign(text);
    return false;
}

void Bzip2Run::NextArea() { stream_.SetOutput(area_, kAreaSize); }

bool Bzip2Run::KeepProduced() {
    unsigned produced = stream_.Produced();
    if (produced == 0) return true;
    if (total_ + produced > limit_) return Fail("Result too long for a value");
    zkLinkBuffer_Concat_String(buffer_, area_, static_cast<int>(produced));
    total_ += produced;
    return true;
}

bool Bzip2Run::Compress(const char* data, int length, int block_size) {
    if (area_ == nullptr) return Fail("Out of memory");
    if (!stream_.Bind() || !stream_.InitCompress(block_size)) return false;
    stream_.SetInput(data, static_cast<unsigned>(length));
    while (!stream_.InputUsed()) {
        NextArea();
        if (!stream_.Compress() || !KeepProduced()) return false;
    }
    for (bool end = false; !end;) {
        NextArea();
        if (!stream_.Finish(&end) || !KeepProduced()) return false;
    }
    return true;
}

bool Bzip2Run::DecompressStream() {
    for (bool end = false; !end;) {
        NextArea();
        if (!stream_.Decompress(&end) || !KeepProduced()) return false;
    }
    return true;
}

bool Bzip2Run::Decompress(const char* data, int length) {
    if (area_ == nullptr) return Fail("Out of memory");
    if (!stream_.Bind() || !stream_.InitDecompress(0)) return false;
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

void Bzip2Run::HandOver(zkVariable output, zkVariable result) {
    int length = 0, size = 0;
    char* block = zkLinkBuffer_Release(buffer_, &length, &size, 1);
    block[length] = '\0';
    zkVariable_SetValue_Nocopy(output, block, length, size);
    zkVariable_SetValue_Integer(result, 1);
    total_ = 0;
}

void Bzip2Run::Failed(zkVariable result) {
    SetBzip2Error(program_, Error().Text());
    zkVariable_SetValue_Integer(result, 0);
}
