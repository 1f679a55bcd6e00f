// Stand-ins for the sockets-layer calls of the core and the network client: the host-name
// query, name lookup and address conversion, non-blocking TCP sockets with waits, and the
// calling thread's last socket error as a Windows Sockets error code. Sockets are plain
// descriptors.
#pragma once

#include <vector>

// Windows Sockets error codes (the values of the Windows headers). System errors are reported
// as these codes where one fits; any other is kSocketErrnoBit plus the errno value, and resolver
// failures without a counterpart are kSocketResolverBit plus the resolver's code, negated.
constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETOOMANYREFS = 10059;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAELOOP = 10062;
constexpr int WSAENAMETOOLONG = 10063;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSAENOTEMPTY = 10066;
constexpr int WSAEPROCLIM = 10067;
constexpr int WSAEUSERS = 10068;
constexpr int WSAEDQUOT = 10069;
constexpr int WSAESTALE = 10070;
constexpr int WSAEREMOTE = 10071;
constexpr int WSATYPE_NOT_FOUND = 10109;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;
constexpr int kSocketErrnoBit = 0x20000000;
constexpr int kSocketResolverBit = 0x40000000;

// The calling thread's last socket error (0: none).
int WSAGetLastError();
void WSASetLastError(int code);

namespace platform {

// Copies the host name into |buffer| (always NUL-terminated within |size|).
// Returns false, leaving the buffer empty, when the name cannot be had.
bool GetHostName(char* buffer, int size);

enum class SendResult {
    kSent,         // every byte was accepted
    kTimedOut,     // the socket did not accept more within the time-out
    kNotWritable,  // the wait ended with an error or hang-up, not with room
    kFailed,       // a send or wait call failed; the system text was stored
};

// Sends all |length| bytes, waiting for room at most |timeout_ms| each time
// (-1: without limit). A peer that has closed gives kFailed with the system's
// text; it never raises a signal. On kFailed the text goes to |error_text|
// (NUL-terminated within |error_size|, no line end).
SendResult SendAll(int socket, const char* data, int length, int timeout_ms, char* error_text,
                   int error_size);

// Receives up to |size| bytes, waiting for at least one. Returns the count, 0
// when the peer has closed, -1 on failure.
int ReceiveSome(int socket, char* buffer, int size);

// A connected pair of local stream sockets, for tests and in-process peers.
bool SocketPair(int sockets[2]);
void CloseSocket(int socket);

// The system's message for a socket error code (WSAGetLastError's codes); its length, 0 when
// the system has none. The text is NUL-terminated within |size| and has no line end.
int SocketErrorMessage(int code, char* buffer, int size);

// Address families as this system numbers them (they appear in messages).
constexpr int kFamilyIPv4 = 2;
constexpr int kFamilyIPv6 = 10;

// One address as the resolver gives it: family, port and address in the system's layout.
struct SocketAddress {
    int family = 0;
    int length = 0;  // bytes of |storage| in use
    alignas(8) unsigned char storage[128] = {};
};

enum class LookupKind {
    kAny,          // names and numbers of any family, any socket type
    kStream,       // names and numbers of any family, for TCP stream sockets
    kIPv4Stream,   // names and numbers, IPv4 only, for TCP stream sockets
    kNumeric,      // numeric text of any family only; nothing is resolved
    kNumericIPv4,  // numeric IPv4 text only
    kNumericIPv6,  // numeric IPv6 text only
};

// Looks |host| up and appends the results in the resolver's order. The resolver's result code
// becomes the thread's last socket error (0 on success). False when the lookup failed.
bool LookupAddresses(const char* host, LookupKind kind, std::vector<SocketAddress>* results);
// The numeric host text of |address| (getnameinfo); its result code becomes the last socket
// error. False when no text could be made.
bool NumericHostText(const SocketAddress& address, char* buffer, int size);
// The canonical text of the address part (inet_ntop); false for another family or no room.
bool AddressText(const SocketAddress& address, char* buffer, int size);
// Copies the raw address bytes in network order; returns their count (4 or 16), 0 for another
// family.
int AddressBytes(const SocketAddress& address, unsigned char bytes[16]);
// An IPv4 (4 bytes) or IPv6 (16 bytes) address of |family| with port 0.
SocketAddress AddressFromBytes(int family, const unsigned char* bytes);
void SetAddressPort(SocketAddress* address, int port);

// A non-blocking TCP stream socket of |family|; -1 with the last socket error on failure.
int OpenStreamSocket(int family);
bool SetNonBlocking(int socket);

enum class ConnectStart {
    kConnected,  // connected at once
    kPending,    // in progress: wait with WaitFor::kConnect
    kFailed,     // the reason is the last socket error
};
ConnectStart StartConnect(int socket, const SocketAddress& address);

enum class WaitFor { kRead, kWrite, kConnect };
enum class WaitResult {
    kReady,     // readable, writable, or (kConnect) connected
    kTimedOut,  // nothing happened within the time-out
    kFailed,    // the wait call failed; the reason is the last socket error
    kNotReady,  // the wait ended without readiness; for kConnect the connection failed and its
                // reason is the last socket error
};
// Waits at most |timeout_ms| (-1: without limit). A socket with a pending error or a hang-up
// counts as readable and writable, so that the next receive or send reports the reason.
WaitResult WaitForSocket(int socket, WaitFor what, int timeout_ms);

// Receives without blocking (|peek|: leaves the bytes in the socket). The count, 0 when the peer
// has closed, -1 with the last socket error (WSAEWOULDBLOCK when nothing is waiting).
int Receive(int socket, void* buffer, int size, bool peek);
// Sends without blocking; the count, or -1 with the last socket error. A peer that has closed
// gives an error, never a signal.
int Send(int socket, const void* data, int length);

// For in-process peers: a listening TCP socket on the loopback address of |family| with a port
// the system chooses (stored in |port|); -1 on failure.
int ListenLoopback(int family, int* port);
// Accepts one connection as a blocking socket, waiting at most |timeout_ms|; -1 on failure.
int AcceptConnection(int listener, int timeout_ms);

}  // namespace platform
