// Engines that load: a random source chosen for the whole process and restored, and keys loaded
// through an engine. The test engine gives random bytes of 0x5a.
#include <openssl/rand.h>

#include <cstdlib>
#include <string>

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
