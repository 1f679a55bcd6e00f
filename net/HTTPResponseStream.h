// HTTPResponseStream: reads one HTTP/1.x response from the connection that
// NetworkManager::HTTPRequest returned: the status line and header lines, then the body, sized
// (Content-Length), chunked, or up to the peer's close. The connection is not owned until Close,
// which deletes it; the destructor leaves it alone.
//
// A host calls ReadHeaders, then Read until it returns 0 (the end of the body) or a negative
// count (a failure, with the text in Error()), then Close. A body that ends before its announced
// length or its last chunk is a failure, not an end.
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
    // -1 when the response announces none (also for a chunked body).
    int ContentLength() const { return content_length_; }
    bool IsChunked() const { return chunked_; }
    List<HTTPResponseStream_Header>& Headers() { return headers_; }
    // The first header line named |name| (any case), or null.
    HTTPResponseStream_Header* FindHeader(const char* name);
    NetworkConnection* Connection() const { return connection_; }

   protected:
    // Reads a chunk-size line; the size becomes the current chunk's.
    bool ReadChunkSize();
    // Reads the CR LF after a chunk's data.
    bool ReadChunkTerminator();

   private:
    // Reads one line through the connection; false with the error set on failure.
    bool ReadLine(String& line);
    // Reads one status line and its header lines; |head_size| counts every byte of head read
    // for this response, interim heads included.
    bool ReadHead(int& head_size);
    // Body bytes delivered when the peer closed too early: a failure.
    int ClosedEarly();

    List<HTTPResponseStream_Header> headers_{1};
    int status_ = -1;
    int content_length_ = -1;
    NetworkConnection* connection_;
    int timeout_;
    bool chunked_ = false;
    bool head_request_ = false;
    bool bodiless_ = false;
    int chunk_size_ = 0;
    int chunk_count_ = 0;
    int64_t body_count_ = 0;
    String error_;
};
