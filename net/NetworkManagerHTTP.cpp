// NetworkManager: splitting URLs, opening their connections and writing HTTP/1.x requests.
// Every caller-supplied text that goes into the request head is checked first, so that no
// text can end a header line early and add lines of its own.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "net/NetworkManager.h"
#include "net/NetworkSettings.h"

namespace {

// Used when a URL names no port: 80 for http, 443 for https.
constexpr int kHTTPPort = 80;
constexpr int kHTTPSPort = 443;

// Null and empty both mean not given.
bool IsGiven(const char* text) { return text != nullptr && text[0] != '\0'; }

// Control characters, the space and DEL may not appear in a request line or a URL.
bool IsURLCharacter(unsigned char c) { return c > 0x20 && c != 0x7F; }

// Bytes from 0x80 up pass. A length of 0 gives true.
bool IsURLText(const char* text, int length) {
    for (int i = 0; i < length; i++) {
        if (!IsURLCharacter(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// A header value: no line break, no NUL and no other control character except the tab.
bool IsHeaderValue(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; c++) {
        if ((*c < 0x20 && *c != '\t') || *c == 0x7F) return false;
    }
    return true;
}

// Whole header lines: each non-empty and ending in CR LF, with no other CR, LF or NUL. A line
// may not begin with a blank: that would continue the line before it (an obsolete fold), which
// servers read differently and logs would not see as part of that header.
bool AreHeaderLines(const char* text, int length) {
    // Trace for "A: b\r\n" (length 6): at i = 4 the CR is followed by LF, i becomes 5, and
    // line_start becomes 6, which equals the length, so the text is accepted. An empty text is
    // accepted as no lines.
    int line_start = 0;
    for (int i = 0; i < length; i++) {
        char c = text[i];
        if (c == '\0' || c == '\n') return false;
        if (i == line_start && (c == ' ' || c == '\t')) return false;
        if (c == '\r') {
            // A lone CR is refused, and so is a CR at the start of a line. An empty line there
            // would end the head early, and whatever followed would be sent as body.
            if (i + 1 >= length || text[i + 1] != '\n' || i == line_start) return false;
            i++;
            line_start = i + 1;
        }
    }
    // The last line must end in CR LF; text that stops mid-line leaves line_start short of the
    // length.
    return line_start == length;
}

// A port text: 1 to 5 decimal digits giving 1 to 65535; -1 otherwise.
int ParsePort(const char* text, int length) {
    // At most five digits keep the value below 100000 before the range check. "0", "65536", signs
    // and blanks are refused.
    if (length < 1 || length > 5) return -1;
    int port = 0;
    for (int i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9') return -1;
        port = port * 10 + (text[i] - '0');
    }
    return port >= 1 && port <= 65535 ? port : -1;
}

// Why the caller's texts for a request head cannot be sent, or null when they can. The
// lengths are resolved already (no -1).
const char* RequestTextRefusal(const char* method, const char* content_type, int body_length,
                               const char* extra_headers, int extra_headers_length) {
    // The method goes into the request line, so a space, CR or LF in it could split or extend that
    // line.
    if (method == nullptr || method[0] == '\0' ||
        !IsURLText(method, static_cast<int>(strlen(method)))) {
        return "Invalid request method";
    }
    // The content type is checked, and written, only when a body is sent. Without a body it is
    // ignored.
    if (body_length > 0 && content_type == nullptr) return "Request body requires a content type";
    if (body_length > 0 && !IsHeaderValue(content_type)) return "Invalid content type";
    // Only a resolved length reaches here, so any negative length is refused.
    if (extra_headers_length < 0 || !AreHeaderLines(extra_headers, extra_headers_length)) {
        return "Invalid extra headers";
    }
    return nullptr;
}

// Gives |length| when no character is found, so callers compare the result with the end.
int FindAny(const char* text, int start, int length, const char* characters) {
    for (int i = start; i < length; i++) {
        if (strchr(characters, text[i]) != nullptr) return i;
    }
    return length;
}

// Whether the authority of a "scheme://authority..." URL holds user information
// ("user:password@host").
bool HasUserInformation(const char* url, int length) {
    int colon = FindAny(url, 0, length, ":");
    if (colon + 2 >= length || url[colon + 1] != '/' || url[colon + 2] != '/') return false;
    int start = colon + 3;
    int end = FindAny(url, start, length, "/?#");
    return FindAny(url, start, end, "@") < end;
}

}  // namespace

int NetworkManager::SplitURL(const char* url, int length, const char** scheme, int* scheme_length,
                             const char** host, int* host_length, const char** port,
                             int* port_length, const char** path, int* path_length) {
    *scheme = *host = *port = *path = nullptr;
    *scheme_length = *host_length = *port_length = *path_length = 0;
    if (url == nullptr) return 0;
    if (length == -1) length = static_cast<int>(strlen(url));
    if (length < 0 || !IsURLText(url, length) || HasUserInformation(url, length)) return 0;
    // The fragment is the client's own; it is never part of the request.
    length = FindAny(url, 0, length, "#");
    int colon = FindAny(url, 0, length, ":");
    // The scheme runs up to the first ':' and must be followed by "//". With no ':', colon equals
    // the length and the test fails.
    if (colon + 2 >= length || url[colon + 1] != '/' || url[colon + 2] != '/') return 0;
    *scheme = url;
    *scheme_length = colon;
    int start = colon + 3;
    int end;
    if (start < length && url[start] == '[') {
        end = FindAny(url, start, length, "]");
        if (end < length) end++;
    } else {
        end = FindAny(url, start, length, "/:?");
    }
    *host = url + start;
    *host_length = end - start;
    if (end < length && url[end] == ':') {
        int port_end = FindAny(url, end + 1, length, "/?");
        *port = url + end + 1;
        *port_length = port_end - end - 1;
        end = port_end;
    }
    if (end < length && url[end] != '?' && url[end] != '/') return 0;
    // The leading '/' is left out of the path; SendRequest writes it back.
    if (end < length && url[end] == '/') end++;
    *path = url + end;
    *path_length = length - end;
    return 1;
}

NetworkConnection* NetworkManager::OpenURL(
    const char* scheme, int scheme_length, const char* host, int host_length, const char* port_text,
    int port_text_length, int* port, const char* certificate_file, const char* certificate_buffer,
    const char* certificate_type, const char* password, const char* pin_algorithm,
    const char* fingerprint, int fingerprint_length, int timeout, int flags) {
    bool secure;
    // Scheme names are matched case-insensitively. kNetworkFlagSecure turns plain http into a
    // failure rather than a downgrade.
    if (scheme_length == 4 && CompareNoCase(scheme, "http", 4) == 0) {
        if ((flags & kNetworkFlagSecure) != 0) {
            SetError("Request requires a secure connection");
            return nullptr;
        }
        secure = false;
    } else if (scheme_length == 5 && CompareNoCase(scheme, "https", 5) == 0) {
        secure = true;
    } else {
        SetError(String("Unsupported protocol '") + String(scheme, scheme_length) + "'");
        return nullptr;
    }
    // A pin asked for on plain http is refused, not ignored, so a caller never believes an
    // unpinned connection was checked.
    if (!secure &&
        (IsGiven(pin_algorithm) || IsFingerprintGiven(fingerprint, fingerprint_length))) {
        SetError("Certificate pinning requested for non-secure connection");
        return nullptr;
    }
    String name(host, host_length);
    // Brackets are stripped only when both are present and the text is longer than one character.
    // Connect and ConnectSSL get the host without them.
    if (name.Length() > 1 && name.Text()[0] == '[' && name.Text()[name.Length() - 1] == ']') {
        name = name.Substring(1, name.Length() - 1);
    }
    int number = secure ? kHTTPSPort : kHTTPPort;
    if (port_text != nullptr) {
        number = ParsePort(port_text, port_text_length);
        if (number < 0) {
            SetError(String("Invalid port '") + String(port_text, port_text_length) + "'");
            return nullptr;
        }
    }
    if (port != nullptr) *port = number;
    // The unique_ptr deletes the connection when TLS fails, so no half-set-up connection is handed
    // out.
    std::unique_ptr<NetworkConnection> connection(Connect(name.Text(), number, timeout));
    if (connection == nullptr) return nullptr;
    if (secure && !ConnectSSL(connection.get(), name.Text(), certificate_file, certificate_buffer,
                              certificate_type, password, pin_algorithm, fingerprint,
                              fingerprint_length, timeout, flags)) {
        return nullptr;
    }
    return connection.release();
}

NetworkConnection* NetworkManager::HTTPRequest(
    const char* method, const char* url, const char* body, const char* content_type,
    int body_length, const char* certificate_file, const char* certificate_buffer,
    const char* certificate_type, const char* password, const char* pin_algorithm,
    const char* fingerprint, int fingerprint_length, const char* extra_headers,
    int extra_headers_length, double version, int timeout, int flags) {
    const char *scheme, *host, *port_text, *path;
    int scheme_length, host_length, port_text_length, path_length;
    // Credentials in a URL would travel in clear and show in error texts; the refusal names
    // none of them.
    if (url != nullptr && HasUserInformation(url, static_cast<int>(strlen(url)))) {
        SetError("User information in URL not supported");
        return nullptr;
    }
    if (!SplitURL(url, -1, &scheme, &scheme_length, &host, &host_length, &port_text,
                  &port_text_length, &path, &path_length)) {
        SetError("Malformed URL");
        return nullptr;
    }
    // Texts that would be refused open no connection.
    int checked_body_length = body == nullptr || body_length < -1 ? 0 : body_length;
    if (checked_body_length == -1) checked_body_length = static_cast<int>(strlen(body));
    int checked_extra_length = extra_headers == nullptr ? 0 : extra_headers_length;
    if (checked_extra_length == -1) checked_extra_length = static_cast<int>(strlen(extra_headers));
    const char* refusal = RequestTextRefusal(method, content_type, checked_body_length,
                                             extra_headers, checked_extra_length);
    if (refusal != nullptr) {
        SetError(refusal);
        return nullptr;
    }
    int port = 0;
    std::unique_ptr<NetworkConnection> connection(
        OpenURL(scheme, scheme_length, host, host_length, port_text, port_text_length, &port,
                certificate_file, certificate_buffer, certificate_type, password, pin_algorithm,
                fingerprint, fingerprint_length, timeout, flags));
    if (connection == nullptr) return nullptr;
    // SendRequest receives the caller's original lengths and resolves them again itself. If it
    // fails, the unique_ptr deletes the connection.
    if (!SendRequest(connection.get(), method, path, path_length, host, host_length, port_text,
                     port_text_length, port, body, content_type, body_length, extra_headers,
                     extra_headers_length, version, timeout)) {
        return nullptr;
    }
    return connection.release();
}

bool NetworkManager::SendRequest(NetworkConnection* connection, const char* method,
                                 const char* path, int path_length, const char* host,
                                 int host_length, const char* port_text, int port_text_length,
                                 int port, const char* body, const char* content_type,
                                 int body_length, const char* extra_headers,
                                 int extra_headers_length, double version, int timeout) {
    if (connection == nullptr) {
        SetError("No connection");
        return false;
    }
    if (body == nullptr || body_length < -1) body_length = 0;
    if (body_length == -1) body_length = static_cast<int>(strlen(body));
    if (extra_headers == nullptr) extra_headers_length = 0;
    if (extra_headers_length == -1) extra_headers_length = static_cast<int>(strlen(extra_headers));
    if (path == nullptr) path_length = 0;
    if (host == nullptr) host_length = 0;
    const char* refusal =
        RequestTextRefusal(method, content_type, body_length, extra_headers, extra_headers_length);
    // The path and host go into the request line and the Host header, so they get the same
    // character test as a URL. The port text is parsed again.
    if (refusal == nullptr &&
        (path_length < 0 || host_length < 0 || !IsURLText(path, path_length) ||
         !IsURLText(host, host_length) ||
         (port_text != nullptr && ParsePort(port_text, port_text_length) < 0))) {
        refusal = "Malformed URL";
    }
    if (refusal != nullptr) {
        SetError(refusal);
        return false;
    }
    // NaN or a negative version falls back to 1.0, and anything above 9 to 1.1.
    if (std::isnan(version) || version < 0) version = 1.0;
    if (version > 9) version = 1.1;

    String head(method);
    head += " /";
    if (path_length > 0) head.Append(path, path_length);
    head += " HTTP/";
    char number[64];
    // Versions from 0 to 9 print as a digit, a dot and a digit, so exactly three characters are
    // taken; 1.1 gives "1.1".
    std::snprintf(number, sizeof number, "%.1f", version);
    head.Append(number, 3);
    head += "\r\n";
    // Only versions 1.0 and above get a Host line. The port is added only when the URL named one.
    if (version >= 1) {
        head += "Host: ";
        if (host_length > 0) head.Append(host, host_length);
        if (port_text != nullptr) {
            head += ':';
            head += port;
        }
        head += "\r\n";
    }
    // With no body, neither Content-Type nor Content-Length is written.
    if (body_length > 0) {
        head += "Content-Type: ";
        head += content_type;
        head += "\r\nContent-Length: ";
        head += body_length;
        head += "\r\n";
    }
    if (extra_headers_length > 0) head.Append(extra_headers, extra_headers_length);
    // HTTP/1.1 asks the server to close after its response. For older versions the blank line
    // alone ends the head.
    head += version >= 1.1 ? "Connection: close\r\n\r\n" : "\r\n";
    // A short write of either the head or the body is a failure. The connection's error text is
    // copied, and an empty text leaves the manager's old one.
    if (connection->WriteString(head, timeout) != head.Length() ||
        (body_length > 0 && connection->Write(body, body_length, timeout) != body_length)) {
        SetError(connection->Error());
        return false;
    }
    return true;
}
