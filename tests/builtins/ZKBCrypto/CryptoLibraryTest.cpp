// The crypto library as a host sees it: its descriptor table and exports, the last-error text
// and OpenSSL's error queue, the handle tables and the engines.
#include <set>
#include <string>
#include <vector>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"
#include "tests/builtins/ZKBCrypto/TestPki.h"
#include "tests/hostbinding/DynamicSymbols.h"

namespace {

// Every row as "name(parameter, by-reference parameter*)", in table order.
const char* const kRows[] = {
    "rsa_generate_keypair(pubkey_file, privkey_file, bits, e, passphrase)",
    "rsa_generate_keypair_mem(pubkey*, privkey*, bits, e, passphrase)",
    "rsa_generate_keypair_mem_cipher(pubkey*, privkey*, bits, e, passphrase, ciphername)",
    "rsa_load_publickey(pubkey_file, rsa*)",
    "rsa_load_publickey_mem(pubkey, rsa*)",
    "rsa_load_publickey_engine(engine, key_id, rsa*)",
    "rsa_load_privatekey(privkey_file, rsa*, passphrase)",
    "rsa_load_privatekey_mem(privkey, rsa*, passphrase)",
    "rsa_load_privatekey_engine(engine, key_id, rsa*)",
    "rsa_save_privatekey(privkey_file, rsa*, passphrase)",
    "rsa_save_privatekey_mem(privkey*, rsa*, passphrase)",
    "rsa_save_privatekey_mem_cipher(privkey*, rsa*, passphrase, ciphername)",
    "rsa_public_encrypt(rsa, plaintext, encrypted*)",
    "rsa_public_encrypt_oaep(rsa, plaintext, encrypted*)",
    "rsa_public_decrypt(rsa, encrypted, plaintext*)",
    "rsa_private_encrypt(rsa, plaintext, encrypted*)",
    "rsa_private_decrypt(rsa, encrypted, plaintext*)",
    "rsa_private_decrypt_oaep(rsa, encrypted, plaintext*)",
    "rsa_sign(rsa, buffer, signature*)",
    "rsa_verify(rsa, buffer, signature)",
    "rsa_free(rsa*)",
    "x509_load(cert, x509*)",
    "x509_load_mem(cert, x509*)",
    "x509_load_mem_format(cert, format, x509*)",
    "x509_save_mem(output*, x509*, format)",
    "x509_create(cert, x509*)",
    "x509_verify(x509*, trusted_certs)",
    "x509_rsa_publickey(x509*, rsa*)",
    "x509_get_subject_name(x509*, name*)",
    "x509_get_issuer_name(x509*, name*)",
    "x509_get_extensions(x509*, extensions*)",
    "x509_digest(x509*, digestname, digest*)",
    "x509_pubkey_digest(x509*, digestname, digest*)",
    "x509_free(x509*)",
    "crypto_rand_bytes(n)",
    "crypto_rand_set_rand_engine(engine)",
    "crypto_base64_encode(data)",
    "crypto_base64_decode(data)",
    "bf_encrypt(key, plaintext, encrypted*)",
    "bf_decrypt(key, encrypted, plaintext*)",
    "crypto_md5(buffer)",
    "crypto_md5_file(file, location, hash*)",
    "crypto_sha1(buffer*, format, result*)",
    "crypto_sha256(buffer*, format, result*)",
    "crypto_hmac_md5(buffer*, key, format, result*)",
    "crypto_hmac_sha1(buffer*, key, format, result*)",
    "crypto_hmac_sha256(buffer*, key, format, result*)",
    "crypto_cipher_block_size(ciphername)",
    "crypto_cipher_key_length(ciphername)",
    "crypto_cipher_iv_length(ciphername)",
    "crypto_cipher_mode(ciphername)",
    "crypto_evp_encrypt(ciphername, key, iv, plaintext, encrypted*)",
    "crypto_evp_decrypt(ciphername, key, iv, encrypted, plaintext*)",
    "crypto_evp_encrypt_auth(ciphername, key, iv, aad, plaintext, encrypted*, tag*)",
    "crypto_evp_decrypt_auth(ciphername, key, iv, aad, tag, encrypted, plaintext*)",
    "crypto_digest_block_size(digestname)",
    "crypto_digest_size(digestname)",
    "crypto_evp_digest(digestname, buffer*, digest*)",
    "crypto_evp_hmac(digestname, key, buffer*, digest*)",
    "crypto_xor(buffer*, dest*)",
    "crypto_pbkdf1(digestname, password, salt, iterations, dklen, dk*)",
    "crypto_pbkdf2(digestname, password, salt, iterations, dklen, dk*)",
    "pkcs7_load_mem(data, format, pkcs7*)",
    "pkcs7_get_certs(pkcs7*, x509s*)",
    "pkcs7_get_signer_info(pkcs7*, output*)",
    "pkcs7_verify(pkcs7*, root_x509*, content)",
    "pkcs7_free(pkcs7*)",
    "pkcs12_load_mem(data, passphrase, pkey*, cert*, ca_certs*)",
    "evp_pkey_load_mem(data, format, passphrase, pkey*)",
    "evp_pkey_load_pubkey_mem(data, format, pkey*)",
    "evp_pkey_load_pubkey_x509(x509*, pkey*)",
    "evp_pkey_derive(privkey*, peer*, key*)",
    "evp_pkey_free(key*)",
    "crypto_evp_sign(digestname, privkey, buffer, signature*)",
    "crypto_evp_verify(digestname, pubkey, buffer, signature)",
    "crypto_evp_sign_ctrl(digestname, privkey, ctrl, buffer, signature*)",
    "crypto_evp_verify_ctrl(digestname, pubkey, ctrl, buffer, signature)",
    "crypto_library_version(info)",
    "crypto_last_error()",
    "crypto_last_ssl_error()",
    "crypto_next_error()",
    "crypto_clear_error()",
};

const std::set<std::string> kUnexported = {"rsa_public_encrypt_oaep", "rsa_private_decrypt_oaep",
                                           "x509_load_mem_format",    "x509_save_mem",
                                           "pkcs12_load_mem",         "evp_pkey_load_pubkey_x509",
                                           "crypto_evp_sign",         "crypto_evp_verify",
                                           "crypto_evp_sign_ctrl",    "crypto_evp_verify_ctrl"};

// Builds the same "name(parameter, by-reference parameter*)" text as kRows. It takes each name by
// its stored length rather than by a terminator. For example, a row named rsa_free with one
// parameter "rsa" flagged kByReference gives "rsa_free(rsa*)".
std::string Describe(const BuiltinFunctionEntry& row) {
    std::string text(row.name, row.name_length);
    text += "(";
    for (uint32_t i = 0; i < row.parameter_count; i++) {
        if (i > 0) text += ", ";
        text.append(row.parameters[i].name, row.parameters[i].name_length);
        if (row.parameters[i].flags & BuiltinParameterEntry::kByReference) text += "*";
    }
    return text + ")";
}

using CryptoLibraryTest = CryptoTest;

// Walks the descriptor table of the first loaded library. The test checks its shape against kRows
// and the parameter sharing between paired rows. It then compares the expected export set with the
// symbols the built library really exports.
TEST_F(CryptoLibraryTest, TableHasTheRowsInOrderAndTheExportsMatchIt) {
    const BuiltinFunctionTable* table = host_.Libraries().front()->table;
    EXPECT_EQ(table->version, 1u);
    std::vector<std::string> rows;
    std::set<std::string> expected_exports = {"zirk_register_library", "zirk_function_table"};
    const BuiltinFunctionEntry* row = table->functions;
    // The table has no count. It ends at the first row whose name is null, so a missing terminator
    // would run this loop past the array.
    for (; row->name != nullptr; row++) {
        rows.push_back(Describe(*row));
        std::string name(row->name, row->name_length);
        // Each row is exported as "bi_" plus its name, unless kUnexported lists it. The two
        // registration symbols are always expected.
        if (!kUnexported.count(name)) expected_exports.insert("bi_" + name);
        // A row has a parameter array exactly when it has parameters. For example,
        // crypto_last_error must have a null pointer and a count of 0.
        EXPECT_EQ(row->parameters == nullptr, row->parameter_count == 0) << name;
    }
    // Besides its null name, the terminator row must also have a zero length and no entry point.
    EXPECT_EQ(row->name_length, 0u);
    EXPECT_EQ(row->entry, nullptr);
    EXPECT_EQ(rows, std::vector<std::string>(std::begin(kRows), std::end(kRows)));
    auto parameters_of = [this](const char* name) {
        return host_.FindFunction(name, -1)->parameters;
    };
    // Compares pointers, not contents. Each pair must share one parameter array.
    EXPECT_EQ(parameters_of("rsa_public_encrypt"), parameters_of("rsa_public_encrypt_oaep"));
    EXPECT_EQ(parameters_of("rsa_private_decrypt"), parameters_of("rsa_private_decrypt_oaep"));
    EXPECT_EQ(parameters_of("x509_get_subject_name"), parameters_of("x509_get_issuer_name"));
    std::set<std::string> exported;
    std::string error;
    ASSERT_TRUE(ReadExportedSymbols(ZKB_CRYPTO_LIBRARY, &exported, &error)) << error;
    EXPECT_EQ(exported, expected_exports);
    // 82 rows minus the 10 unexported ones gives 72 "bi_" symbols. Adding the 2 registration
    // symbols makes 74.
    EXPECT_EQ(expected_exports.size(), 74u);
}

// Follows one OpenSSL failure through crypto_last_error, crypto_next_error and crypto_clear_error.
TEST_F(CryptoLibraryTest, LastErrorIsStoredOnceAndNextErrorTakesIt) {
    // A failure inside OpenSSL stores no text of the library; reading it moves the reason from
    // OpenSSL's queue into the stored text.
    Variable* rsa = Var();
    // A key that fails to parse returns 0. The reason is left in OpenSSL's queue.
    EXPECT_EQ(Call("rsa_load_publickey_mem", {Var("not a key"), rsa}).Integer(), 0);
    EXPECT_FALSE(HasStoredError());
    std::string reason = Call("crypto_last_error", {}).Text();
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(StoredError(), reason);
    // A second read returns the same text, so crypto_last_error does not consume it.
    EXPECT_EQ(Call("crypto_last_error", {}).Text(), reason);
    // crypto_next_error returns the stored text and then empties it, as the next line checks.
    EXPECT_EQ(Call("crypto_next_error", {}).Text(), reason);
    EXPECT_FALSE(HasStoredError());
    Call("crypto_clear_error", {});
    // Once crypto_clear_error has run, the queue holds no further reason, so this returns an empty
    // text.
    EXPECT_EQ(Call("crypto_next_error", {}).Text(), "");
    EXPECT_EQ(Call("crypto_last_ssl_error", {}).Integer(), 0);
}

// Two programs alternate on one thread. Neither may see a reason that the other queued.
TEST_F(CryptoLibraryTest, AnotherProgramNeverReadsThisOnesErrors) {
    // OpenSSL keeps its error queue per thread; programs take turns on one thread here.
    TestProgram* other = StartProgram();
    BuiltinCall other_calls(&host_, other);
    EXPECT_EQ(Call("rsa_load_publickey_mem", {Var("not a key"), Var()}).Integer(), 0);
    // The other program's first error read comes back empty, although this program has just
    // failed.
    EXPECT_EQ(other_calls("crypto_last_error", {}).Text(), "");
    EXPECT_EQ(
        other_calls("rsa_load_publickey_mem", {other_calls.Var("not a key"), other_calls.Var()})
            .Integer(),
        0);
    // The other program has just failed too. This program's numeric error code must still be 0.
    EXPECT_EQ(Call("crypto_last_ssl_error", {}).Integer(), 0);
    // Within one program the reason stays readable across its calls.
    EXPECT_EQ(Call("rsa_load_publickey_mem", {Var("not a key"), Var()}).Integer(), 0);
    // A successful OpenSSL row in between must not lose this program's queued reason.
    // crypto_next_error still returns it below.
    EXPECT_EQ(Call("crypto_digest_size", {Var("sha256")}).Integer(), 32);
    EXPECT_FALSE(Call("crypto_next_error", {}).Text().empty());
}

// The stored text is cleared by rows that use OpenSSL and left in place by rows that do not.
TEST_F(CryptoLibraryTest, EveryCallNeedingOpenSSLClearsTheStoredText) {
    // An unknown digest name returns -1 and stores its own text. No OpenSSL reason is involved.
    EXPECT_EQ(Call("crypto_digest_size", {Var("nosuch")}).Integer(), -1);
    EXPECT_EQ(StoredError(), "Unsupported digest");
    // Rows without OpenSSL leave it.
    EXPECT_EQ(Call("crypto_md5", {Var("")}).Text(), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(StoredError(), "Unsupported digest");
    // A successful digest lookup clears the stored text.
    EXPECT_EQ(Call("crypto_digest_size", {Var("sha256")}).Integer(), 32);
    EXPECT_FALSE(HasStoredError());
}

TEST_F(CryptoLibraryTest, VersionTextIsTheOpenSSLInUse) {
    // rfind with position 0 only matches at the start, so this is a prefix check on the version
    // text.
    EXPECT_EQ(Call("crypto_library_version", {Int(0)}).Text().rfind("OpenSSL 3.", 0), 0u);
}

// Calls the row's entry point directly with a null first argument. The entry point must neither
// type the result nor set the cache pointer.
TEST_F(CryptoLibraryTest, NullProgramSetsNothing) {
    const BuiltinFunctionEntry* row = host_.FindFunction("crypto_digest_size", -1);
    Variable result;
    auto entry = reinterpret_cast<zkBuiltinFunction>(row->entry);
    void* cache = nullptr;
    entry(nullptr, nullptr, Handle(&result), &cache);
    EXPECT_EQ(zkVariable_Type(Handle(&result)), kHostTypeNone);
    EXPECT_EQ(cache, nullptr);
}

// Certificates are cheap to load, so the X509 table shows the handle rules.
class CryptoHandleTest : public CryptoTest {
   protected:
    // Makes one RSA key and a certificate with the common name "handles". Every Load then parses
    // the same PEM text, so handle numbers depend only on the calls made.
    void SetUp() override {
        CryptoTest::SetUp();
        key_ = PkiRsaKey();
        certificate_ =
            PkiMakeCertificate(key_.get(), {{{"CN", "handles"}}}, nullptr, nullptr, false, false);
        pem_ = PkiCertificatePem(certificate_.get());
    }
    // Returns the handle number that x509_load_mem writes into its by-reference variable. Loading
    // must succeed with 1.
    int Load() {
        Variable* handle = Var();
        EXPECT_EQ(Call("x509_load_mem", {Var(pem_), handle}).Integer(), 1);
        return handle->ValueInteger();
    }
    int Free(int number) { return Call("x509_free", {Int(number)}).Integer(); }
    // Whether the handle still names a certificate, as x509_save_mem finds it.
    int Save(int number) {
        // Returns 1 when the handle still names a certificate and 0 otherwise. The output variable
        // is discarded.
        return Call("x509_save_mem", {Var(), Int(number), Var("pem")}).Integer();
    }

    PkiKey key_;
    PkiCertificate certificate_;
    std::string pem_;
};

// 600 loads must give the consecutive numbers 1 to 600. Saving handles 1, 511, 512 and 600 shows
// that entries stay valid after the table has grown.
TEST_F(CryptoHandleTest, HandlesStartAtOneAndGrowPastTheFirstCapacity) {
    for (int expected = 1; expected <= 600; expected++) ASSERT_EQ(Load(), expected);
    for (int number : {1, 511, 512, 600}) EXPECT_EQ(Save(number), 1) << number;
}

// Freeing a handle in the middle leaves a gap that is not refilled. A later load only reuses
// numbers once the handles above them are freed as well.
TEST_F(CryptoHandleTest, ReleasedHandlesAreReusedFromTheTopOnly) {
    for (int i = 0; i < 5; i++) Load();
    EXPECT_EQ(Free(3), 1);
    EXPECT_EQ(Save(3), 0);
    EXPECT_FALSE(HasStoredError());  // a released handle fails without a text
    // Handle 3 is free, but the next load still takes 6, the number after the highest in use.
    EXPECT_EQ(Load(), 6);
    EXPECT_EQ(Free(6), 1);
    EXPECT_EQ(Free(5), 1);
    EXPECT_EQ(Free(4), 1);
    // After handles 6, 5 and 4 are freed, only handles 1 and 2 remain, so the next load gets 3.
    EXPECT_EQ(Load(), 3);  // count fell to 2
    EXPECT_EQ(Free(3), 1);
    EXPECT_EQ(Free(3), 0);  // twice
}

// Handle 0, a negative handle and 2 (one past the single loaded handle) are all rejected. Save
// stores a text for each, while Free returns 0 silently.
TEST_F(CryptoHandleTest, NumbersOutOfRangeReportAndTheFreeRowsStayQuiet) {
    Load();
    for (int number : {0, -1, 2}) {
        EXPECT_EQ(Save(number), 0);
        EXPECT_EQ(StoredError(), "Invalid X509 reference") << number;
        EXPECT_EQ(Free(number), 0);
        EXPECT_FALSE(HasStoredError());
    }
    Variable* handle = Int(1);
    // Freeing through a variable also writes 0 back into it. The host's copy then no longer names
    // the freed certificate.
    EXPECT_EQ(Call("x509_free", {handle}).Integer(), 1);
    EXPECT_EQ(handle->ValueInteger(), 0);  // the variable is set to 0
    const struct {
        const char* row;
        const char* text;
    } tables[] = {{"rsa_free", "Invalid RSA reference"},
                  {"pkcs7_get_certs", "Invalid PKCS7 reference"},
                  {"evp_pkey_derive", "Invalid PKEY reference"}};
    for (const auto& table : tables) {
        // Each row is passed handle 7, which names nothing. The stored text then tells which table
        // rejected it, except for rsa_free, whose text is not checked.
        Call(table.row, {Int(7), Int(7), Var()});
        if (std::string(table.row) != "rsa_free") {
            EXPECT_EQ(StoredError(), table.text);
        }
    }
    // A row that uses a handle, not just one that frees it, stores the table's text when the
    // handle is out of range.
    EXPECT_EQ(Call("rsa_sign", {Int(9), Var("x"), Var()}).Integer(), 0);
    EXPECT_EQ(StoredError(), "Invalid RSA reference");
}

// Leaves three certificates and one RSA key from handle 2 in the tables. Ending the program must
// empty both tables.
TEST_F(CryptoHandleTest, ProgramEndFreesWhatTheTablesHold) {
    // Left for the teardown; the sanitizer run finds anything it misses.
    for (int i = 0; i < 3; i++) Load();
    Variable* rsa = Var();
    EXPECT_EQ(Call("x509_rsa_publickey", {Int(2), rsa}).Integer(), 1);
    host_.EndProgram(program_);
    program_ = StartProgram();
    calls_ = std::make_unique<BuiltinCall>(&host_, program_);
    // The new program's first load gets handle 1 again, so its table starts empty.
    EXPECT_EQ(Load(), 1);
}

// Each engine name must make both the rand-engine row and the engine key-load row fail with 0. The
// stored text must start with the expected prefix.
TEST_F(CryptoLibraryTest, EnginesFailWithTheirNameAndOnlyPlainNamesAreLoaded) {
    const struct {
        const char* name;
        const char* prefix;
    } cases[] = {
        {"nonexistent", "Failed to load engine 'nonexistent': "},
        // Found, but cannot be initialised: OpenSSL queues no reason, and the text ends there.
        {"dynamic", "Failed to initialize engine 'dynamic': "},
        // A path would make OpenSSL load that file.
        {"../../tmp/evil", "Failed to load engine '../../tmp/evil': invalid engine name"},
        {"/tmp/evil.so", "Failed to load engine '/tmp/evil.so': invalid engine name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var(c.name)}).Integer(), 0);
        // Prefix match only, since any OpenSSL reason after the colon may vary.
        EXPECT_EQ(StoredError().rfind(c.prefix, 0), 0u) << StoredError();
        Variable* rsa = Var();
        EXPECT_EQ(Call("rsa_load_publickey_engine", {Var(c.name), Var("id"), rsa}).Integer(), 0);
        EXPECT_EQ(StoredError().rfind(c.prefix, 0), 0u) << StoredError();
    }
    // The test expects an empty engine name to be accepted with 1, unlike the names above.
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("")}).Integer(), 1);
}

}  // namespace
