// Engines that load: a random source each program chooses for itself, on one thread and on
// several, and keys loaded through an engine. The test engine gives random bytes of 0x5a.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>

#include <cstdlib>
#include <functional>
#include <latch>
#include <string>
#include <thread>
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
    // Runs `body` on a thread of its own and waits for it.
    static void OnThread(const std::function<void()>& body) { std::thread(body).join(); }
};

const std::string kEngineBytes(8, '\x5a');

// The RAND method calls of a recording host: the system's libcrypto answers every other name.
const RAND_METHOD recorded_default_method = {};
std::vector<const RAND_METHOD*> methods_set;
const RAND_METHOD* RecordingGetMethod() { return &recorded_default_method; }
int RecordingSetMethod(const RAND_METHOD* method) {
    methods_set.push_back(method);
    return 1;
}

TEST_F(CryptoEngineTest, TheRandomSourceIsTheProgramsOwnChoice) {
    const RAND_METHOD* process_method = RAND_get_rand_method();
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("zirktest")}).Integer(), 1);
    EXPECT_EQ(Call("crypto_rand_bytes", {Int(8)}).Text(), kEngineBytes);
    // OpenSSL's own setting is untouched.
    EXPECT_EQ(RAND_get_rand_method(), process_method);
    EXPECT_NE(ProcessRandom(), kEngineBytes);
    // Loaded once per program, whatever the case of its name.
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("ZIRKTEST")}).Integer(), 1);
    EXPECT_EQ(Call("crypto_rand_bytes", {Int(8)}).Text(), kEngineBytes);
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("")}).Integer(), 1);
    EXPECT_NE(Call("crypto_rand_bytes", {Int(8)}).Text(), kEngineBytes);
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("nosuchengine")}).Integer(), 0);
    EXPECT_EQ(StoredError().rfind("Failed to load engine 'nosuchengine': ", 0), 0u);
    EXPECT_EQ(RAND_get_rand_method(), process_method);
}

TEST_F(CryptoEngineTest, NoProgramSetsTheProcessWideMethod) {
    HMODULE library = LoadLibraryA(OPENSSL_CRYPTO_LIBRARY_PATH);
    ASSERT_NE(library, nullptr);
    methods_set.clear();
    TestProgram* recorded = StartProgram(false);
    recorded->SetSSLLookup([library](const char* name) -> void* {
        std::string n = name;
        if (n == "RAND_get_rand_method") return reinterpret_cast<void*>(RecordingGetMethod);
        if (n == "RAND_set_rand_method") return reinterpret_cast<void*>(RecordingSetMethod);
        return reinterpret_cast<void*>(GetProcAddress(library, name));
    });
    {
        BuiltinCall calls(&host_, recorded);
        EXPECT_EQ(calls("crypto_rand_set_rand_engine", {calls.Var("zirktest")}).Integer(), 1);
        EXPECT_EQ(calls("crypto_rand_bytes", {calls.Int(8)}).Text(), kEngineBytes);
        EXPECT_EQ(calls("crypto_rand_set_rand_engine", {calls.Var("")}).Integer(), 1);
        EXPECT_EQ(calls("crypto_rand_set_rand_engine", {calls.Var("zirktest")}).Integer(), 1);
    }
    host_.EndProgram(recorded);  // with the engine's source chosen
    EXPECT_TRUE(methods_set.empty());
    FreeLibrary(library);
}

TEST_F(CryptoEngineTest, AnotherProgramOnAnotherThreadNeverGetsTheEngine) {
    // Program A chooses the engine and keeps it while program B, on another thread, asks for
    // random bytes and generates a key: from the engine's bytes no prime is ever found.
    TestProgram* b = StartProgram();
    std::latch chosen(1);
    std::latch b_done(1);
    std::thread a_thread([&] {
        EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("zirktest")}).Integer(), 1);
        EXPECT_EQ(Call("crypto_rand_bytes", {Int(8)}).Text(), kEngineBytes);
        chosen.count_down();
        b_done.wait();
        EXPECT_EQ(Call("crypto_rand_bytes", {Int(8)}).Text(), kEngineBytes);
    });
    std::thread b_thread([&] {
        BuiltinCall calls(&host_, b);
        chosen.wait();
        // A key is asked for only when B's bytes are not the engine's: otherwise the search
        // for a prime would never end, and the test would hang instead of failing.
        bool own_source = calls("crypto_rand_bytes", {calls.Int(8)}).Text() != kEngineBytes;
        EXPECT_TRUE(own_source) << "program B got program A's engine";
        if (own_source) {
            Variable* public_key = calls.Var();
            Variable* private_key = calls.Var();
            EXPECT_EQ(calls("rsa_generate_keypair_mem", {public_key, private_key, calls.Int(1024),
                                                         calls.Int(65537), calls.Var("pw")})
                          .Integer(),
                      1);
            EXPECT_EQ(Text(public_key).rfind("-----BEGIN RSA PUBLIC KEY-----", 0), 0u);
            EXPECT_EQ(Text(private_key).rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
        }
        b_done.count_down();
    });
    a_thread.join();
    b_thread.join();
    host_.EndProgram(b);
}

TEST_F(CryptoEngineTest, OneProgramsEndLeavesAnothersChoice) {
    // Programs A and C choose the same engine; A ends on another thread, C keeps its choice.
    TestProgram* c = StartProgram();
    BuiltinCall c_calls(&host_, c);
    EXPECT_EQ(Call("crypto_rand_set_rand_engine", {Var("zirktest")}).Integer(), 1);
    EXPECT_EQ(c_calls("crypto_rand_set_rand_engine", {c_calls.Var("zirktest")}).Integer(), 1);
    TestProgram* a = program_;
    calls_.reset();
    program_ = nullptr;
    OnThread([&] { host_.EndProgram(a); });
    EXPECT_EQ(c_calls("crypto_rand_bytes", {c_calls.Int(8)}).Text(), kEngineBytes);
    OnThread(
        [&] { EXPECT_EQ(c_calls("crypto_rand_bytes", {c_calls.Int(8)}).Text(), kEngineBytes); });
    // The key rows keep to OpenSSL's default source whatever the program chose (from the
    // engine's bytes the key would never come).
    ASSERT_NE(ProcessRandom(), kEngineBytes);
    Variable* public_key = c_calls.Var();
    EXPECT_EQ(c_calls("rsa_generate_keypair_mem", {public_key, c_calls.Var(), c_calls.Int(1024),
                                                   c_calls.Int(65537), c_calls.Var("pw")})
                  .Integer(),
              1);
    EXPECT_EQ(c_calls("crypto_rand_set_rand_engine", {c_calls.Var("")}).Integer(), 1);
    EXPECT_NE(c_calls("crypto_rand_bytes", {c_calls.Int(8)}).Text(), kEngineBytes);
}

// Programs on several threads choosing the same engine for the first time at once: OpenSSL
// refuses to load an engine's module while another thread loads it, so the library serialises
// the lookup and every valid choice succeeds.
TEST_F(CryptoEngineTest, ProgramsChoosingOneEngineAtOnceAllSucceed) {
    constexpr int kPrograms = 8;
    std::vector<TestProgram*> programs;
    for (int i = 0; i < kPrograms; i++) programs.push_back(StartProgram());
    std::latch start(kPrograms);
    std::vector<int> chosen(kPrograms, -1);
    std::vector<std::string> errors(kPrograms);
    std::vector<std::thread> threads;
    for (int i = 0; i < kPrograms; i++) {
        threads.emplace_back([&, i] {
            BuiltinCall calls(&host_, programs[i]);
            start.arrive_and_wait();
            chosen[i] = calls("crypto_rand_set_rand_engine", {calls.Var("zirktest")}).Integer();
            if (chosen[i] == 1) return;
            auto* text = static_cast<const char*>(zkProgram_Lookup_Persistent(
                reinterpret_cast<zkProgram>(programs[i]), "Zirk-Crypto-Error", 17));
            errors[i] = text ? text : "";
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kPrograms; i++) {
        EXPECT_EQ(chosen[i], 1) << "program " << i << ": " << errors[i];
        BuiltinCall calls(&host_, programs[i]);
        EXPECT_EQ(calls("crypto_rand_bytes", {calls.Int(8)}).Text(), kEngineBytes) << i;
        host_.EndProgram(programs[i]);
    }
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
