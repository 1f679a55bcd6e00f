// Engines that load: a random source chosen for the whole process and restored, and keys loaded
// through an engine. The test engine gives random bytes of 0x5a.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/WinLibrary.h"
#include "tests/builtins/ZKBCrypto/CryptoTest.h"
#include "tests/builtins/ZKBCrypto/TestPki.h"

namespace {

class CryptoEngineTest : public CryptoTest {
   protected:
    void SetUp() override {
        setenv("OPENSSL_ENGINES", TEST_ENGINE_DIRECTORY, 1);
        CryptoTest::SetUp();
    }
    static std::string ProcessRandom() {
        unsigned char bytes[8];
        RAND_bytes(bytes, sizeof bytes);
        return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
    }
};

const std::string kEngineBytes(8, '\x5a');

// A second OpenSSL library in the process, as the recording host offers it: the system's
// libcrypto for every name but the two RAND method calls, which are this library's own and
// record the methods they are given.
const RAND_METHOD other_library_method = {};
std::vector<const RAND_METHOD*> methods_set_in_other_library;
const RAND_METHOD* OtherLibraryGetMethod() { return &other_library_method; }
int OtherLibrarySetMethod(const RAND_METHOD* method) {
    methods_set_in_other_library.push_back(method);
    return 1;
}

TEST_F(CryptoEngineTest, TheRandomSourceIsChosenAndRestored) {
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("zirktest")}).Integer(), 1);
    EXPECT_EQ(Call("crypto_rand_bytes", {Int(8)}).Text(), kEngineBytes);
    EXPECT_EQ(ProcessRandom(), kEngineBytes);  // the choice is process-wide
    // Loaded once per program, whatever the case of its name.
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("ZIRKTEST")}).Integer(), 1);
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("")}).Integer(), 1);
    EXPECT_NE(Call("crypto_rand_bytes", {Int(8)}).Text(), kEngineBytes);
}

TEST_F(CryptoEngineTest, ProgramEndPutsTheDefaultBackBeforeTheEngineGoes) {
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("zirktest")}).Integer(), 1);
    calls_.reset();
    host_.EndProgram(program_);
    program_ = nullptr;
    // The engine is gone; random bytes still come, from the default source.
    EXPECT_NE(ProcessRandom(), kEngineBytes);
}

TEST_F(CryptoEngineTest, ALaterProgramNeverPutsBackTheMethodOfAnEngineThatWent) {
    // The second program binds while the first one's engine supplies the random bytes.
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("zirktest")}).Integer(), 1);
    TestProgram* second = StartProgram();
    {
        BuiltinCall calls(&host_, second);
        EXPECT_EQ(calls("crypto_rand_bytes", {calls.Int(8)}).Text(), kEngineBytes);
        calls_.reset();
        host_.EndProgram(program_);  // the engine is freed
        program_ = nullptr;
        EXPECT_EQ(calls("crypto_rand_set_rand_engine", {calls.Var("")}).Integer(), 1);
        EXPECT_NE(calls("crypto_rand_bytes", {calls.Int(8)}).Text(), kEngineBytes);
    }
    host_.EndProgram(second);
    EXPECT_NE(ProcessRandom(), kEngineBytes);
}

TEST_F(CryptoEngineTest, WithTwoOpenSSLLibrariesTheDefaultIsNeverAnEnginesMethod) {
    HMODULE library = LoadLibraryA(OPENSSL_CRYPTO_LIBRARY_PATH);
    ASSERT_NE(library, nullptr);
    methods_set_in_other_library.clear();
    // The first program chooses the engine's random source.
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("zirktest")}).Integer(), 1);
    // A program bound to the other library chooses its default.
    TestProgram* other = StartProgram(false);
    other->SetSSLLookup([library](const char* name) -> void* {
        std::string n = name;
        if (n == "RAND_get_rand_method") return reinterpret_cast<void*>(OtherLibraryGetMethod);
        if (n == "RAND_set_rand_method") return reinterpret_cast<void*>(OtherLibrarySetMethod);
        return reinterpret_cast<void*>(GetProcAddress(library, name));
    });
    {
        BuiltinCall calls(&host_, other);
        EXPECT_EQ(calls("crypto_rand_set_rand_engine", {calls.Var("")}).Integer(), 1);
    }
    host_.EndProgram(other);
    EXPECT_EQ(methods_set_in_other_library, std::vector<const RAND_METHOD*>{nullptr});
    // A third program binds the system's library while the engine's source is in force, and
    // chooses the default after the engine went with the first program.
    TestProgram* third = StartProgram();
    {
        BuiltinCall calls(&host_, third);
        EXPECT_EQ(calls("crypto_rand_bytes", {calls.Int(8)}).Text(), kEngineBytes);
        calls_.reset();
        host_.EndProgram(program_);
        program_ = nullptr;
        EXPECT_EQ(calls("crypto_rand_set_rand_engine", {calls.Var("")}).Integer(), 1);
        // Checked before any random bytes are asked for: the engine's method is gone.
        ASSERT_EQ(RAND_get_rand_method(), RAND_OpenSSL());
        EXPECT_NE(calls("crypto_rand_bytes", {calls.Int(8)}).Text(), kEngineBytes);
    }
    host_.EndProgram(third);
    RAND_set_rand_method(nullptr);  // whatever the library left, for the tests that follow
    FreeLibrary(library);
}

TEST_F(CryptoEngineTest, KeysLoadThroughTheEngine) {
    PkiKey key = PkiRsaKey();
    std::string private_path = data_.Write("private.pem", PkiPrivateKeyPem(key.get()));
    std::string public_path = data_.Write("public.pem", PkiPublicKeyPem(key.get()));
    Variable* private_key = Var();
    Variable* public_key = Var();
    ASSERT_EQ(Call("rsa_load_privatekey_engine", {Var("zirktest"), Var(private_path), private_key})
                  .Integer(),
              1);
    ASSERT_EQ(Call("rsa_load_publickey_engine", {Var("zirktest"), Var(public_path), public_key})
                  .Integer(),
              1);
    Variable* signature = Var();
    ASSERT_EQ(Call("rsa_sign", {private_key, Var("x"), signature}).Integer(), 1);
    EXPECT_EQ(Call("rsa_verify", {public_key, Var("x"), signature}).Integer(), 1);
    EXPECT_EQ(
        Call("rsa_load_publickey_engine", {Var("zirktest"), Var("/missing"), Var()}).Integer(), 0);
}

}  // namespace
