/*
 * Holds NetworkManager's platform-independent parts: the application pointer, the error text and a
 * loose numeric-address test.
 */
#include "net/NetworkManager.h"

NetworkManager::NetworkManager(ZirkApplication* application) : application_(application) {}

NetworkManager::~NetworkManager() = default;

bool NetworkManager::IsIPAddress(const char* text) {
    // A null text counts as an address, like the empty one.
    if (text == nullptr) return true;
    for (const char* c = text; *c != '\0'; c++) {
        if ((*c < '0' || *c > '9') && *c != '.') return false;
    }
    return true;
}

String& NetworkManager::Error() { return error_; }

void NetworkManager::SetError(const String& text) {
    if (text.Length() > 0) error_ = text;
}
