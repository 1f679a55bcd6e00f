/*
 * Runs libbzip2 streaming compression and decompression through a table of six function pointers
 * fetched by name from the engine's registered "BZ2" system library, not through linked symbols.
 * Bind must succeed before any Init call, because every step calls through functions_. Reset gives
 * each stream a fresh zeroed record whose allocator draws on program memory. Init picks the mode,
 * the caller then alternates SetInput/SetOutput with Compress and Finish or with Decompress, and
 * End releases libbzip2's state according to the mode. Fail stores each failure text in error_,
 * and the free functions check a stream signature and keep a per-program last error.
 */
#include "builtins/ZKBSystem/Bzip2Stream.h"

#include <bzlib.h>

#include <cstring>

namespace {

constexpr char kFunctionsKey[] = "Zirk-BZ2-API";
// sizeof counts the terminating NUL, so subtracting 1 gives the key's byte count that the lookup
// and register calls take.
constexpr int kFunctionsKeyLength = sizeof kFunctionsKey - 1;
constexpr char kErrorKey[] = "Zirk-BZIP2-Error";
constexpr int kErrorKeyLength = sizeof kErrorKey - 1;
constexpr char kLibraryName[] = "BZ2";

// The names of the table's entries, in table order.
constexpr const char* kFunctionNames[] = {
    "BZ2_bzCompressInit", "BZ2_bzDecompressInit", "BZ2_bzCompress",
    "BZ2_bzDecompress",   "BZ2_bzCompressEnd",    "BZ2_bzDecompressEnd",
};
constexpr int kFunctionCount = sizeof kFunctionNames / sizeof kFunctionNames[0];

// libbzip2 allocation callback; opaque is the program that Reset stores in the stream. The product
// is formed in size_t so that n*m cannot overflow int.
void* Allocate(void* opaque, int n, int m) {
    return zkProgram_Allocate(static_cast<zkProgram>(opaque),
                              static_cast<size_t>(n) * static_cast<size_t>(m));
}

void Release(void* opaque, void* block) { zkProgram_Free(static_cast<zkProgram>(opaque), block); }

// Frees with delete[], so any text registered with this deleter must be a new[] array.
void DeleteText(zkProgram, void* text) { delete[] static_cast<char*>(text); }

}  // namespace

// The table cached per program: six addresses, 48 bytes, in this order.
struct Bzip2Stream::Functions {
    int (*compress_init)(bz_stream*, int, int, int);
    int (*decompress_init)(bz_stream*, int, int);
    int (*compress)(bz_stream*, int);
    int (*decompress)(bz_stream*);
    int (*compress_end)(bz_stream*);
    int (*decompress_end)(bz_stream*);
};
// Bind writes the table as kFunctionCount void* slots and reads it back through Functions, so
// field order must follow kFunctionNames; the assert holds only where pointers are 8 bytes.
static_assert(sizeof(void*) * kFunctionCount == 48);

// Kept on the heap so that the bz_stream keeps one address for the whole life of a libbzip2
// stream.
struct Bzip2Stream::Record {
    bz_stream stream;
};

Bzip2Stream::Bzip2Stream(zkProgram program) : program_(program) {}

// End runs before the delete so libbzip2 frees its state while the record it belongs to still
// exists.
Bzip2Stream::~Bzip2Stream() {
    End();
    delete record_;
}

bool Bzip2Stream::Fail(const char* text) {
    error_.Assign(text);
    return false;
}

bool Bzip2Stream::Bind() {
    functions_ = static_cast<Functions*>(
        zkProgram_Lookup_Persistent(program_, kFunctionsKey, kFunctionsKeyLength));
    // A cached table is reused without touching the system library again.
    if (functions_ != nullptr) return true;
    if (!zkProgram_SystemLibrary_IsRegistered(program_, kLibraryName)) {
        return Fail("System library \"BZ2\" is not registered");
    }
    zkSystemLibrary library = zkProgram_SystemLibrary(program_, kLibraryName);
    if (library == nullptr) return Fail("Failed to load system library \"BZ2\"");
    // Allocated in program memory so that zkProgram_Free can serve as the release function when
    // the table is registered.
    auto* table = static_cast<void**>(zkProgram_Allocate(program_, sizeof(Functions)));
    if (table == nullptr) return Fail("Out of memory");
    for (int i = 0; i < kFunctionCount; i++) {
        table[i] = zkSystemLibrary_GetFunction(library, kFunctionNames[i]);
        // On a missing name the partial table is freed and nothing is cached, so the next Bind
        // retries the whole lookup.
        if (table[i] == nullptr) {
            error_.Assign("Failed to load system library function \"");
            error_.Append(kFunctionNames[i]);
            error_.Append('"');
            zkProgram_Free(program_, table);
            return false;
        }
    }
    // From here the persistent store owns the table and frees it, so this object must never free
    // functions_.
    zkProgram_Register_Persistent(program_, kFunctionsKey, kFunctionsKeyLength, table,
                                  zkProgram_Free);
    functions_ = reinterpret_cast<Functions*>(table);
    return true;
}

void Bzip2Stream::Reset() {
    End();
    delete record_;
    record_ = new Record();
    // Zeroing leaves state, buffers and counters empty; the buffers come later from SetInput and
    // SetOutput.
    std::memset(&record_->stream, 0, sizeof record_->stream);
    record_->stream.bzalloc = Allocate;
    record_->stream.bzfree = Release;
    record_->stream.opaque = program_;
}

bool Bzip2Stream::InitCompress(int block_size) {
    Reset();
    // Mode falls back to kNone on failure, so End never calls compress_end on a stream that was
    // never initialized.
    mode_ = Mode::kCompressing;
    if (functions_->compress_init(&record_->stream, block_size, 0, 0) != BZ_OK) {
        mode_ = Mode::kNone;
        return Fail("Failed to initialize compress stream");
    }
    return true;
}

bool Bzip2Stream::InitDecompress(int small) {
    Reset();
    mode_ = Mode::kDecompressing;
    // The 0 is verbosity; a nonzero small selects libbzip2's slower, lower-memory decoder.
    if (functions_->decompress_init(&record_->stream, 0, small) != BZ_OK) {
        mode_ = Mode::kNone;
        return Fail("Failed to initialize decompress stream");
    }
    return true;
}

void Bzip2Stream::SetInput(const char* bytes, unsigned length) {
    record_->stream.next_in = const_cast<char*>(bytes);
    record_->stream.avail_in = length;
}

void Bzip2Stream::SetOutput(char* buffer, unsigned size) {
    record_->stream.next_out = buffer;
    record_->stream.avail_out = size;
    // Produced subtracts avail_out from this size: SetOutput(buf, 4096) followed by steps that
    // leave avail_out at 1000 gives 3096.
    output_size_ = size;
}

bool Bzip2Stream::InputUsed() const { return record_->stream.avail_in == 0; }

const char* Bzip2Stream::NextInput() const { return record_->stream.next_in; }

unsigned Bzip2Stream::InputLeft() const { return record_->stream.avail_in; }

bool Bzip2Stream::OutputFull() const { return record_->stream.avail_out == 0; }

unsigned Bzip2Stream::Produced() const { return output_size_ - record_->stream.avail_out; }

bool Bzip2Stream::Compress() {
    if (mode_ != Mode::kCompressing) return Fail("Invalid compression state");
    if (functions_->compress(&record_->stream, BZ_RUN) != BZ_RUN_OK) {
        return Fail("Unexpected compress result");
    }
    return true;
}

bool Bzip2Stream::Finish(bool* end) {
    if (mode_ != Mode::kCompressing) return Fail("Invalid compression state");
    // BZ_FINISH_OK means output is still pending and the call must be repeated with fresh output
    // space. *end is only ever set to true, so the caller must start it at false.
    switch (functions_->compress(&record_->stream, BZ_FINISH)) {
        case BZ_FINISH_OK:
            return true;
        case BZ_STREAM_END:
            *end = true;
            return true;
        default:
            return Fail("Unexpected compress result");
    }
}

bool Bzip2Stream::Decompress(bool* end) {
    if (mode_ != Mode::kDecompressing) return Fail("Invalid decompression state");
    // Snapshots used to detect a step that made no progress.
    unsigned input_before = record_->stream.avail_in;
    unsigned output_before = record_->stream.avail_out;
    switch (functions_->decompress(&record_->stream)) {
        case BZ_OK:
            // Example: avail_in is 0 and avail_out is 4096 both before and after the call, so the
            // input ran out before the end marker.
            if (record_->stream.avail_in == input_before &&
                record_->stream.avail_out == output_before) {
                return Fail("Unexpected end of compressed data");
            }
            return true;
        case BZ_STREAM_END:
            *end = true;
            return true;
        case BZ_DATA_ERROR_MAGIC:
            return Fail("Invalid input data header");
        case BZ_DATA_ERROR:
            return Fail("Invalid input data");
        default:
            return Fail("Unexpected decompress state");
    }
}

void Bzip2Stream::End() {
    // At most one end function runs; afterwards the mode is kNone, so a second End does nothing.
    if (mode_ == Mode::kCompressing) functions_->compress_end(&record_->stream);
    if (mode_ == Mode::kDecompressing) functions_->decompress_end(&record_->stream);
    mode_ = Mode::kNone;
}

// The bytes are read only after the length check. "BZh9" passes, while "BZh0" and "BZ" fail.
bool IsBzip2Signature(const char* bytes, unsigned length) {
    return length >= kBzip2SignatureLength && bytes[0] == 'B' && bytes[1] == 'Z' &&
           bytes[2] == 'h' && bytes[3] >= '1' && bytes[3] <= '9';
}

void SetBzip2Error(zkProgram program, const char* text) {
    // The store owns the copy and frees it with DeleteText.
    zkProgram_Register_Persistent(program, kErrorKey, kErrorKeyLength, DuplicateText(text),
                                  DeleteText);
}

const char* Bzip2Error(zkProgram program) {
    return static_cast<const char*>(
        zkProgram_Lookup_Persistent(program, kErrorKey, kErrorKeyLength));
}
