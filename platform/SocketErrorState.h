// Internal to the platform layer: records a failed socket or resolver call as the thread's last
// socket error (WSAGetLastError).
#pragma once

namespace platform_internal {

// Records errno value |error| as its Windows Sockets code.
void SetSocketErrorFromErrno(int error);
// Records a getaddrinfo/getnameinfo result code (0: success clears the error). EAI_SYSTEM
// records errno instead.
void SetSocketErrorFromResolver(int result);

}  // namespace platform_internal
