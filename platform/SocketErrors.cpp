// The thread's last socket error as Windows Sockets codes, mapped from errno values and resolver
// result codes, and the system's message for each code.
#include <errno.h>
#include <netdb.h>
#include <string.h>

#include <cstdint>
#include <cstdio>

#include "platform/SocketErrorState.h"
#include "platform/Sockets.h"
#include "platform/ThreadWord.h"

namespace {

// The thread's last socket error, as the word's low 32 bits.
ThreadWord g_socket_error{ThreadWord::WithoutSlot::kShared};

// Stored through 32 bits so that WSAGetLastError, which reads back only the low 32 bits, returns
// the same int code.
void SetCode(int code) {
    g_socket_error.Set(static_cast<std::uintptr_t>(static_cast<std::uint32_t>(code)));
}

struct ErrnoCode {
    int error;
    int code;
};

// errno values with a Windows Sockets counterpart; the first row of a code gives its text.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {ENOTEMPTY, WSAENOTEMPTY},
    {EUSERS, WSAEUSERS},
    {EDQUOT, WSAEDQUOT},
    {ESTALE, WSAESTALE},
    {EREMOTE, WSAEREMOTE},
};

struct ResolverCode {
    int result;
    int code;
};

// Resolver results with a Windows Sockets counterpart.
constexpr ResolverCode kResolverCodes[] = {
    {EAI_NONAME, WSAHOST_NOT_FOUND},  {EAI_AGAIN, WSATRY_AGAIN},
    {EAI_FAIL, WSANO_RECOVERY},       {EAI_NODATA, WSANO_DATA},
    {EAI_FAMILY, WSAEAFNOSUPPORT},    {EAI_SOCKTYPE, WSAESOCKTNOSUPPORT},
    {EAI_SERVICE, WSATYPE_NOT_FOUND}, {EAI_MEMORY, WSA_NOT_ENOUGH_MEMORY},
    {EAI_BADFLAGS, WSAEINVAL},
};

}  // namespace

namespace platform_internal {

// A linear search; an errno value with no row becomes kSocketErrnoBit plus the value, which
// SocketErrorMessage unpacks from the low 16 bits.
void SetSocketErrorFromErrno(int error) {
    for (const ErrnoCode& row : kErrnoCodes) {
        if (row.error == error) {
            SetCode(row.code);
            return;
        }
    }
    SetCode(kSocketErrnoBit | error);
}

// Zero clears the error; EAI_SYSTEM means the reason is in errno, so it goes through the errno
// table instead.
void SetSocketErrorFromResolver(int result) {
    if (result == 0) {
        SetCode(0);
        return;
    }
    if (result == EAI_SYSTEM) {
        SetSocketErrorFromErrno(errno);
        return;
    }
    for (const ResolverCode& row : kResolverCodes) {
        if (row.result == result) {
            SetCode(row.code);
            return;
        }
    }
    // A result of -N with no row becomes kSocketResolverBit plus N, and SocketErrorMessage negates
    // it back to -N to ask gai_strerror.
    SetCode(kSocketResolverBit | (-result & 0xFFFF));
}

}  // namespace platform_internal

int WSAGetLastError() { return static_cast<int>(static_cast<std::uint32_t>(g_socket_error.Get())); }

void WSASetLastError(int code) { SetCode(code); }

namespace platform {

// The code's form picks the source: either bit means the low 16 bits hold the value, while a plain
// code looks in the errno table first and the resolver table only after, so a code in both
// (WSAEAFNOSUPPORT, WSAEINVAL) gets the errno text.
int SocketErrorMessage(int code, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // Emptied first so that a code with no text leaves an empty string and returns 0.
    buffer[0] = '\0';
    char scratch[256];
    const char* text = nullptr;
    if ((code & kSocketErrnoBit) != 0) {
        // strerror_r here is the GNU form, which returns the text; it may point at a constant
        // string rather than into scratch.
        text = strerror_r(code & 0xFFFF, scratch, sizeof scratch);
    } else if ((code & kSocketResolverBit) != 0) {
        text = gai_strerror(-(code & 0xFFFF));
    } else {
        for (const ErrnoCode& row : kErrnoCodes) {
            if (row.code == code) {
                text = strerror_r(row.error, scratch, sizeof scratch);
                break;
            }
        }
        for (const ResolverCode& row : kResolverCodes) {
            if (text == nullptr && row.code == code) text = gai_strerror(row.result);
        }
    }
    if (text == nullptr) return 0;
    int written = std::snprintf(buffer, size, "%s", text);
    // snprintf returns the full length even when it cuts the text, so the result is capped at the
    // count stored: a 40-character text in a 16-byte buffer returns 15.
    return written < size ? written : size - 1;
}

}  // namespace platform
