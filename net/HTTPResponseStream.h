// HTTPResponseStream: reads one HTTP/1.x response from the connection that
// NetworkManager::HTTPRequest returned: the status line and header lines, then the body, sized
// (Content-Length), chunked, or up to the peer's close. The connection is not owned until Close,
// which deletes it; the destructor leaves it alone. Lengths and counts are 64-bit, so bodies of
// 2 GiB and more are read like any other.
//
// Transfer-Encoding lines are taken together as one list of codings (RFC 9112 section 6.3): a
// body whose final coding is chunked is de-chunked; "identity" is no coding. Any other coding,
// and chunked anywhere but last, is one this client cannot undo: ReadHeaders still succeeds,
// but Read fails with "Unsupported transfer coding '<name>'" instead of handing out coded bytes.
// A chunk-size line is hexadecimal digits, optional blanks and optional ';' extensions, and
// nothing else; trailer fields after the last chunk are read and dropped.
//
// A host calls ReadHeaders, then Read until it returns 0 (the end of the body) or a negative
// count (a failure, with the text in Error()), then Close. A body that ends before its announced
// length or its last chunk is a failure, not an end; so is every Read after a failure (of Read or
// of ReadHeaders), which gives -1 again and keeps the error.
#pragma once

#include <cstdint>

#include "core/List.h"
#include "core/String.h"

class NetworkConnection;

// One line of the response head. The name is the text before the first ':' (the whole line
// when there is none), the value the text after it (empty when there is none); trailing
// spaces, tabs, CRs and LFs are removed from both, leading ones stay.
class HTTPResponseStream_Header {
   public:
    explicit HTTPResponseStream_Header(const String& line);

    const String& Line() const { return line_; }
    const String& Name() const { return name_; }
    const String& Value() const { return value_; }

   private:
    String line_;
    String name_;
    String value_;
};

class HTTPResponseStream {
   public:
    // Longest response head accepted, status line included.
    static constexpr int kLongestHead = 256 * 1024;

    // |timeout| is used for every read.
    HTTPResponseStream(NetworkConnection* connection, int timeout);
    virtual ~HTTPResponseStream();
    HTTPResponseStream(const HTTPResponseStream&) = delete;
    HTTPResponseStream& operator=(const HTTPResponseStream&) = delete;

    // The method of the request this stream reads the response to (null: "GET"); the response
    // to a HEAD request has no body whatever its head says.
    void SetRequestMethod(const char* method);
    // Reads the status line (the first entry of Headers()) and the header lines, and for a
    // chunked body the first chunk size. Interim responses (1xx but 101) are read past; the
    // response that follows them is the one kept. A response to HEAD and every 1xx, 204 and
    // 304 response has no body: Read gives 0 at once, while ContentLength still reports what
    // the head announced.
    bool ReadHeaders();
    // Body bytes (> 0), 0 at the end of the body, negative on failure.
    int Read(void* buffer, int size);
    // Deletes the connection and forgets it.
    void Close();

    String& Error() { return error_; }
    // Copies |text|; an empty or null text leaves the old text in place.
    void SetError(const String& text);

    // -1 until the status line has been read; 0 when it holds no number.
    int StatusCode() const { return status_; }
    // -1 when the response announces none (also for a body with a transfer coding).
    int64_t ContentLength() const { return content_length_; }
    bool IsChunked() const { return chunked_; }
    List<HTTPResponseStream_Header>& Headers() { return headers_; }
    // The first header line named |name| (any case), or null.
    HTTPResponseStream_Header* FindHeader(const char* name);
    NetworkConnection* Connection() const { return connection_; }

   protected:
    // Reads a chunk-size line; the size becomes the current chunk's. After the last chunk (size
    // 0) the trailer fields and the empty line that ends them are read as well.
    bool ReadChunkSize();
    // Reads the CR LF after a chunk's data.
    bool ReadChunkTerminator();

   private:
    // Reads one line through the connection; false with the error set on failure.
    bool ReadLine(String& line);
    // Reads one status line and its header lines; |head_size| counts every byte of head read
    // for this response, interim heads included.
    bool ReadHead(int& head_size);
    // Reads one line of the head or of the trailer into |line|, adding its length to
    // |head_size|; fails when the total passes kLongestHead or the line holds a NUL byte.
    bool ReadHeadLine(String& line, int& head_size);
    // Adds the codings of one Transfer-Encoding value to what the head announced so far.
    void AddTransferCodings(const String& value);
    // Reads the trailer fields after the last chunk, up to the empty line, and drops them.
    bool ReadTrailer();
    // Body bytes delivered when the peer closed too early: a failure.
    int ClosedEarly();
    // Read's work on a stream that has not failed, with a connection and a buffer.
    int ReadBody(void* buffer, int size);

    List<HTTPResponseStream_Header> headers_{1};
    int status_ = -1;
    int64_t content_length_ = -1;
    NetworkConnection* connection_;
    int timeout_;
    bool chunked_ = false;
    // Whether the head held a Transfer-Encoding line at all.
    bool transfer_coded_ = false;
    // The first coding this client cannot undo; empty when there is none.
    String unsupported_coding_;
    bool head_request_ = false;
    bool bodiless_ = false;
    int64_t chunk_size_ = 0;
    int64_t chunk_count_ = 0;
    int64_t body_count_ = 0;
    // Set by a failed ReadHeaders or Read: the state the failure left is no place to go on from
    // (after a cut trailer it would look like the end of the body).
    bool failed_ = false;
    String error_;
};
