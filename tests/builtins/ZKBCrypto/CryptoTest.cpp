/*
 * Provides the hex helpers and the setup behind CryptoTest. A global test environment loads
 * OpenSSL's default and legacy providers once for the whole run. Each test's SetUp then loads
 * ZKBCrypto into the test host, starts a program given the OpenSSL crypto library, and builds the
 * BuiltinCall that Call, Var and Int forward to. StoredError and HasStoredError read the program's
 * persistent error entry directly.
 */
#include "tests/builtins/ZKBCrypto/CryptoTest.h"

#include <openssl/provider.h>

#include <cstdio>

#include "hostbinding/HostProvider.h"

// Each byte gives two digits, high nibble first: byte 0xA7 gives "a7". Taking the byte as unsigned
// char keeps bytes above 0x7f from shifting as negative values.
std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// Reads two digits at a time and drops an odd trailing digit, so "abc" gives the single byte 0xab.
// A pair that does not begin with a hex digit makes std::stoi throw.
std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

namespace {

// The engine loads its providers; loading one explicitly turns off the implicit default, so both
// are loaded, once for the test run, and unloaded at its end.
class OpenSSLProviders : public ::testing::Environment {
   public:
    void SetUp() override {
        default_ = OSSL_PROVIDER_load(nullptr, "default");
        legacy_ = OSSL_PROVIDER_load(nullptr, "legacy");
        ASSERT_NE(default_, nullptr);
        ASSERT_NE(legacy_, nullptr);
    }
    void TearDown() override {
        if (legacy_) OSSL_PROVIDER_unload(legacy_);
        if (default_) OSSL_PROVIDER_unload(default_);
    }

   private:
    OSSL_PROVIDER* default_ = nullptr;
    OSSL_PROVIDER* legacy_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kProviders =
    ::testing::AddGlobalTestEnvironment(new OpenSSLProviders);

}  // namespace

void CryptoTest::SetUp() {
    std::string error;
    ASSERT_NE(host_.Load(ZKB_CRYPTO_LIBRARY, &error), nullptr) << error;
    program_ = StartProgram();
    calls_ = std::make_unique<BuiltinCall>(&host_, program_);
}

TestProgram* CryptoTest::StartProgram(bool openssl) {
    TestProgram* program = host_.StartProgram(scripts_.Path(), data_.Path());
    if (openssl) program->SetSSLLibrary(OPENSSL_CRYPTO_LIBRARY_PATH);
    return program;
}

std::string CryptoTest::StoredError() const {
    auto* text = static_cast<const char*>(
        zkProgram_Lookup_Persistent(ProgramHandle(), "Zirk-Crypto-Error", 17));
    return text ? text : "";
}

bool CryptoTest::HasStoredError() const {
    return zkProgram_Lookup_Persistent(ProgramHandle(), "Zirk-Crypto-Error", 17) != nullptr;
}
