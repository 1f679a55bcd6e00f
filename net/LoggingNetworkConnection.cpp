/*
 * Forwards every operation to the wrapped connection and passes its traffic to the subclass's log
 * hooks. Reads are logged as they came; writes go through Redacted first. Redacted's state lives
 * in the members (in_name_, redacting_, line_start_, credential_line_, name_), so a header line
 * split over several Write calls is still recognised. The wrapper owns the wrapped connection and
 * deletes it with itself.
 */
#include "net/LoggingNetworkConnection.h"

#include <cstring>

namespace {

// The length is compared first, so a name must match exactly: "Cookies" (7 bytes) is not "Cookie".
// Case is ignored.
bool IsCredentialHeader(const char* name, int length) {
    static const char* const kNames[] = {"Authorization", "Proxy-Authorization", "Cookie"};
    for (const char* credential : kNames) {
        if (static_cast<int>(strlen(credential)) == length &&
            CompareNoCase(name, credential, length) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

LoggingNetworkConnection::LoggingNetworkConnection(ZirkApplication* application, const char* label,
                                                   int label_length, int tag,
                                                   NetworkConnection* connection)
    : NetworkConnection(application),
      label_(label, label_length),
      tag_(tag),
      connection_(connection) {}

LoggingNetworkConnection::~LoggingNetworkConnection() { delete connection_; }

bool LoggingNetworkConnection::StartSSL(const char* server_name, SSLCertificate* certificate,
                                        SSLPrivateKey* key, int timeout, int flags) {
    return connection_->StartSSL(server_name, certificate, key, timeout, flags);
}

SSLCertificate* LoggingNetworkConnection::PeerCertificate() {
    return connection_->PeerCertificate();
}

// A count of 0 reaches neither hook.
void LoggingNetworkConnection::ReportRead(const char* data, int count) {
    if (count < 0) LogReadError();
    if (count > 0) LogRead(data, count);
}

void LoggingNetworkConnection::ReportWrite(const char* data, int count) {
    if (count < 0) LogWriteError();
    if (count <= 0) return;
    String logged = Redacted(data, count);
    LogWrite(logged.Text(), logged.Length());
}

// Worked example for "Cookie: a=b\r\n": the name collects "Cookie". At ':' (i = 6), "Cookie:" and
// " [redacted]" are appended. " a=b" is skipped until the CR at i = 11, which becomes kept_from.
// The final append adds "\r\n", giving "Cookie: [redacted]\r\n".
String LoggingNetworkConnection::Redacted(const char* data, int count) {
    String logged("", 0);
    int kept_from = 0;  // the start of the bytes not yet copied to |logged|
    for (int i = 0; i < count; i++) {
        char c = data[i];
        if (line_start_) {
            line_start_ = false;
            // A blank at the start of the line after a credential line is a fold. The bytes before
            // the blank are kept, and the rest of the folded line is left out like the value.
            if (credential_line_ && (c == ' ' || c == '\t')) {
                logged.Append(data + kept_from, i - kept_from);
                logged.Append(" [redacted]", -1);
                redacting_ = true;
                in_name_ = false;
                continue;
            }
            credential_line_ = false;
        }
        if (redacting_) {
            // Value bytes are dropped until the line end. The CR or LF starts the next copied
            // range.
            if (c != '\r' && c != '\n') continue;
            redacting_ = false;
            kept_from = i;
        }
        if (c == '\n') {
            in_name_ = true;
            name_length_ = 0;
            line_start_ = true;
        } else if (in_name_ && c == ':') {
            in_name_ = false;
            if (IsCredentialHeader(name_, name_length_)) {
                logged.Append(data + kept_from, i + 1 - kept_from);
                logged.Append(" [redacted]", -1);
                redacting_ = true;
                credential_line_ = true;
            }
        } else if (in_name_) {
            // A CR, or a 20th name byte, ends watching: no credential name is that long, so this
            // line is logged as it is.
            if (c == '\r' || name_length_ >= kLongestWatchedName) {
                in_name_ = false;
            } else {
                name_[name_length_++] = c;
            }
        }
    }
    // A write that ends inside a value appends nothing more. The next write goes on skipping from
    // its first byte.
    if (!redacting_) logged.Append(data + kept_from, count - kept_from);
    return logged;
}

int LoggingNetworkConnection::Read(void* buffer, int size, int timeout) {
    int count = connection_->Read(buffer, size, timeout);
    ReportRead(static_cast<const char*>(buffer), count);
    return count;
}

int LoggingNetworkConnection::ReadLine(String& line, int timeout, int chunk_size) {
    int count = connection_->ReadLine(line, timeout, chunk_size);
    // Only the bytes the line holds are reported, even when the returned count is larger.
    ReportRead(line.Text(), count > line.Length() ? line.Length() : count);
    return count;
}

int LoggingNetworkConnection::Write(const char* data, int length, int timeout) {
    int count = connection_->Write(data, length, timeout);
    // Only bytes actually written are redacted and logged, so the redaction state follows what the
    // peer received.
    ReportWrite(data, count > length ? length : count);
    return count;
}

// The wrapper keeps no error text of its own; both calls reach the wrapped connection.
String& LoggingNetworkConnection::Error() { return connection_->Error(); }

void LoggingNetworkConnection::SetError(const String& text) { connection_->SetError(text); }
