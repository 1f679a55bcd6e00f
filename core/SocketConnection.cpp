#include "core/SocketConnection.h"

#include "core/Configuration.h"
#include "core/ZirkApplication.h"
#include "platform/Sockets.h"

SocketConnection::SocketConnection(ZirkApplication* application, int socket)
    : application_(application), socket_(socket) {}

int SocketConnection::Write(const char* data, int length, int timeout) {
  if (timeout == 0 && application_ != nullptr && application_->GetConfiguration() != nullptr) {
    timeout = application_->GetConfiguration()->GetInteger(SETTING_TIMEOUT);
  }
  // 0 or less waits without limit, as does a time-out too long to count in ms.
  int timeout_ms = timeout > 0 && timeout <= 2000000 ? timeout * 1000 : -1;
  char text[256] = "";
  switch (platform::SendAll(socket_, data, length, timeout_ms, text, sizeof text)) {
    case platform::SendResult::kSent:
      return length;
    case platform::SendResult::kTimedOut:
      error_.Assign("Write Timeout", -1);
      return -1;
    case platform::SendResult::kNotWritable:
      error_.Assign("Write Error", -1);
      return -1;
    case platform::SendResult::kFailed:
      break;
  }
  error_.Assign("Write Error: ", -1);
  error_ += text;
  return -1;
}

String& SocketConnection::Error() { return error_; }
