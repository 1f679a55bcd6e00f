/*
 * Turns a socket error code into English text. Code 0 is first replaced by the calling thread's
 * last socket error from WSAGetLastError. The result is then looked up in a fixed table of common
 * codes, and any code not in the table falls back to the platform's own message.
 */
#include "net/WinSockErrorText.h"

#include "platform/Sockets.h"

namespace {

struct CodeText {
    int code;
    const char* text;
};

// WinSockErrorText searches this table from front to back, so a code listed twice would get its
// first text. Codes found here never reach the system's message.
constexpr CodeText kTexts[] = {
    {WSAEINTR, "Interrupted function call"},
    {WSAEACCES, "Permission denied"},
    {WSAEFAULT, "Bad address"},
    {WSAEINVAL, "Invalid argument"},
    {WSAEMFILE, "Too many open files"},
    {WSAEWOULDBLOCK, "Resource temporarily unavailable"},
    {WSAEINPROGRESS, "Operation now in progress"},
    {WSAEALREADY, "Operation already in progress"},
    {WSAENOTSOCK, "Socket operation on non-socket"},
    {WSAEDESTADDRREQ, "Destination address required"},
    {WSAEMSGSIZE, "Message too long"},
    {WSAEPROTOTYPE, "Protocol wrong type for socket"},
    {WSAENOPROTOOPT, "Bad protocol option"},
    {WSAEPROTONOSUPPORT, "Protocol not supported"},
    {WSAESOCKTNOSUPPORT, "Socket type not supported"},
    {WSAEOPNOTSUPP, "Operation not supported"},
    {WSAEPFNOSUPPORT, "Protocol family not supported"},
    {WSAEAFNOSUPPORT, "Address family not supported by protocol family"},
    {WSAEADDRINUSE, "Address already in use"},
    {WSAEADDRNOTAVAIL, "Cannot assign requested address"},
    {WSAENETDOWN, "Network is down"},
    {WSAENETUNREACH, "Network is unreachable"},
    {WSAENETRESET, "Network dropped connection on reset"},
    {WSAECONNABORTED, "Software caused connection abort"},
    {WSAECONNRESET, "Connection reset by peer"},
    {WSAENOBUFS, "No buffer space available"},
    {WSAEISCONN, "Socket is already connected"},
    {WSAENOTCONN, "Socket is not connected"},
    {WSAESHUTDOWN, "Cannot send after socket shutdown"},
    {WSAETIMEDOUT, "Connection timed out"},
    {WSAECONNREFUSED, "Connection refused"},
    {WSAEHOSTDOWN, "Host is down"},
    {WSAEHOSTUNREACH, "No route to host"},
    {WSAEPROCLIM, "Too many processes"},
};

}  // namespace

String WinSockErrorText(int code) {
    // Because 0 means "the last error", a caller cannot ask for the text of code 0 itself. For
    // example, WinSockErrorText(0) right after a failed connect reads the code that call left.
    if (code == 0) code = WSAGetLastError();
    for (const CodeText& row : kTexts) {
        if (row.code == code) return String(row.text);
    }
    char text[512];
    // The returned length sizes the String, so the result does not depend on where, or whether,
    // the platform puts a terminator.
    int length = platform::SocketErrorMessage(code, text, sizeof text);
    return String(text, length);
}
