// HTTP responses as the download code reads a peer's: the status line and head, then the body
// read piece by piece to its end, sized by Content-Length, chunked with trailers, or up to the
// peer's close. The first byte chooses the request method, how the peer's bytes arrive and the
// size of each body read; the rest is the peer's response.
//
// Besides the sanitizers, the target checks what must hold of any response: the body never has
// more bytes than the peer sent, a sized body that ends has exactly its announced length, and a
// stream that has ended or failed stays so.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/HTTPResponseStream.h"
#include "tests/fuzz/MemoryConnection.h"

namespace {

// Larger responses only repeat what small ones reach, slower; the head limit is 256 KiB.
constexpr size_t kLargestInput = 1u << 20;
constexpr int kPieceSizes[] = {0, 1, 2, 3, 7, 512, 4096};
constexpr int kReadSizes[] = {1, 3, 512, 8192};

void Check(bool condition) {
    if (!condition) std::abort();
}

// What the first byte of an input chooses.
struct Choices {
    explicit Choices(uint8_t byte)
        : piece(kPieceSizes[byte % 7]),
          read_size(kReadSizes[(byte >> 3) % 4]),
          head((byte & 0x20) != 0) {}

    size_t piece;   // the most a read from the connection gives
    int read_size;  // the buffer of each body read
    bool head;      // whether the request was HEAD
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kLargestInput) return 0;
    const Choices choices(data[0]);
    const size_t response_size = size - 1;
    const int read_size = choices.read_size;
    const bool head = choices.head;

    auto* connection = new MemoryConnection(data + 1, response_size, choices.piece);
    HTTPResponseStream response(connection, 5);
    response.SetRequestMethod(head ? "HEAD" : "GET");
    if (response.ReadHeaders()) {
        Check(response.Headers().Count() >= 1);
        response.FindHeader("Content-Type");
        int64_t announced = response.ContentLength();
        bool sized = announced >= 0 && !response.IsChunked();
        bool bodiless = head || response.StatusCode() == 204 || response.StatusCode() == 304 ||
                        (response.StatusCode() >= 100 && response.StatusCode() <= 199);
        std::vector<char> buffer(static_cast<size_t>(read_size));
        int64_t body = 0;
        int last = 0;
        while ((last = response.Read(buffer.data(), read_size)) > 0) {
            Check(last <= read_size);
            body += last;
            Check(static_cast<size_t>(body) <= response_size);
        }
        if (last == 0 && sized && !bodiless) Check(body == announced);
        if (bodiless) Check(body == 0 && last == 0);
        // After the end or a failure nothing more comes.
        int again = response.Read(buffer.data(), read_size);
        Check(last == 0 ? again == 0 : again < 0);
    }
    response.Close();
    return 0;
}
