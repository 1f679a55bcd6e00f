// The test host's network functions. Nothing goes on the network: addresses are parsed and
// written here, host names are answered from the program's table ("localhost" besides), and
// HTTP requests from the program's table of replies by URL.
#include <algorithm>
#include <cstring>
#include <string>

#include "hostbinding/HostProvider.h"
#include "tests/hostbinding/TestHostHandles.h"
#include "tests/hostbinding/TestIpAddress.h"

namespace {

struct TestHttpResponse {
    TestProgram::HttpReply reply;
    size_t position = 0;
};

TestHttpResponse* ResponseOf(zkHTTPResponse response) {
    return reinterpret_cast<TestHttpResponse*>(response);
}

// Copies the text with its NUL into the buffer; its length, or 0 when it does not fit.
int CopyOut(const std::string& text, char* buffer, int size) {
    if (buffer == nullptr || size <= 0 || text.size() + 1 > static_cast<size_t>(size)) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

}  // namespace

int zkNetwork_Normalize_IP_Address(zkProgram, const char* address, char* buffer, int size) {
    std::string normal = NormalizeIPAddress(address ? address : "");
    if (buffer && size > 0) buffer[0] = '\0';
    if (normal.empty()) return 0;
    return CopyOut(normal, buffer, size);
}

int zkNetwork_Is_IPv4_Address(zkProgram, const char* address) {
    std::array<uint8_t, 4> bytes;
    return address && ParseIPv4(address, &bytes) ? 1 : 0;
}

int zkNetwork_Is_IPv6_Address(zkProgram, const char* address) {
    std::array<uint16_t, 8> groups;
    return address && ParseIPv6(address, &groups) ? 1 : 0;
}

int zkNetwork_Get_Host_Address(zkProgram program, const char* name, char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (name == nullptr) return -1;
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
    return written > 0 ? written : -1;
}

zkHTTPResponse zkNetwork_HTTP_Request(zkProgram program, const char* method, const char* url,
                                      double version, zkVariable, zkVariable, int) {
    TestProgram* p = ProgramOf(program);
    std::string target = url ? url : "";
    p->HttpRequests().push_back({method ? method : "", target, version});
    const TestProgram::HttpReply* reply = p->FindHttpReply(target);
    if (reply == nullptr) return nullptr;
    auto* response = new TestHttpResponse{*reply};
    return reinterpret_cast<zkHTTPResponse>(response);
}

int zkHTTPResponse_Status_Code(zkHTTPResponse response) {
    return ResponseOf(response)->reply.status;
}

int64_t zkHTTPResponse_Content_Length(zkHTTPResponse response) {
    const TestProgram::HttpReply& reply = ResponseOf(response)->reply;
    return reply.content_length >= 0 ? reply.content_length
                                     : static_cast<int64_t>(reply.body.size());
}

int zkHTTPResponse_Read(zkHTTPResponse response, void* buffer, int size) {
    TestHttpResponse* r = ResponseOf(response);
    if (size < 0) return -1;
    size_t n = std::min(static_cast<size_t>(size), r->reply.body.size() - r->position);
    if (n > 0) std::memcpy(buffer, r->reply.body.data() + r->position, n);
    r->position += n;
    return static_cast<int>(n);
}

void zkHTTPResponse_Close(zkHTTPResponse response) { delete ResponseOf(response); }
