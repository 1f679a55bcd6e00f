#include "platform/Sockets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

void StoreErrorText(int error, char* text, int size) {
  if (size <= 0) return;
  char scratch[256];
  const char* message = strerror_r(error, scratch, sizeof scratch);
  std::snprintf(text, size, "%s", message);
}

}  // namespace

bool GetHostName(char* buffer, int size) {
  if (size <= 0) return false;
  if (gethostname(buffer, size) != 0) {
    buffer[0] = '\0';
    return false;
  }
  buffer[size - 1] = '\0';
  return true;
}

SendResult SendAll(int socket, const char* data, int length, int timeout_ms, char* error_text,
                   int error_size) {
  int sent = 0;
  while (sent < length) {
    struct pollfd waiter = {socket, POLLOUT, 0};
    int ready = poll(&waiter, 1, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      StoreErrorText(errno, error_text, error_size);
      return SendResult::kFailed;
    }
    if (ready == 0) return SendResult::kTimedOut;
    if (!(waiter.revents & POLLOUT)) {
      // A closed peer shows as POLLERR/POLLHUP; the send reports the reason.
      if (!(waiter.revents & (POLLERR | POLLHUP))) return SendResult::kNotWritable;
    }
    // MSG_NOSIGNAL: a peer that has closed gives EPIPE instead of SIGPIPE,
    // which would end the whole process.
    ssize_t n = send(socket, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!(waiter.revents & POLLOUT)) return SendResult::kNotWritable;
        continue;
      }
      StoreErrorText(errno, error_text, error_size);
      return SendResult::kFailed;
    }
    sent += static_cast<int>(n);
  }
  return SendResult::kSent;
}

int ReceiveSome(int socket, char* buffer, int size) {
  while (true) {
    ssize_t n = recv(socket, buffer, size, 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

bool SocketPair(int sockets[2]) {
  return socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) == 0;
}

void CloseSocket(int socket) { close(socket); }

}  // namespace platform
