#include "net/LoggingNetworkConnection.h"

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

void LoggingNetworkConnection::ReportRead(const char* data, int count) {
    if (count < 0) LogReadError();
    if (count > 0) LogRead(data, count);
}

void LoggingNetworkConnection::ReportWrite(const char* data, int count) {
    if (count < 0) LogWriteError();
    if (count > 0) LogWrite(data, count);
}

int LoggingNetworkConnection::Read(void* buffer, int size, int timeout) {
    int count = connection_->Read(buffer, size, timeout);
    ReportRead(static_cast<const char*>(buffer), count);
    return count;
}

int LoggingNetworkConnection::ReadLine(String& line, int timeout, int chunk_size) {
    int count = connection_->ReadLine(line, timeout, chunk_size);
    ReportRead(line.Text(), count > line.Length() ? line.Length() : count);
    return count;
}

int LoggingNetworkConnection::Write(const char* data, int length, int timeout) {
    int count = connection_->Write(data, length, timeout);
    ReportWrite(data, count > length ? length : count);
    return count;
}

String& LoggingNetworkConnection::Error() { return connection_->Error(); }

void LoggingNetworkConnection::SetError(const String& text) { connection_->SetError(text); }
