/*
 * Binds a close-on-exec local datagram socket to a path and receives one datagram at a time, with
 * poll giving the wait its timeout and EINTR retried.
 */
#include "platform/DatagramSocket.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace platform {

int BindDatagramSocket(const char* path) {
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    size_t length = std::strlen(path);
    // The path and its terminating NUL must both fit in sun_path.
    if (length >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path, length + 1);
    struct stat status;
    // Only a socket file is removed, so another kind of file at the path makes bind fail instead
    // of being deleted.
    if (lstat(path, &status) == 0 && S_ISSOCK(status.st_mode)) unlink(path);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int ReceiveDatagram(int socket, char* buffer, int size, int timeout_ms) {
    pollfd wait = {socket, POLLIN, 0};
    int ready;
    do {
        ready = poll(&wait, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    // 0 is a timeout and a negative count a poll failure; both answer -1.
    if (ready <= 0) return -1;
    ssize_t received = recv(socket, buffer, static_cast<size_t>(size), 0);
    return received < 0 ? -1 : static_cast<int>(received);
}

}  // namespace platform
