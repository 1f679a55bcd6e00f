/*
 * Backs the Windows event-log calls with a Unix datagram socket connected to the syslog socket.
 * RegisterEventSourceA connects and returns a heap EventSource as the handle. ReportEventA and
 * ReportEventWithSeverityA format one record and send it, reconnecting once to the stored path
 * when sending fails. DeregisterEventSource closes the socket and frees the source. Failures set
 * the last error, from errno or from a fixed code.
 */
#include "platform/WinEventLog.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ErrorState.h"
#include "platform/WinError.h"

namespace {

constexpr const char* kDefaultSocket = "/dev/log";
constexpr const char* kSocketVariable = "ZIRK_SYSLOG_SOCKET";
constexpr size_t kRecordLimit = 8192;

// syslog facility codes.
constexpr int kFacilityUser = 1;
constexpr int kFacilityLocal0 = 16;

// The object behind a handle: path is kept for reconnecting, tag is the sanitized source name
// written into every record, and socket is -1 after a failed reconnect.
struct EventSource {
    int socket = -1;
    std::string path;
    std::string tag;
};

// A datagram socket connected to the system log; -1 with errno set on failure.
int Connect(const std::string& path) {
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path exactly as long as sun_path is
    // refused.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close may change errno, so the error from connect is saved and restored for the caller.
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int Severity(WORD type) {
    switch (type) {
        case EVENTLOG_ERROR_TYPE:
            return 3;  // err
        case EVENTLOG_WARNING_TYPE:
            return 4;  // warning
        case EVENTLOG_INFORMATION_TYPE:
            return 5;  // notice
        default:
            return 6;  // info
    }
}

int Facility(DWORD event_id) {
    // Example: event id 0x00050001 has field 5, which gives facility 16 + 3 = 19 (local3); field 0
    // or 10 gives user.
    DWORD field = (event_id >> 16) & 0xFFF;
    return field >= 2 && field <= 9 ? kFacilityLocal0 + static_cast<int>(field - 2) : kFacilityUser;
}

std::string Tag(const char* name) {
    std::string tag = name && *name ? name : "eventlog";
    for (char& c : tag) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':' || c == '[' || c == ']') {
            c = '_';
        }
    }
    return tag;
}

std::string Record(const EventSource& source, int severity, DWORD event_id, WORD string_count,
                   const char** strings) {
    char header[64];
    time_t now = time(nullptr);
    struct tm local;
    std::memset(&local, 0, sizeof local);
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    // PRI is facility * 8 + severity: an error (3) on user (1) gives <11>.
    std::snprintf(header, sizeof header, "<%d>%s ", Facility(event_id) * 8 + severity, stamp);
    std::string record = header;
    record +=
        source.tag + "[" + std::to_string(getpid()) + "]: [id=" + std::to_string(event_id) + "] ";
    for (WORD i = 0; i < string_count; i++) {
        if (i > 0) record += ": ";
        // A null strings array or a null entry still gets its separator, so the positions of the
        // other strings stay visible.
        if (strings && strings[i]) record += strings[i];
    }
    // The cut is made after formatting, so it falls in the strings unless the tag itself is very
    // long.
    if (record.size() > kRecordLimit) record.resize(kRecordLimit);
    return record;
}

bool Send(int fd, const std::string& record) {
    // A datagram is sent whole or not at all, so a short count counts as failure; MSG_NOSIGNAL
    // keeps a closed peer from raising SIGPIPE.
    return send(fd, record.data(), record.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(record.size());
}

}  // namespace

HANDLE RegisterEventSourceA(const char* server_name, const char* source_name) {
    if (server_name != nullptr && *server_name != '\0') {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    const char* configured = std::getenv(kSocketVariable);
    std::string path = configured && *configured ? configured : kDefaultSocket;
    int fd = Connect(path);
    if (fd < 0) {
        platform_internal::SetErrorFromErrno(errno);
        return nullptr;
    }
    auto* source = new EventSource;
    source->socket = fd;
    source->path = path;
    source->tag = Tag(source_name);
    return source;
}

BOOL ReportEventA(HANDLE event_log, WORD type, WORD category, DWORD event_id, void*,
                  WORD string_count, DWORD, const char** strings, void*) {
    return ReportEventWithSeverityA(event_log, type, category, event_id, -1, string_count, strings);
}

BOOL ReportEventWithSeverityA(HANDLE event_log, WORD type, WORD, DWORD event_id, int severity,
                              WORD string_count, const char** strings) {
    auto* source = static_cast<EventSource*>(event_log);
    // The null check comes before any dereference; INVALID_HANDLE_VALUE is refused as well, though
    // it is never a source made here.
    if (source == nullptr || event_log == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (severity < 0 || severity > 7) severity = Severity(type);
    std::string record = Record(*source, severity, event_id, string_count, strings);
    if (source->socket >= 0 && Send(source->socket, record)) return TRUE;
    // The system log may have been restarted since the source was registered.
    if (source->socket >= 0) close(source->socket);
    // A failed reconnect leaves socket at -1, so the next report skips the first send and tries to
    // connect again.
    source->socket = Connect(source->path);
    if (source->socket >= 0 && Send(source->socket, record)) return TRUE;
    // errno here comes from whichever of send or connect failed last.
    platform_internal::SetErrorFromErrno(errno);
    return FALSE;
}

BOOL DeregisterEventSource(HANDLE event_log) {
    auto* source = static_cast<EventSource*>(event_log);
    if (source == nullptr || event_log == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (source->socket >= 0) close(source->socket);
    delete source;
    return TRUE;
}
