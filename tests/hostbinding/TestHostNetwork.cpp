// The test host's network functions. Addresses are parsed and written here, and host names
// answered from the program's table ("localhost" besides). HTTP requests are answered from the
// program's table of replies by URL; other URLs go to the network through the network client
// (with the program's settings, and OpenSSL for TLS).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "hostbinding/HostProvider.h"
#include "net/HTTPResponseStream.h"
#include "net/WinSockNetworkManager.h"
#include "tests/hostbinding/TestHostHandles.h"
#include "tests/hostbinding/TestIpAddress.h"
#include "values/AggregateElement.h"
#include "values/AggregateElementTree.h"

namespace {

// A response handle holds either a reply from the table or a network stream. Every zkHTTPResponse_
// function takes the network path when stream is non-null.
struct TestHttpResponse {
    // A reply from the program's table.
    TestProgram::HttpReply reply;
    // Byte offset into reply.body of the next Read. It only grows, up to body.size().
    size_t position = 0;
    // A response from the network, when there is one.
    std::unique_ptr<HTTPResponseStream> stream;
};

// The request's header lines: one "name: value" line per member of the structure, except a
// Content-Type member, whose value goes to |content_type|.
std::string HeaderLines(Variable* headers, std::string* content_type) {
    std::string lines;
    // Null headers, a variable without an element tree, and an array all give no lines. Only a
    // structure, looked up through RealIdentity, contributes.
    Variable* structure = headers != nullptr ? headers->RealIdentity() : nullptr;
    AggregateElementTree* tree = structure != nullptr ? structure->ElementTree() : nullptr;
    if (tree == nullptr || structure->AggregateType() != Variable::kStructure) return lines;
    List<AggregateElement> members(0);
    tree->ToList(&members);
    for (AggregateElement* member = members.First(); member; member = members.Next()) {
        const String& name = member->Key().IndexText();
        const String& value = member->Variable()->Value();
        // The name is matched by its length of 12 and with CompareNoCase, so a member named
        // "content-type" is also taken out of the lines. That value becomes the request's
        // Content-Type.
        if (name.Length() == 12 && CompareNoCase(name.Text(), "Content-Type", 12) == 0) {
            content_type->assign(value.Text(), value.Length());
            continue;
        }
        // Names and values are appended by length rather than as C strings, and the lines follow
        // the order of the member list.
        lines.append(name.Text(), name.Length());
        lines += ": ";
        lines.append(value.Text(), value.Length());
        lines += "\r\n";
    }
    return lines;
}

// Sends the request with the network client; null with the reason in the program's
// network_error when no response head arrived.
TestHttpResponse* RequestFromNetwork(TestProgram* program, const char* method, const char* url,
                                     double version, Variable* body, Variable* headers,
                                     int timeout) {
    WinSockNetworkManager manager(program);
    // This is used when no member sets Content-Type.
    std::string content_type = "application/octet-stream";
    std::string lines = HeaderLines(headers, &content_type);
    const char* body_text = nullptr;
    int body_length = 0;
    // A null body sends no bytes, with length 0.
    if (body != nullptr) {
        body_text = body->Value().Text();
        body_length = body->Value().Length();
    }
    NetworkConnection* connection =
        manager.HTTPRequest(method, url, body_text, content_type.c_str(), body_length, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, -1, lines.c_str(),
                            static_cast<int>(lines.size()), version, timeout, 0);
    if (connection == nullptr) {
        program->network_error = std::string(manager.Error().Text(), manager.Error().Length());
        return nullptr;
    }
    // The unique_ptr frees the response on the failure return below. release() hands ownership to
    // the handle, which zkHTTPResponse_Close deletes.
    auto response = std::make_unique<TestHttpResponse>();
    response->stream = std::make_unique<HTTPResponseStream>(connection, timeout);
    response->stream->SetRequestMethod(method);
    // The head is read here so that status code and content length are ready before any Read. On
    // failure the stream is closed before the response is destroyed.
    if (!response->stream->ReadHeaders()) {
        const String& error = response->stream->Error();
        program->network_error = std::string(error.Text(), error.Length());
        response->stream->Close();
        return nullptr;
    }
    return response.release();
}

TestHttpResponse* ResponseOf(zkHTTPResponse response) {
    return reinterpret_cast<TestHttpResponse*>(response);
}

// Copies the text with its NUL into the buffer; its length, or 0 when it does not fit.
int CopyOut(const std::string& text, char* buffer, int size) {
    // Room is needed for the text plus its NUL. For example, "::1" needs a size of at least 4;
    // with size 3 the result is 0 and nothing is copied.
    if (buffer == nullptr || size <= 0 || text.size() + 1 > static_cast<size_t>(size)) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

}  // namespace

int zkNetwork_Normalize_IP_Address(zkProgram, const char* address, char* buffer, int size) {
    std::string normal = NormalizeIPAddress(address ? address : "");
    // The buffer is emptied first, so a caller sees "" whenever 0 is returned.
    if (buffer && size > 0) buffer[0] = '\0';
    if (normal.empty()) return 0;
    return CopyOut(normal, buffer, size);
}

int zkNetwork_Is_IPv4_Address(zkProgram, const char* address) {
    std::array<uint8_t, 4> bytes;
    // A null address gives 0 without parsing.
    return address && ParseIPv4(address, &bytes) ? 1 : 0;
}

int zkNetwork_Is_IPv6_Address(zkProgram, const char* address) {
    std::array<uint16_t, 8> groups;
    return address && ParseIPv6(address, &groups) ? 1 : 0;
}

int zkNetwork_Get_Host_Address(zkProgram program, const char* name, char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (name == nullptr) return -1;
    // A literal address is returned normalized without any lookup. Only non-addresses consult the
    // program's table and then "localhost".
    std::string address = NormalizeIPAddress(name);
    if (address.empty()) {
        if (const std::string* known = ProgramOf(program)->FindHostAddress(name)) {
            address = *known;
        } else if (std::string(name) == "localhost") {
            address = "127.0.0.1";
        } else {
            return -1;
        }
    }
    int written = CopyOut(address, buffer, size);
    // A buffer too small for the address gives -1, like an unknown name, so this function never
    // returns 0.
    return written > 0 ? written : -1;
}

zkHTTPResponse zkNetwork_HTTP_Request(zkProgram program, const char* method, const char* url,
                                      double version, zkVariable body, zkVariable headers,
                                      int timeout) {
    TestProgram* p = ProgramOf(program);
    std::string target = url ? url : "";
    // Every request is logged before any lookup, including those that then fail, so a failed
    // network request still counts.
    p->HttpRequests().push_back({method ? method : "", target, version});
    const TestProgram::HttpReply* reply = p->FindHttpReply(target);
    // Offline refuses only URLs that have no table reply; table replies are still served.
    if (reply == nullptr && p->offline) {
        p->network_error = "The program is offline";
        return nullptr;
    }
    if (reply == nullptr) {
        return reinterpret_cast<zkHTTPResponse>(
            RequestFromNetwork(p, method, url, version, body ? VariableOf(body) : nullptr,
                               headers ? VariableOf(headers) : nullptr, timeout));
    }
    // The reply is copied into the response, which reads from that copy.
    auto* response = new TestHttpResponse{*reply, 0, nullptr};
    return reinterpret_cast<zkHTTPResponse>(response);
}

int zkHTTPResponse_Status_Code(zkHTTPResponse response) {
    TestHttpResponse* r = ResponseOf(response);
    return r->stream ? r->stream->StatusCode() : r->reply.status;
}

int64_t zkHTTPResponse_Content_Length(zkHTTPResponse response) {
    TestHttpResponse* r = ResponseOf(response);
    if (r->stream) return r->stream->ContentLength();
    const TestProgram::HttpReply& reply = r->reply;
    // A negative content_length in the table means the body's size. For example, {404, "missing",
    // -1} reports 7.
    return reply.content_length >= 0 ? reply.content_length
                                     : static_cast<int64_t>(reply.body.size());
}

int zkHTTPResponse_Read(zkHTTPResponse response, void* buffer, int size) {
    TestHttpResponse* r = ResponseOf(response);
    if (r->stream) return r->stream->Read(buffer, size);
    // A negative size gives -1 and is never converted to size_t.
    if (size < 0) return -1;
    // Only the bytes left are copied. A 7-byte body read with size 4 gives 4, then 3, then 0 from
    // then on.
    size_t n = std::min(static_cast<size_t>(size), r->reply.body.size() - r->position);
    if (n > 0) std::memcpy(buffer, r->reply.body.data() + r->position, n);
    r->position += n;
    return static_cast<int>(n);
}

void zkHTTPResponse_Close(zkHTTPResponse response) {
    TestHttpResponse* r = ResponseOf(response);
    // A network stream is closed before the response that owns it is deleted.
    if (r->stream) r->stream->Close();
    delete r;
}
