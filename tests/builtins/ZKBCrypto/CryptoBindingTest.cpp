// How the crypto library binds OpenSSL: the names it asks the host for depend on the version
// number, a missing required name fails the binding with its name, and a failed binding leaves
// nothing behind, so that the next call tries again.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/WinLibrary.h"
#include "tests/builtins/ZKBCrypto/CryptoTest.h"

namespace {

// The binding gets FakeVersion as a plain function pointer, which cannot carry a fake's version,
// so each Lookup stores that version here.
unsigned long fake_version = 0;
unsigned long FakeVersion() { return fake_version; }
// Answers the random-method query with null.
const void* FakeRandMethod() { return nullptr; }
void FakeNothing() {}

// A host OpenSSL of a given version that exports every name but those omitted, recording the
// names asked for. Only the functions the binding calls are real; the others are never called
// because the row used (crypto_evp_encrypt with empty plaintext) fails before reaching OpenSSL,
// but for ERR_clear_error, which the first call on a thread makes and FakeNothing serves.
class FakeOpenSSL {
   public:
    // omitted holds the names to be answered with null.
    FakeOpenSSL(unsigned long version, std::set<std::string> omitted)
        : version_(version), omitted_(std::move(omitted)) {}

    void* Lookup(const char* name) {
        asked.push_back(name);
        fake_version = version_;
        std::string n = name;
        if (omitted_.count(n)) return nullptr;
        if (functions.count(n)) return functions[n];
        if (n == "OpenSSL_version_num" || n == "SSLeay")
            return reinterpret_cast<void*>(FakeVersion);
        if (n == "RAND_get_rand_method") return reinterpret_cast<void*>(FakeRandMethod);
        return reinterpret_cast<void*>(FakeNothing);
    }
    // A linear search: a name asked twice counts once here but twice in asked.size().
    bool Asked(const std::string& name) const {
        return std::find(asked.begin(), asked.end(), name) != asked.end();
    }

    std::vector<std::string> asked;
    std::map<std::string, void*> functions;  // real stand-ins for some names

   private:
    unsigned long version_;
    std::set<std::string> omitted_;
};

class CryptoBindingTest : public CryptoTest {
   protected:
    // Binds through the fake and gives the stored text ("" when the binding succeeded).
    std::string Bind(FakeOpenSSL* fake) {
        // A fresh program is started for each binding, because a program binds once and keeps that
        // binding, as OneBindingPerProgram shows.
        TestProgram* program = StartProgram(false);
        // The lambda keeps only the pointer, so the fake must outlive the program, which ends
        // before Bind returns.
        program->SetSSLLookup([fake](const char* name) { return fake->Lookup(name); });
        BuiltinCall calls(&host_, program);
        // Empty plaintext fails the call after binding, so r is 0 either way; only the stored
        // error text shows whether binding failed.
        Result r = calls("crypto_evp_encrypt", {calls.Var("aes-128-cbc"), calls.Var("k"),
                                                calls.Var("iv"), calls.Var(""), calls.Var()});
        EXPECT_EQ(r.Integer(), 0);
        // The error is read from the program's persistent entry "Zirk-Crypto-Error", whose key is
        // 17 characters long.
        auto* text = static_cast<const char*>(zkProgram_Lookup_Persistent(
            reinterpret_cast<zkProgram>(program), "Zirk-Crypto-Error", 17));
        std::string stored = text ? text : "";
        host_.EndProgram(program);
        // "Empty plaintext value" is the error of a successful binding, so it maps to "".
        return stored == "Empty plaintext value" ? "" : stored;
    }
};

// Rows run from the highest version down. The first row asks for the _get_ names in place of the
// accessors, only the last row skips RSA_up_ref, and HMAC_CTX_new is asked for from 0x10100000 on.
TEST_F(CryptoBindingTest, TheVersionChoosesTheNames) {
    const std::vector<std::string> kAccessors = {"EVP_CIPHER_block_size", "EVP_CIPHER_key_length",
                                                 "EVP_CIPHER_iv_length", "EVP_CIPHER_flags",
                                                 "EVP_PKEY_size"};
    const std::vector<std::string> kGetters = {"EVP_CIPHER_get_block_size",
                                               "EVP_CIPHER_get_key_length",
                                               "EVP_CIPHER_get_iv_length",
                                               "EVP_CIPHER_get_flags",
                                               "EVP_PKEY_get_size",
                                               "EVP_MD_get_block_size",
                                               "EVP_MD_get_size"};
    const struct {
        unsigned long version;
        size_t lookups;
        bool getters, accessors, up_ref, hmac_init;
    } cases[] = {
        {0x30000130, 138, true, false, true, false},
        {0x1010100f, 136, false, true, true, false},
        {0x1000200f, 137, false, true, true, true},
        {0x906000, 136, false, true, false, true},
    };
    std::set<std::string> every_name;
    for (const auto& c : cases) {
        FakeOpenSSL fake(c.version, {});
        EXPECT_EQ(Bind(&fake), "") << std::hex << c.version;
        EXPECT_EQ(fake.asked.size(), c.lookups) << std::hex << c.version;
        ASSERT_GE(fake.asked.size(), 2u) << std::hex << c.version;
        // Whatever the version, SSLeay and then OpenSSL_version_num are asked for before anything
        // else.
        EXPECT_EQ(fake.asked[0], "SSLeay");
        EXPECT_EQ(fake.asked[1], "OpenSSL_version_num");
        for (const std::string& name : kGetters) EXPECT_EQ(fake.Asked(name), c.getters) << name;
        for (const std::string& name : kAccessors) EXPECT_EQ(fake.Asked(name), c.accessors) << name;
        EXPECT_EQ(fake.Asked("RSA_up_ref"), c.up_ref);
        EXPECT_EQ(fake.Asked("HMAC_CTX_init"), c.hmac_init);
        EXPECT_EQ(fake.Asked("HMAC_CTX_new"), c.version >= 0x10100000);
        EXPECT_EQ(fake.asked.back(), "EVP_PKEY_CTX_ctrl_str");
        every_name.insert(fake.asked.begin(), fake.asked.end());
    }
    // The union over all four rows holds 154 distinct names, more than any single row asks for.
    EXPECT_EQ(every_name.size(), 154u);
}

// The RSA record of OpenSSL 0.9.6 up to its reference count, and stand-ins for the functions
// that loading a public key and verifying with it reach.
struct Rsa096 {
    int pad;
    int version;
    void* meth;
    void* numbers[8];
    struct {
        void* sk;
        int dummy;
    } ex_data;
    // The binding adjusts this count; the fields before it only fix its position in the record.
    int references;
};
Rsa096 fake_rsa;
// The count seen at assignment, saved because it has dropped again by the time the test can look.
int references_when_assigned = 0;
char fake_object;

void* AnObject() { return &fake_object; }
void* BioOverBytes(const void*, int) { return &fake_object; }
int Done(void*) { return 1; }
void* ReadRsa(void*, void*, void*, void*) { return &fake_rsa; }
// Counts down instead of freeing, so the test can see each release.
void RsaFree(Rsa096* rsa) { rsa->references -= 1; }
// Returning 0 refuses the key, which sends rsa_verify down the path that drops the extra
// reference.
int AssignRefused(void*, int, Rsa096* rsa) {
    references_when_assigned = rsa->references;
    return 0;
}

TEST_F(CryptoBindingTest, BeforeRsaUpRefAReferenceIsCountedInTheRecord) {
    // The count is 1 after loading. rsa_verify raises it to 2 while assigning, the refusal brings
    // it back to 1, and ending the program releases the last reference, leaving 0.
    fake_rsa = Rsa096{};
    fake_rsa.references = 1;
    FakeOpenSSL fake(0x906000, {});
    fake.functions = {{"BIO_new_mem_buf", reinterpret_cast<void*>(BioOverBytes)},
                      {"BIO_free", reinterpret_cast<void*>(Done)},
                      {"PEM_read_bio_RSAPublicKey", reinterpret_cast<void*>(ReadRsa)},
                      {"RSA_free", reinterpret_cast<void*>(RsaFree)},
                      {"EVP_MD_CTX_create", reinterpret_cast<void*>(AnObject)},
                      {"EVP_PKEY_new", reinterpret_cast<void*>(AnObject)},
                      {"EVP_PKEY_assign", reinterpret_cast<void*>(AssignRefused)}};
    TestProgram* program = StartProgram(false);
    program->SetSSLLookup([&fake](const char* name) { return fake.Lookup(name); });
    {
        BuiltinCall calls(&host_, program);
        Variable* rsa = calls.Var();
        ASSERT_EQ(calls("rsa_load_publickey_mem", {calls.Var("pem"), rsa}).Integer(), 1);
        // Verifying lends the key to a key record: one more reference, dropped again when the
        // record refuses it.
        EXPECT_EQ(calls("rsa_verify", {rsa, calls.Var("x"), calls.Var("signature")}).Integer(), 0);
        EXPECT_EQ(references_when_assigned, 2);
        EXPECT_EQ(fake_rsa.references, 1);
    }
    // This version offers no RSA_up_ref, so the count in the record is what the binding changed.
    EXPECT_FALSE(fake.Asked("RSA_up_ref"));
    host_.EndProgram(program);
    EXPECT_EQ(fake_rsa.references, 0);
}

// When two names are alternatives, the message lists both and the binding fails only if both are
// missing. The last row omits SSLeay alone, together with optional names, and still binds.
TEST_F(CryptoBindingTest, AMissingRequiredNameFailsWithItsName) {
    const struct {
        unsigned long version;
        std::set<std::string> omitted;
        const char* text;
    } cases[] = {
        {0x30000130,
         {"SSLeay", "OpenSSL_version_num"},
         "Unable to load SSL routine SSLeay / OpenSSL_version_num\n"},
        {0x30000130, {"RSA_free"}, "Unable to load SSL routine RSA_free\n"},
        {0x30000130, {"EVP_MD_get_size"}, "Unable to load SSL routine EVP_MD_get_size\n"},
        {0x1010100f, {"EVP_PKEY_size"}, "Unable to load SSL routine EVP_PKEY_size\n"},
        {0x1000200f,
         {"HMAC_CTX_cleanup", "HMAC_cleanup"},
         "Unable to load SSL routine HMAC_CTX_cleanup / HMAC_cleanup\n"},
        {0x30000130, {"EVP_bf_ecb"}, "Unable to load SSL routine EVP_bf_ecb\n"},
        {0x30000130, {"PKCS7_verify"}, "Unable to load SSL routine PKCS7_verify\n"},
        // Optional names may be missing.
        {0x30000130, {"SSLeay", "SHA256", "EVP_sha256", "ENGINE_by_id", "X509_digest"}, ""},
    };
    for (const auto& c : cases) {
        FakeOpenSSL fake(c.version, c.omitted);
        EXPECT_EQ(Bind(&fake), c.text);
    }
}

TEST_F(CryptoBindingTest, WithoutOpenSSLEveryCallFailsAndTheNextOneTriesAgain) {
    // An empty library path leaves no OpenSSL to bind.
    program_->SetSSLLibrary("");
    Variable* result = Var();
    EXPECT_EQ(Call("crypto_sha1", {Var("abc"), Var("hex"), result}).Integer(), 0);
    EXPECT_EQ(StoredError(), "Unable to load SSL routine SSLeay / OpenSSL_version_num\n");
    // After the failed binding, digest size reports -1 and cipher mode reports "unknown".
    EXPECT_EQ(Call("crypto_digest_size", {Var("sha1")}).Integer(), -1);
    EXPECT_EQ(Call("crypto_cipher_mode", {Var("aes-128-cbc")}).Text(), "unknown");
    EXPECT_EQ(Call("crypto_last_error", {}).Text(),
              "Unable to load SSL routine SSLeay / OpenSSL_version_num\n");
    // A failed binding leaves no "Zirk-Crypto" entry, so once the library path is set, the same
    // program binds on its next call and succeeds.
    EXPECT_EQ(zkProgram_Lookup_Persistent(ProgramHandle(), "Zirk-Crypto", 11), nullptr);
    program_->SetSSLLibrary(OPENSSL_CRYPTO_LIBRARY_PATH);
    EXPECT_EQ(Call("crypto_sha1", {Var("abc"), Var("hex"), result}).Integer(), 1);
    EXPECT_NE(zkProgram_Lookup_Persistent(ProgramHandle(), "Zirk-Crypto", 11), nullptr);
}

TEST_F(CryptoBindingTest, OneBindingPerProgram) {
    // The real library is loaded so that GetProcAddress can answer the lookups while they are
    // counted.
    HMODULE library = LoadLibraryA(OPENSSL_CRYPTO_LIBRARY_PATH);
    ASSERT_NE(library, nullptr);
    int lookups = 0;
    program_->SetSSLLookup([&lookups, library](const char* name) {
        lookups++;
        return reinterpret_cast<void*>(GetProcAddress(library, name));
    });
    EXPECT_EQ(Call("crypto_digest_size", {Var("sha1")}).Integer(), 20);
    // The first call binds with 138 lookups; the second adds none, because the program keeps its
    // binding.
    EXPECT_EQ(lookups, 138);
    EXPECT_EQ(Call("crypto_digest_block_size", {Var("sha1")}).Integer(), 64);
    EXPECT_EQ(lookups, 138);
    // The lookup is cleared before FreeLibrary, so nothing later calls through the freed module.
    program_->SetSSLLookup(nullptr);
    FreeLibrary(library);
}

}  // namespace
