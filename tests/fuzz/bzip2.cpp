// bzip2 data through ZKBSystem as a script calls it: bzip2_decompress of the input, and
// bzip2_compress of it followed by a decompression. libbzip2 itself, called directly, gives the
// expected result: the builtin must succeed exactly where libbzip2 reads every stream of the input
// to its end (with nothing but further streams between and after them), and give the same bytes.
//
// An input whose result is larger than kLargestResult (a bomb) goes to the bzip2 builtins' own run
// under that limit instead (the test library ZKBBzip2Probe), which must refuse it; results up to
// 256 KiB are also decompressed under a limit of their exact size and of one byte less, with
// nothing stored past the first KiB, so that the counting and the second run are tried as well.
#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/LibraryFuzzHost.h"

namespace {

// Larger inputs only repeat what small ones reach, slower.
constexpr size_t kLargestInput = 1u << 20;
constexpr size_t kLargestCompressedInput = 16 * 1024;
constexpr int64_t kLargestResult = 4 * 1024 * 1024;
constexpr int64_t kLargestLimitedResult = 256 * 1024;
constexpr int kSmallStore = 1024;

void Check(bool condition) {
    if (!condition) std::abort();
}

bool IsSignature(const uint8_t* data, size_t size) {
    return size >= 4 && std::memcmp(data, "BZh", 3) == 0 && data[3] >= '1' && data[3] <= '9';
}

enum class Reference { kFailed, kDone, kTooLarge };

// Decompresses one stream from data; *used gets the bytes it took.
Reference ReferenceStream(const uint8_t* data, size_t size, size_t* used, std::string* out) {
    bz_stream stream{};
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) std::abort();
    stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
    stream.avail_in = static_cast<unsigned>(size);
    char piece[64 * 1024];
    Reference outcome = Reference::kFailed;
    for (;;) {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        unsigned input_before = stream.avail_in;
        int status = BZ2_bzDecompress(&stream);
        size_t produced = sizeof piece - stream.avail_out;
        if (static_cast<int64_t>(out->size() + produced) > kLargestResult) {
            outcome = Reference::kTooLarge;
            break;
        }
        out->append(piece, produced);
        if (status == BZ_STREAM_END) {
            outcome = Reference::kDone;
            break;
        }
        if (status != BZ_OK || (stream.avail_in == input_before && produced == 0)) break;
    }
    *used = size - stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
    return outcome;
}

// Every stream of data, one after the other, as libbzip2 reads them.
Reference ReferenceDecompress(const uint8_t* data, size_t size, std::string* out) {
    size_t at = 0;
    do {
        if (at > 0 && !IsSignature(data + at, size - at)) return Reference::kFailed;
        size_t used = 0;
        Reference outcome = ReferenceStream(data + at, size - at, &used, out);
        if (outcome != Reference::kDone) return outcome;
        at += used;
    } while (at < size);
    return Reference::kDone;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LibraryFuzzHost::Get({ZKB_SYSTEM_LIBRARY, ZKB_BZIP2_PROBE_LIBRARY});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kLargestInput) return 0;
    LibraryFuzzHost::Run run(LibraryFuzzHost::Get({}));
    run.Program()->RegisterSystemLibrary("BZ2", ZKB_BZIP2_SHARED_LIBRARY);
    using Run = LibraryFuzzHost::Run;

    std::string expected;
    Reference reference = ReferenceDecompress(data, size, &expected);
    Variable* output = run.Text("untouched");
    if (reference == Reference::kTooLarge) {
        Check(run.CallInteger("bzip2_decompress_limited",
                              {run.Text(data, size), run.Integer(kLargestResult), output,
                               run.Integer(kSmallStore)}) == 0);
        Check(Run::TextOf(output) == "untouched");
    } else {
        int result = run.CallInteger("bzip2_decompress", {run.Text(data, size), output});
        Check(result == (reference == Reference::kDone ? 1 : 0));
        Check(Run::TextOf(output) == (result == 1 ? expected : "untouched"));
        if (result == 0) Check(!Run::TextOf(run.Call("bzip2_last_error", {})).empty());
    }
    if (reference == Reference::kDone &&
        static_cast<int64_t>(expected.size()) <= kLargestLimitedResult) {
        const int exact = static_cast<int>(expected.size());
        for (int limit : {exact, exact - 1}) {
            if (limit < 0) continue;
            Variable* limited = run.Text("untouched");
            int result = run.CallInteger(
                "bzip2_decompress_limited",
                {run.Text(data, size), run.Integer(limit), limited, run.Integer(kSmallStore)});
            Check(result == (limit == exact ? 1 : 0));
            Check(Run::TextOf(limited) == (result == 1 ? expected : "untouched"));
        }
    }

    // Compressed at a block size the input chooses, the input comes back whole.
    if (size <= kLargestCompressedInput) {
        // Larger blocks cost libbzip2 megabytes of tables for inputs that fill none of them.
        int block_size = 1 + static_cast<int>(size % 3);
        Variable* packed = run.Text("");
        Check(run.CallInteger("bzip2_compress",
                              {run.Text(data, size), run.Integer(block_size), packed}) == 1);
        std::string bytes = Run::TextOf(packed);
        std::string unpacked;
        Check(ReferenceDecompress(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  &unpacked) == Reference::kDone);
        Check(unpacked == std::string(reinterpret_cast<const char*>(data), size));
        Variable* again = run.Text("");
        Check(run.CallInteger("bzip2_decompress", {packed, again}) == 1);
        Check(Run::TextOf(again) == unpacked);
    }
    return 0;
}
