/*
 * Reads one HTTP response from a NetworkConnection. ReadHeaders parses the status line and header
 * fields into a list, skipping interim 1xx answers, and settles how the body is framed: chunked,
 * by Content-Length, or until the connection closes. Read then hands out body bytes according to
 * that framing. The state ReadHeaders sets (status_, content_length_, chunked_, chunk_size_,
 * failed_) drives every Read. After a failed ReadHeaders or Read, Read returns -1 until
 * ReadHeaders succeeds again. SetRequestMethod must come before ReadHeaders for a HEAD answer to
 * count as bodiless.
 */
#include "net/HTTPResponseStream.h"

#include <cstring>

#include "core/NetworkConnection.h"

namespace {

// The chunk size handed to NetworkConnection::ReadLine for each head, trailer and chunk-size line.
constexpr int kLineChunk = 512;

bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Cuts spaces, tabs, CR and LF off the end only, so "Host: x\r\n" becomes "Host: x" and leading
// blanks stay.
String WithoutTrailingBlanks(const char* text, int length) {
    while (length > 0 && IsTrailingBlank(text[length - 1])) length--;
    return String(text, length);
}

// Case-insensitive match of the whole name: the lengths must agree, so "Content-Length2" does not
// match "Content-Length".
bool NameIs(const String& name, const char* wanted) {
    int length = static_cast<int>(strlen(wanted));
    return name.Length() == length && CompareNoCase(name.Text(), wanted, length) == 0;
}

// The decimal number after the first space (leading spaces skipped); 0 when there is none.
int StatusOf(const String& line) {
    const char* text = strchr(line.Text(), ' ');
    if (text == nullptr) return 0;
    while (*text == ' ') text++;
    int status = 0;
    // "HTTP/1.1 404 Not Found" gives 404. The guard stops before int overflow: nine digits still
    // parse, and a tenth makes the status 0.
    for (; *text >= '0' && *text <= '9'; text++) {
        if (status > 99999999) return 0;
        status = status * 10 + (*text - '0');
    }
    return status;
}

// A whole decimal number of at most 2^63 - 1 after optional leading blanks; -1 otherwise.
int64_t ParseContentLength(const String& value) {
    const char* text = value.Text();
    while (*text == ' ' || *text == '\t') text++;
    if (*text == '\0') return -1;
    int64_t length = 0;
    for (; *text != '\0'; text++) {
        if (*text < '0' || *text > '9') return -1;
        int digit = *text - '0';
        // Checked before multiplying, so a value one past 2^63 - 1 gives -1 instead of wrapping; "
        // 1024" gives 1024, while "12a" and "" give -1.
        if (length > (INT64_MAX - digit) / 10) return -1;
        length = length * 10 + digit;
    }
    return length;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The size on a chunk-size line (RFC 9112 section 7.1): hexadecimal digits, optional blanks,
// then the end of the line or ';' and extensions, which are ignored. -1 for any other line and
// for a size past 2^63 - 1.
int64_t ParseChunkSize(const String& line) {
    const char* text = line.Text();
    const char* end = text + line.Length();
    int64_t size = 0;
    const char* c = text;
    for (; c < end && HexValue(*c) >= 0; c++) {
        // Checked before the shift by 4, so a seventeenth significant hex digit makes the size -1.
        if (size > (INT64_MAX >> 4)) return -1;
        size = size * 16 + HexValue(*c);
    }
    if (c == text) return -1;
    while (c < end && IsBlank(*c)) c++;
    if (c < end && *c == ';') return size;
    if (c < end && *c == '\r') c++;
    // The line is the raw one, with its ending, and it must end right here: "1a\r\n" and
    // "1a;ext=x\r\n" give 26, while "1a x\r\n" gives -1.
    return c + 1 == end && *c == '\n' ? size : -1;
}

}  // namespace

// Splits at the first colon; only trailing blanks are cut, so "Content-Length: 5" keeps the value
// " 5", which the parsers skip past. A line with no colon, such as the status line, becomes a name
// with an empty value.
HTTPResponseStream_Header::HTTPResponseStream_Header(const String& line) : line_(line) {
    const char* text = line.Text();
    const char* colon = static_cast<const char*>(memchr(text, ':', line.Length()));
    if (colon == nullptr) {
        name_ = WithoutTrailingBlanks(text, line.Length());
        value_.Assign("", 0);
        return;
    }
    name_ = WithoutTrailingBlanks(text, static_cast<int>(colon - text));
    value_ = WithoutTrailingBlanks(colon + 1, static_cast<int>(text + line.Length() - colon - 1));
}

HTTPResponseStream::HTTPResponseStream(NetworkConnection* connection, int timeout)
    : connection_(connection), timeout_(timeout) {}

HTTPResponseStream::~HTTPResponseStream() = default;

void HTTPResponseStream::SetError(const String& text) {
    // Empty text keeps the earlier message, so a connection error without text does not wipe a
    // message already set.
    if (text.Length() > 0) error_ = text;
}

void HTTPResponseStream::Close() {
    // After this, Read and ReadLine report "No connection".
    delete connection_;
    connection_ = nullptr;
}

HTTPResponseStream_Header* HTTPResponseStream::FindHeader(const char* name) {
    for (HTTPResponseStream_Header* header = headers_.First(); header != nullptr;
         header = headers_.Next()) {
        // The status line is the first entry, and its name is the whole line, so it matches no
        // field name.
        if (NameIs(header->Name(), name)) return header;
    }
    return nullptr;
}

bool HTTPResponseStream::ReadLine(String& line) {
    if (connection_ == nullptr) {
        SetError("No connection");
        return false;
    }
    if (connection_->ReadLine(line, timeout_, kLineChunk) < 0) {
        SetError(connection_->Error());
        return false;
    }
    return true;
}

void HTTPResponseStream::SetRequestMethod(const char* method) {
    // Exact, case-sensitive match: only "HEAD" makes the answer bodiless.
    head_request_ = method != nullptr && strcmp(method, "HEAD") == 0;
}

bool HTTPResponseStream::ReadHeaders() {
    headers_.Clear();
    status_ = -1;
    content_length_ = -1;
    chunked_ = false;
    transfer_coded_ = false;
    unsupported_coding_.Reset();
    bodiless_ = false;
    chunk_size_ = 0;
    chunk_count_ = 0;
    body_count_ = 0;
    // Set until the end, so a failure partway through leaves Read returning -1.
    failed_ = true;
    // Shared by every head, interim ones included, so kLongestHead bounds their total size.
    int head_size = 0;
    do {
        if (!ReadHead(head_size)) return false;
        // 101 ends the exchange; the other 1xx answers come before the real one.
    } while (status_ >= 100 && status_ <= 199 && status_ != 101);
    bodiless_ =
        head_request_ || (status_ >= 100 && status_ <= 199) || status_ == 204 || status_ == 304;
    // The first chunk size is read here, so a zero first chunk also consumes the trailer and
    // leaves the body empty.
    if (!bodiless_ && unsupported_coding_.Length() == 0 && chunked_ && !ReadChunkSize()) {
        return false;
    }
    failed_ = false;
    return true;
}

bool HTTPResponseStream::ReadHeadLine(String& line, int& head_size) {
    if (!ReadLine(line)) return false;
    // Counts each line with its ending, before trimming.
    head_size += line.Length();
    if (head_size > kLongestHead) {
        SetError("Response header too large");
        return false;
    }
    // A NUL would cut the text short where it is read as a C string (a length, a coding).
    if (memchr(line.Text(), '\0', line.Length()) != nullptr) {
        SetError("NUL byte in response header");
        return false;
    }
    return true;
}

// "gzip, chunked" leaves unsupported_coding_ at "gzip"; "chunked, gzip" also gives "gzip";
// "chunked, chunked" gives "chunked". Empty elements and "identity" are skipped, and parameters
// after ';' are dropped.
void HTTPResponseStream::AddTransferCodings(const String& value) {
    transfer_coded_ = true;
    const char* text = value.Text();
    const char* end = text + value.Length();
    while (text < end) {
        const char* comma = static_cast<const char*>(memchr(text, ',', end - text));
        const char* element_end = comma != nullptr ? comma : end;
        const char* name_end = static_cast<const char*>(memchr(text, ';', element_end - text));
        if (name_end == nullptr) name_end = element_end;
        while (text < name_end && IsBlank(*text)) text++;
        while (name_end > text && IsBlank(name_end[-1])) name_end--;
        String coding(text, static_cast<int>(name_end - text));
        text = comma != nullptr ? comma + 1 : end;
        if (coding.Length() == 0 || NameIs(coding, "identity")) continue;
        // A coding after chunked means chunked was not the final one: the framing is itself
        // coded, and taking it off would hand out coded bytes.
        bool was_chunked = chunked_;
        chunked_ = NameIs(coding, "chunked");
        // chunked_ is still updated above, so it tracks whether the last coding seen was chunked.
        if (unsupported_coding_.Length() > 0) continue;
        if (!chunked_) {
            unsupported_coding_ = coding;
        } else if (was_chunked) {
            unsupported_coding_ = "chunked";
        }
    }
}

bool HTTPResponseStream::ReadHead(int& head_size) {
    // Each head starts fresh, since the fields of a 1xx answer must not carry into the final head.
    headers_.Clear();
    content_length_ = -1;
    chunked_ = false;
    transfer_coded_ = false;
    unsupported_coding_.Reset();
    String line;
    if (!ReadHeadLine(line, head_size)) return false;
    line = WithoutTrailingBlanks(line.Text(), line.Length());
    status_ = StatusOf(line);
    headers_.Insert(new HTTPResponseStream_Header(line), ListPosition::kTail);
    while (true) {
        if (!ReadHeadLine(line, head_size)) return false;
        // The raw line is compared before trimming; any other line, even one holding only blanks,
        // is stored as a field.
        if (strcmp(line.Text(), "\r\n") == 0 || strcmp(line.Text(), "\n") == 0) return true;
        line = WithoutTrailingBlanks(line.Text(), line.Length());
        HTTPResponseStream_Header* header = new HTTPResponseStream_Header(line);
        headers_.Insert(header, ListPosition::kTail);
        if (NameIs(header->Name(), "Transfer-Encoding")) {
            // The codings of every Transfer-Encoding line form one list, and any of them
            // overrides Content-Length.
            AddTransferCodings(header->Value());
            content_length_ = -1;
        } else if (NameIs(header->Name(), "Content-Length") && !transfer_coded_) {
            // Two lines that disagree leave the body's end unknown: reading by either could
            // hand out part of the next response or cut this one.
            int64_t earlier = content_length_;
            content_length_ = ParseContentLength(header->Value());
            if (content_length_ < 0 || (earlier >= 0 && earlier != content_length_)) {
                SetError("Invalid content length");
                return false;
            }
        }
    }
}

bool HTTPResponseStream::ReadChunkSize() {
    String line;
    if (!ReadLine(line)) return false;
    int64_t size = ParseChunkSize(line);
    if (size < 0) {
        SetError("Invalid chunk size");
        return false;
    }
    chunk_size_ = size;
    chunk_count_ = 0;
    // A zero size marks the last chunk, so the trailer is read next and the body ends.
    return size > 0 || ReadTrailer();
}

bool HTTPResponseStream::ReadTrailer() {
    // Trailer fields are bounded like the head, and dropped (RFC 9112 section 7.1.2).
    int trailer_size = 0;
    String line;
    while (true) {
        if (!ReadHeadLine(line, trailer_size)) return false;
        if (strcmp(line.Text(), "\r\n") == 0 || strcmp(line.Text(), "\n") == 0) return true;
    }
}

// Reads the CRLF after chunk data. If the first read yields only the CR, one more byte is read. A
// closed connection or a bare LF gives "Invalid chunk terminator".
bool HTTPResponseStream::ReadChunkTerminator() {
    char terminator[2];
    int count = connection_->Read(terminator, 2, timeout_);
    if (count == 1 && terminator[0] == '\r') {
        count = connection_->Read(terminator + 1, 1, timeout_);
        if (count == 1) count = 2;
    }
    if (count < 0) {
        SetError(connection_->Error());
        return false;
    }
    if (count == 2 && terminator[0] == '\r' && terminator[1] == '\n') return true;
    SetError("Invalid chunk terminator");
    return false;
}

int HTTPResponseStream::ClosedEarly() {
    SetError("Connection closed before end of body");
    return -1;
}

int HTTPResponseStream::Read(void* buffer, int size) {
    if (connection_ == nullptr) {
        SetError("No connection");
        return -1;
    }
    if (size <= 0) {
        SetError("Invalid buffer size");
        return -1;
    }
    if (failed_) return -1;
    int count = ReadBody(buffer, size);
    // The flag stays set, so every later Read also returns -1.
    if (count < 0) failed_ = true;
    return count;
}

int HTTPResponseStream::ReadBody(void* buffer, int size) {
    if (bodiless_) return 0;
    if (unsupported_coding_.Length() > 0) {
        SetError(String("Unsupported transfer coding '") + unsupported_coding_ + "'");
        return -1;
    }
    if (chunked_) {
        if (chunk_size_ == 0) return 0;
        // Reads at most what is left of this chunk, so terminator bytes never reach the buffer.
        // With a 10-byte chunk and size 4, calls return 4, 4 and 2, and the last one also reads
        // the terminator and the next size.
        int64_t left = chunk_size_ - chunk_count_;
        int count =
            connection_->Read(buffer, size < left ? size : static_cast<int>(left), timeout_);
        if (count < 0) {
            SetError(connection_->Error());
            return count;
        }
        // Zero bytes inside a chunk means the peer closed early.
        if (count == 0) return ClosedEarly();
        chunk_count_ += count;
        body_count_ += count;
        if (chunk_count_ < chunk_size_) return count;
        // The next chunk's size; after the last one, the trailer and its empty line.
        if (!ReadChunkTerminator() || !ReadChunkSize()) return -1;
        return count;
    }
    if (content_length_ >= 0) {
        // A zero result means the body is done; without a Content-Length, reading goes on until
        // the connection returns 0, which is then the end of the body and not an error.
        int64_t left = content_length_ - body_count_;
        if (left == 0) return 0;
        if (size > left) size = static_cast<int>(left);
    }
    int count = connection_->Read(buffer, size, timeout_);
    if (count < 0) {
        SetError(connection_->Error());
        return count;
    }
    if (count == 0 && content_length_ >= 0) return ClosedEarly();
    body_count_ += count;
    return count;
}
