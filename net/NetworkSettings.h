// The settings the network client reads from its application's configuration object, and the
// reads themselves. An application without a configuration object has every setting unset.
#pragma once

#include <cstdint>

#include "core/Configuration.h"

class String;
class ZirkApplication;

// Bits: kSSLFlagSkipHostCheck and kSSLFlagCheckIPAddress below.
constexpr uint32_t CONFIG_SSL_FLAGS = 0x1000018;
// Sending the server name in the TLS handshake: 0 never, 1 always, otherwise only when the TLS
// library's version number is at least 0x10000000.
constexpr uint32_t CONFIG_SSL_SNI = 0x1000029;
constexpr uint32_t CONFIG_PROXY_SOCKS_VERSION = 0x1000038;
// SOCKS proxy host; empty: connect directly.
constexpr uint32_t CONFIG_PROXY_HOST = 0x2000039;
constexpr uint32_t CONFIG_PROXY_PORT = 0x100003a;
// SOCKS4 user id, SOCKS5 user name.
constexpr uint32_t CONFIG_PROXY_USERNAME = 0x200003b;
constexpr uint32_t CONFIG_PROXY_PASSWORD = 0x200003c;

// Bits of CONFIG_SSL_FLAGS. Neither touches the verification of the server's certificate
// chain, which every handshake does.
// Skips the host check: the name of servers reached by name, and the address of servers reached
// by numeric address unless kSSLFlagCheckIPAddress is set too.
constexpr int32_t kSSLFlagSkipHostCheck = 0x2000;
// Checks that the certificate of a server reached by numeric address names that address, also
// when kSSLFlagSkipHostCheck is set. Without either bit such a server is checked all the same.
constexpr int32_t kSSLFlagCheckIPAddress = 0x4000;

// Flags of OpenURL, HTTPRequest, ConnectSSL and StartSSL.
constexpr int kNetworkFlagSecure = 1;        // the request must use TLS
constexpr int kNetworkFlagVerifyServer = 2;  // verify the server whatever CONFIG_SSL_FLAGS says

// An integer setting; 0 when unset.
int32_t NetworkSettingInteger(ZirkApplication* application, uint32_t id);
// A text setting copied into |value|; empty when unset.
void NetworkSettingText(ZirkApplication* application, uint32_t id, String& value);
// The wait in milliseconds for a time-out in seconds: 0 takes SETTING_TIMEOUT; 0 there, a
// negative value or one too long to count in milliseconds gives -1 (no limit).
int NetworkTimeoutMilliseconds(ZirkApplication* application, int timeout);
