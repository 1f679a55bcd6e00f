/*
 * Provides the PEM password callback and the lookups of the host's TLS interface and TLS context
 * from the application object.
 */
#include "net/SSLLibrary.h"

#include <cstring>

#include "core/ZirkApplication.h"

int PEMPasswordCallback(char* buffer, int size, int /*flag*/, void* password) {
    if (password == nullptr || buffer == nullptr || size <= 0) return 0;
    size_t length = strlen(static_cast<const char*>(password));
    // A longer password is cut to size bytes, and no terminator is written after it.
    if (length > static_cast<size_t>(size)) length = static_cast<size_t>(size);
    memcpy(buffer, password, length);
    return static_cast<int>(length);
}

SSLLibrary* ApplicationSSLLibrary(ZirkApplication* application) {
    return application != nullptr ? static_cast<SSLLibrary*>(application->TLSInterface()) : nullptr;
}

SSLContext* ApplicationSSLContext(ZirkApplication* application) {
    return application != nullptr ? static_cast<SSLContext*>(application->TLSContext()) : nullptr;
}
