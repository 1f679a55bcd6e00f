// bzip2_compress, bzip2_decompress and bzip2_last_error: whole texts through a Bzip2Stream, one
// fixed 4096-byte output area, a link buffer collecting the result and no copy of the input.
#include "builtins/ZKBSystem/Bzip2Stream.h"
#include "builtins/ZKBSystem/SystemBuiltins.h"

namespace {

constexpr int kAreaSize = 4096;

// The output area and the link buffer of one call, freed when the call ends.
class Bzip2Run {
   public:
    explicit Bzip2Run(zkProgram program)
        : program_(program),
          stream_(program),
          buffer_(zkLinkBuffer_Allocate(kAreaSize, kAreaSize)),
          area_(static_cast<char*>(zkProgram_Allocate(program, kAreaSize))) {}
    ~Bzip2Run() {
        zkLinkBuffer_Free(buffer_);
        zkProgram_Free(program_, area_);
    }
    Bzip2Run(const Bzip2Run&) = delete;
    Bzip2Run& operator=(const Bzip2Run&) = delete;

    Bzip2Stream& Stream() { return stream_; }

    void NextArea() { stream_.SetOutput(area_, kAreaSize); }
    void KeepProduced() {
        zkLinkBuffer_Concat_String(buffer_, area_, static_cast<int>(stream_.Produced()));
    }
    // Hands the collected bytes to output; result 1.
    void HandOver(zkVariable output, zkVariable result) {
        int length = 0, size = 0;
        char* block = zkLinkBuffer_Release(buffer_, &length, &size, 1);
        block[length] = '\0';
        zkVariable_SetValue_Nocopy(output, block, length, size);
        zkVariable_SetValue_Integer(result, 1);
    }
    // Keeps the stream's error as the last error; result 0.
    void Failed(zkVariable result) {
        SetBzip2Error(program_, stream_.Error().Text());
        zkVariable_SetValue_Integer(result, 0);
    }

   private:
    zkProgram program_;
    Bzip2Stream stream_;
    zkLinkBuffer buffer_;
    char* area_;
};

}  // namespace

void bi_bzip2_compress(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    int length = 0;
    const char* data = zkVariable_Value(zkVariableHash_Index(parameters, 0), &length);
    int block_size = zkVariable_Value_Integer(zkVariableHash_Index(parameters, 1));
    if (block_size < 1 || block_size > 9) {
        SetBzip2Error(program, "Block size must be between 1 and 9 inclusive");
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    Bzip2Run run(program);
    Bzip2Stream& stream = run.Stream();
    if (!stream.Bind() || !stream.InitCompress(block_size)) return run.Failed(result);
    stream.SetInput(data, static_cast<unsigned>(length));
    while (!stream.InputUsed()) {
        run.NextArea();
        if (!stream.Compress()) return run.Failed(result);
        run.KeepProduced();
    }
    for (bool end = false; !end;) {
        run.NextArea();
        if (!stream.Finish(&end)) return run.Failed(result);
        run.KeepProduced();
    }
    run.HandOver(zkVariableHash_Index(parameters, 2), result);
}

void bi_bzip2_decompress(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    int length = 0;
    const char* data = zkVariable_Value(zkVariableHash_Index(parameters, 0), &length);
    Bzip2Run run(program);
    Bzip2Stream& stream = run.Stream();
    if (!stream.Bind() || !stream.InitDecompress(0)) return run.Failed(result);
    stream.SetInput(data, static_cast<unsigned>(length));
    for (bool end = false; !end;) {
        run.NextArea();
        if (!stream.Decompress(&end)) return run.Failed(result);
        run.KeepProduced();
    }
    run.HandOver(zkVariableHash_Index(parameters, 1), result);
}

void bi_bzip2_last_error(zkProgram program, zkVariableHash, zkVariable result, void**) {
    if (program == nullptr) return;
    const char* text = Bzip2Error(program);
    zkVariable_SetValue(result, text ? text : "", -1);
}
