/*
 * Wraps POSIX socket calls in two styles: SendAll and ReceiveSome wait as the socket needs and
 * report failure as stored text or -1, while the rest work on non-blocking sockets and record each
 * failure as the thread's last socket error through Fail. Calls cut short by a signal are retried,
 * and waits go through PollOne so that a retry keeps the first deadline. A non-blocking connect is
 * StartConnect followed, when pending, by WaitForSocket with kConnect, which reads the outcome.
 * Each socket made here is close-on-exec, so programs started later do not inherit it.
 */
#include "platform/Sockets.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/SocketErrorState.h"

namespace platform {

namespace {

// Writes the system text into text, cut to fit; the GNU strerror_r returns the text, which may not
// be in scratch.
void StoreErrorText(int error, char* text, int size) {
    if (size <= 0) return;
    char scratch[256];
    const char* message = strerror_r(error, scratch, sizeof scratch);
    std::snprintf(text, size, "%s", message);
}

}  // namespace

bool GetHostName(char* buffer, int size) {
    if (size <= 0) return false;
    // gethostname may leave a name cut to fit without its terminator, so the last byte is set
    // after success.
    if (gethostname(buffer, size) != 0) {
        buffer[0] = '\0';
        return false;
    }
    buffer[size - 1] = '\0';
    return true;
}

SendResult SendAll(int socket, const char* data, int length, int timeout_ms, char* error_text,
                   int error_size) {
    // A length of zero or less returns kSent at once. Each wait gets the full time-out again, so a
    // whole send can take longer than timeout_ms, and no failure here sets the thread's last
    // socket error.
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
        // The send never blocks, so EAGAIN after a wait that reported room loops to wait again,
        // while after a wake-up for error or hang-up alone it ends as kNotWritable instead of
        // spinning.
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

// Waits only as long as the socket's own mode makes recv wait; failure leaves the last socket
// error unchanged.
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

namespace {

int64_t NowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Example: 5 s and 250000000 ns give 5250 ms.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// poll that resumes after a signal with the time that is left.
int PollOne(pollfd* waiter, int timeout_ms) {
    // A negative time-out means no limit and stays negative across retries; with 1000 ms and a
    // signal after 400 ms, the retry waits 600 ms, and a deadline already past gives 0, a single
    // check.
    int64_t deadline = timeout_ms >= 0 ? NowMilliseconds() + timeout_ms : 0;
    while (true) {
        int ready = poll(waiter, 1, timeout_ms);
        if (ready >= 0 || errno != EINTR) return ready;
        if (timeout_ms >= 0) {
            int64_t left = deadline - NowMilliseconds();
            timeout_ms = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}

// Reads errno at once, before any other call can change it, and returns -1 for callers to pass on.
int Fail() {
    platform_internal::SetSocketErrorFromErrno(errno);
    return -1;
}

}  // namespace

int OpenStreamSocket(int family) {
    int fd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return Fail();
    return fd;
}

bool SetNonBlocking(int socket) {
    int flags = fcntl(socket, F_GETFL);
    // Fail returns -1, so this path returns false with the last socket error set.
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) return Fail() == 0;
    return true;
}

ConnectStart StartConnect(int socket, const SocketAddress& address) {
    int result = connect(socket, reinterpret_cast<const sockaddr*>(address.storage),
                         static_cast<socklen_t>(address.length));
    if (result == 0) return ConnectStart::kConnected;
    // EINPROGRESS is the usual answer of a non-blocking connect, and an interrupted connect goes
    // on in the background, so both count as pending.
    if (errno == EINPROGRESS || errno == EAGAIN || errno == EINTR) return ConnectStart::kPending;
    Fail();
    return ConnectStart::kFailed;
}

WaitResult WaitForSocket(int socket, WaitFor what, int timeout_ms) {
    pollfd waiter = {socket, static_cast<short>(what == WaitFor::kRead ? POLLIN : POLLOUT), 0};
    int ready = PollOne(&waiter, timeout_ms);
    if (ready < 0) {
        Fail();
        return WaitResult::kFailed;
    }
    if (ready == 0) return WaitResult::kTimedOut;
    if (what == WaitFor::kConnect) {
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR holds the connect's outcome; when it cannot be read, getsockopt's own errno
        // stands in as the reason.
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        if (error != 0) {
            platform_internal::SetSocketErrorFromErrno(error);
            return WaitResult::kNotReady;
        }
        return (waiter.revents & POLLOUT) != 0 ? WaitResult::kReady : WaitResult::kNotReady;
    }
    short wanted = what == WaitFor::kRead ? POLLIN : POLLOUT;
    if ((waiter.revents & (wanted | POLLERR | POLLHUP)) != 0) return WaitResult::kReady;
    return WaitResult::kNotReady;
}

int Receive(int socket, void* buffer, int size, bool peek) {
    if (size < 0) size = 0;
    while (true) {
        ssize_t n =
            recv(socket, buffer, static_cast<size_t>(size), MSG_DONTWAIT | (peek ? MSG_PEEK : 0));
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return Fail();
    }
}

int Send(int socket, const void* data, int length) {
    if (length < 0) length = 0;
    while (true) {
        // MSG_NOSIGNAL: a peer that has closed gives EPIPE instead of SIGPIPE.
        ssize_t n = send(socket, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) return static_cast<int>(n);
        if (errno != EINTR) return Fail();
    }
}

int ListenLoopback(int family, int* port) {
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return Fail();
    // The zeroed address has port 0, so bind lets the system choose one, which getsockname reads
    // back; any family but AF_INET is bound as IPv6.
    sockaddr_storage address = {};
    socklen_t length = 0;
    if (family == AF_INET) {
        sockaddr_in* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *in;
    } else {
        sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_loopback;
        length = sizeof *in6;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Fail runs before close so that errno still holds the failing call's reason.
        Fail();
        close(fd);
        return -1;
    }
    *port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return fd;
}

int AcceptConnection(int listener, int timeout_ms) {
    pollfd waiter = {listener, POLLIN, 0};
    if (PollOne(&waiter, timeout_ms) <= 0) return -1;
    // The accepted socket gets close-on-exec but not O_NONBLOCK, so it blocks whatever the
    // listener's mode.
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return Fail();
    return fd;
}

}  // namespace platform
