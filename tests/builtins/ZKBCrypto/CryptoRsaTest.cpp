// The rsa_* rows: generating, saving and loading keys in memory and in data files, raw
// encryption both ways, SHA-1 signatures, and the public/private distinction of handles.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/builtins/ZKBCrypto/CryptoTest.h"
#include "tests/builtins/ZKBCrypto/TestPki.h"
#include "tests/builtins/support/FileSizeLimit.h"
#include "tests/builtins/support/HostFileModes.h"
#include "tests/builtins/support/ModePoller.h"
#include "tests/hostbinding/HostRules.h"

namespace {

class CryptoRsaTest : public CryptoTest {
   protected:
    void SetUp() override {
        CryptoTest::SetUp();
        Variable* public_pem = Var();
        Variable* private_pem = Var();
        ASSERT_EQ(Call("rsa_generate_keypair_mem",
                       {public_pem, private_pem, Int(1024), Int(65537), Var("pw")})
                      .Integer(),
                  1);
        public_pem_ = Text(public_pem);
        private_pem_ = Text(private_pem);
        public_ = LoadPublic(public_pem_);
        private_ = LoadPrivate(private_pem_, "pw");
        ASSERT_GT(public_, 0);
        ASSERT_GT(private_, 0);
    }
    int LoadPublic(const std::string& pem) {
        Variable* rsa = Var();
        return Call("rsa_load_publickey_mem", {Var(pem), rsa}).Integer() ? rsa->ValueInteger() : 0;
    }
    int LoadPrivate(const std::string& pem, const std::string& passphrase) {
        Variable* rsa = Var();
        return Call("rsa_load_privatekey_mem", {Var(pem), rsa, Var(passphrase)}).Integer()
                   ? rsa->ValueInteger()
                   : 0;
    }
    // Runs a row (rsa, input, output*) and gives 1 or 0 with the output.
    int Run(const char* row, int rsa, const std::string& input, std::string* out) {
        Variable* output = Var("unchanged");
        int r = Call(row, {Int(rsa), Var(input), output}).Integer();
        *out = Text(output);
        return r;
    }

    std::string public_pem_, private_pem_;
    int public_ = 0, private_ = 0;
};

TEST_F(CryptoRsaTest, GeneratedKeysArePkcs1PublicAndEncryptedPkcs8Private) {
    EXPECT_EQ(public_pem_.rfind("-----BEGIN RSA PUBLIC KEY-----", 0), 0u);
    EXPECT_EQ(private_pem_.rfind("-----BEGIN ENCRYPTED PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(LoadPrivate(private_pem_, "wrong"), 0);
    // A subject-public-key PEM is another structure.
    PkiKey key = PkiRsaKey();
    EXPECT_EQ(LoadPublic(PkiPublicKeyPem(key.get())), 0);
    EXPECT_GT(LoadPublic(PkiRsaPublicKeyPem(key.get())), 0);
    // An unencrypted private key needs no passphrase.
    EXPECT_GT(LoadPrivate(PkiPrivateKeyPem(key.get()), ""), 0);
    Variable* a = Var();
    Variable* b = Var();
    EXPECT_EQ(Call("rsa_generate_keypair_mem", {a, b, Int(256), Int(65537), Var("pw")}).Integer(),
              0);
    EXPECT_EQ(Call("rsa_generate_keypair_mem_cipher",
                   {a, b, Int(1024), Int(65537), Var("pw"), Var("nosuch")})
                  .Integer(),
              0);
    EXPECT_EQ(StoredError(), "Unsupported cipher");
}

// Sizes past OpenSSL's own bound on moduli are refused before any work: generating one takes
// minutes.
TEST_F(CryptoRsaTest, KeySizesAbove16384BitsAreRefused) {
    for (const char* row :
         {"rsa_generate_keypair", "rsa_generate_keypair_mem", "rsa_generate_keypair_mem_cipher"}) {
        for (int bits : {16385, 1 << 30}) {
            Variable* public_key = Var("public.pem");
            Variable* private_key = Var("private.pem");
            EXPECT_EQ(Call(row, {public_key, private_key, Int(bits), Int(65537), Var("pw"),
                                 Var("aes-128-cbc")})
                          .Integer(),
                      0)
                << row;
            EXPECT_EQ(StoredError(), "RSA key size above 16384 bits") << row;
            EXPECT_EQ(Text(public_key), "public.pem");
            EXPECT_EQ(Text(private_key), "private.pem");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(data_ / "public.pem"));
}

TEST_F(CryptoRsaTest, EncryptionBothWaysAndPadding) {
    const struct {
        const char* encrypt;
        int encrypt_key;
        const char* decrypt;
        int decrypt_key;
    } cases[] = {
        {"rsa_public_encrypt", 1, "rsa_private_decrypt", 2},
        {"rsa_public_encrypt_oaep", 1, "rsa_private_decrypt_oaep", 2},
        {"rsa_private_encrypt", 2, "rsa_public_decrypt", 1},
    };
    for (const auto& c : cases) {
        int encrypt_key = c.encrypt_key == 1 ? public_ : private_;
        int decrypt_key = c.decrypt_key == 1 ? public_ : private_;
        std::string encrypted, decrypted;
        ASSERT_EQ(Run(c.encrypt, encrypt_key, "secret message", &encrypted), 1) << c.encrypt;
        EXPECT_EQ(encrypted.size(), 128u);
        ASSERT_EQ(Run(c.decrypt, decrypt_key, encrypted, &decrypted), 1) << c.decrypt;
        EXPECT_EQ(decrypted, "secret message");
    }
    std::string out;
    EXPECT_EQ(Run("rsa_public_encrypt", public_, std::string(118, 'x'), &out), 0);
    EXPECT_EQ(Run("rsa_public_encrypt", public_, std::string(117, 'x'), &out), 1);
    std::string oaep;
    ASSERT_EQ(Run("rsa_public_encrypt_oaep", public_, "m", &oaep), 1);
    EXPECT_EQ(Run("rsa_private_decrypt", private_, oaep, &out), 0);
    EXPECT_EQ(out, "unchanged");
}

TEST_F(CryptoRsaTest, HandlesOfTheWrongKindAreRefusedWithoutText) {
    const struct {
        const char* row;
        bool wants_private;
    } rows[] = {{"rsa_public_encrypt", false},
                {"rsa_public_decrypt", false},
                {"rsa_private_encrypt", true},
                {"rsa_private_decrypt", true},
                {"rsa_sign", true},
                {"rsa_verify", false}};
    for (const auto& row : rows) {
        std::string out;
        EXPECT_EQ(Run(row.row, row.wants_private ? public_ : private_, "x", &out), 0) << row.row;
        EXPECT_EQ(out, row.row == std::string("rsa_verify") ? "unchanged" : "unchanged");
        EXPECT_FALSE(HasStoredError());
    }
    Variable* pem = Var();
    EXPECT_EQ(Call("rsa_save_privatekey_mem", {pem, Int(public_), Var("pw")}).Integer(), 0);
    EXPECT_EQ(Call("rsa_save_privatekey", {Var("key.pem"), Int(public_), Var("pw")}).Integer(), 0);
    EXPECT_FALSE(TempDir::Exists(data_ / "key.pem"));
}

TEST_F(CryptoRsaTest, Sha1Signatures) {
    std::string signature;
    ASSERT_EQ(Run("rsa_sign", private_, "signed text", &signature), 1);
    EXPECT_EQ(signature.size(), 128u);
    const struct {
        std::string buffer, signature;
        int verified;
    } cases[] = {{"signed text", signature, 1},
                 {"signed texT", signature, 0},
                 {"signed text", signature.substr(1), 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Call("rsa_verify", {Int(public_), Var(c.buffer), Var(c.signature)}).Integer(),
                  c.verified);
    }
}

TEST_F(CryptoRsaTest, SavedKeysOutliveTheirHandles) {
    Variable* pem = Var();
    ASSERT_EQ(Call("rsa_save_privatekey_mem_cipher",
                   {pem, Int(private_), Var("new pass"), Var("aes-256-cbc")})
                  .Integer(),
              1);
    EXPECT_EQ(Call("rsa_free", {Int(private_)}).Integer(), 1);
    EXPECT_EQ(Call("rsa_free", {Int(private_)}).Integer(), 0);
    int again = LoadPrivate(Text(pem), "new pass");
    ASSERT_GT(again, 0);
    std::string encrypted, decrypted;
    ASSERT_EQ(Run("rsa_public_encrypt", public_, "m", &encrypted), 1);
    ASSERT_EQ(Run("rsa_private_decrypt", again, encrypted, &decrypted), 1);
    EXPECT_EQ(decrypted, "m");
}

TEST_F(CryptoRsaTest, KeyFilesInTheDataDirectory) {
    ASSERT_EQ(Call("rsa_generate_keypair",
                   {Var("pub.pem"), Var("priv.pem"), Int(1024), Int(3), Var("pw")})
                  .Integer(),
              1);
    Variable* rsa_public = Var();
    Variable* rsa_private = Var();
    ASSERT_EQ(Call("rsa_load_publickey", {Var("pub.pem"), rsa_public}).Integer(), 1);
    ASSERT_EQ(Call("rsa_load_privatekey", {Var("priv.pem"), rsa_private, Var("pw")}).Integer(), 1);
    std::string signature;
    ASSERT_EQ(Run("rsa_sign", rsa_private->ValueInteger(), "x", &signature), 1);
    EXPECT_EQ(Call("rsa_verify", {rsa_public, Var("x"), Var(signature)}).Integer(), 1);
    // Saving over a longer file leaves nothing of the old one behind.
    data_.Write("saved.pem", std::string(10000, '#'));
    ASSERT_EQ(Call("rsa_save_privatekey", {Var("saved.pem"), rsa_private, Var("pw")}).Integer(), 1);
    std::string saved = TempDir::Read(data_ / "saved.pem");
    EXPECT_EQ(saved.find('#'), std::string::npos);
    EXPECT_GT(LoadPrivate(saved, "pw"), 0);
    const struct {
        const char* row;
        std::string file;
    } failures[] = {{"rsa_load_publickey", "missing.pem"}, {"rsa_load_privatekey", "empty.pem"}};
    data_.Write("empty.pem", "");
    for (const auto& f : failures) {
        Variable* rsa = Var();
        EXPECT_EQ(Call(f.row, {Var(f.file), rsa, Var("pw")}).Integer(), 0) << f.row;
    }
}

// Key files saved under our host and under a plain one.
class CryptoRsaSaveTest : public CryptoRsaTest, public testing::WithParamInterface<HostFileModes> {
   protected:
    HostFileModesScope modes_{GetParam()};
};
INSTANTIATE_FOR_EVERY_HOST(CryptoRsaSaveTest);

// A key write that fails for want of room (a file-size limit stands for a full disk) leaves an
// existing key file with its old bytes and a new name free, and nothing else behind.
TEST_P(CryptoRsaSaveTest, AKeyWriteWithoutRoomLeavesTheOldFileOrNone) {
    const std::string old_public = "old public key";
    const std::string old_private = "old private key";
    const rlim_t limit = public_pem_.size() / 2;
    ASSERT_GT(limit, old_private.size());
    const struct {
        const char* what;
        const char* row;
        bool existing;  // the files hold old keys before
    } cases[] = {
        {"key pair over old files", "rsa_generate_keypair", true},
        {"key pair under new names", "rsa_generate_keypair", false},
        {"private key over an old file", "rsa_save_privatekey", true},
        {"private key under a new name", "rsa_save_privatekey", false},
    };
    for (const auto& c : cases) {
        if (c.existing) {
            data_.Write("pub.pem", old_public);
            data_.Write("priv.pem", old_private);
        }
        bool pair = std::string(c.row) == "rsa_generate_keypair";
        int answer = CallWithFileSizeLimit(limit, [&] {
            return pair ? Call(c.row,
                               {Var("pub.pem"), Var("priv.pem"), Int(1024), Int(65537), Var("pw")})
                              .Integer()
                        : Call(c.row, {Var("priv.pem"), Int(private_), Var("pw")}).Integer();
        });
        EXPECT_EQ(answer, 0) << c.what;
        if (c.existing) {
            EXPECT_EQ(TempDir::Read(data_ / "pub.pem"), old_public) << c.what;
            EXPECT_EQ(TempDir::Read(data_ / "priv.pem"), old_private) << c.what;
        }
        size_t entries = std::distance(std::filesystem::directory_iterator(data_.Path()),
                                       std::filesystem::directory_iterator());
        EXPECT_EQ(entries, c.existing ? 2u : 0u) << c.what << ": something was left";
        for (const auto& entry : std::filesystem::directory_iterator(data_.Path())) {
            std::filesystem::remove(entry.path());
        }
    }
}

// No other user can read a byte of a private key while it is saved: a thread watches the modes
// of every file in the data directory (work files included) while keys are saved through a
// link, over an existing key and under a new name. A new key file is its owner's alone; the
// public half of a pair keeps the usual mode of a new file.
TEST_P(CryptoRsaSaveTest, NoOtherUserCanReadAPrivateKeyWhileItIsSaved) {
    mode_t mask = umask(0);
    umask(mask);
    const int usual = 0666 & ~static_cast<int>(mask);
    auto mode = [](const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    const struct {
        const char* what;
        const char* row;
        std::string name;    // saved through this name
        std::string target;  // the file that takes the key
        bool existing;       // the target holds a 0600 key before
        int saves;
    } cases[] = {
        {"key through a link", "rsa_save_privatekey", "priv-link.pem", "priv-key.pem", true, 20},
        {"key over an existing key", "rsa_save_privatekey", "priv.pem", "priv.pem", true, 20},
        {"key under a new name", "rsa_save_privatekey", "priv.pem", "priv.pem", false, 1},
        {"pair through a link", "rsa_generate_keypair", "priv-link.pem", "priv-key.pem", true, 2},
        {"pair over an existing key", "rsa_generate_keypair", "priv.pem", "priv.pem", true, 2},
        {"pair under new names", "rsa_generate_keypair", "priv.pem", "priv.pem", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool pair = std::string(c.row) == "rsa_generate_keypair";
        if (c.existing) {
            data_.Write(c.target, private_pem_);
            chmod((data_ / c.target).c_str(), 0600);
        }
        if (c.name != c.target) symlink(c.target.c_str(), (data_ / c.name).c_str());
        ModePoller poller(data_.Path(), "priv");
        // A plain host that tells no permission bits refuses the private key's save.
        const bool refused = ModedSavesRefused(GetParam());
        for (int i = 0; i < c.saves; i++) {
            int saved =
                pair ? Call(c.row, {Var("pub.pem"), Var(c.name), Int(1024), Int(65537), Var("pw")})
                           .Integer()
                     : Call(c.row, {Var(c.name), Int(private_), Var("pw")}).Integer();
            ASSERT_EQ(saved, refused ? 0 : 1);
        }
        EXPECT_EQ(poller.Stop(), std::set<std::string>()) << "readable by others while saved";
        if (refused && !c.existing) {
            EXPECT_FALSE(std::filesystem::exists(data_ / c.target));
        } else {
            EXPECT_EQ(mode(data_ / c.target), 0600);
            EXPECT_GT(LoadPrivate(TempDir::Read(data_ / c.target), "pw"), 0);
        }
        if (c.name != c.target) {
            EXPECT_TRUE(std::filesystem::is_symlink(data_ / c.name));
        }
        if (pair) {
            EXPECT_EQ(mode(data_ / "pub.pem"), usual);
        }
        size_t entries = std::distance(std::filesystem::directory_iterator(data_.Path()),
                                       std::filesystem::directory_iterator());
        EXPECT_EQ(entries, (refused && !c.existing ? 0u : 1u) + (c.name != c.target) + pair)
            << "something was left";
        for (const auto& entry : std::filesystem::directory_iterator(data_.Path())) {
            std::filesystem::remove(entry.path());
        }
    }
}

// The rows without a cipher name read only their own parameters: under the test host a read past
// a row's count is reported.
TEST_F(CryptoRsaTest, RowsWithoutACipherNameReadOnlyTheirOwnParameters) {
    HostRules::Capture capture;
    EXPECT_EQ(Call("rsa_generate_keypair",
                   {Var("pub.pem"), Var("priv.pem"), Int(1024), Int(65537), Var("pw")})
                  .Integer(),
              1);
    EXPECT_EQ(Call("rsa_generate_keypair_mem", {Var(), Var(), Int(1024), Int(65537), Var("pw")})
                  .Integer(),
              1);
    EXPECT_EQ(Call("rsa_save_privatekey", {Var("saved.pem"), Int(private_), Var("pw")}).Integer(),
              1);
    Variable* saved = Var();
    EXPECT_EQ(Call("rsa_save_privatekey_mem", {saved, Int(private_), Var("pw")}).Integer(), 1);
    EXPECT_GT(LoadPrivate(Text(saved), "pw"), 0);
    EXPECT_EQ(capture.Reports(), std::vector<std::string>());
}

// A public-key PEM encrypted under "pw" by the `openssl` command line, in the traditional form
// ("Proc-Type: 4,ENCRYPTED"): the key is EVP_BytesToKey(MD5, salt = the first 8 IV bytes, 1).
std::string EncryptedPublicKeyPem(const TempDir& work) {
    const std::string iv = "00112233445566778899aabbccddeeff";
    std::string out, key;
    EXPECT_EQ(RunShell("cd " + ShellQuote(work.Path()) +
                           " && openssl genrsa -out key.pem 1024 2>>tool-errors.txt"
                           " && openssl rsa -in key.pem -RSAPublicKey_out -outform DER"
                           " -out public.der 2>>tool-errors.txt"
                           " && openssl enc -aes-128-cbc -md md5 -pass pass:pw -S " +
                           iv.substr(0, 16) + " -P 2>>tool-errors.txt",
                       &out),
              0);
    size_t at = out.find("key=");
    if (at != std::string::npos) key = out.substr(at + 4, 32);
    EXPECT_EQ(RunShell("cd " + ShellQuote(work.Path()) + " && openssl enc -aes-128-cbc -a -K " +
                           key + " -iv " + iv + " -in public.der 2>>tool-errors.txt",
                       &out),
              0);
    return "-----BEGIN RSA PUBLIC KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC," + iv +
           "\n\n" + out + "-----END RSA PUBLIC KEY-----\n";
}

// OpenSSL asks for the passphrase of an encrypted PEM read without a callback: on the terminal,
// or without one on standard input. The test runs itself again with no terminal (setsid) and a
// passphrase waiting on standard input; the child reads the PEM and reports what is left.
TEST_F(CryptoRsaTest, AnEncryptedPemNeverAsksForAPassphrase) {
    if (const char* child = std::getenv("ZIRK_ENCRYPTED_PEM")) {
        int r = LoadPublic(TempDir::Read(child));
        std::string rest;
        char buffer[256];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
            rest.append(buffer, n);
        std::printf("\nchild result=%d\nchild stdin=%s\n", r, Hex(rest).c_str());
        std::fflush(stdout);
        return;
    }
    TempDir work;
    std::string pem = EncryptedPublicKeyPem(work);
    // The PEM is sound: with the passphrase given, OpenSSL reads the key.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    RSA* rsa = PEM_read_bio_RSAPublicKey(bio, nullptr, nullptr, const_cast<char*>("pw"));
    EXPECT_NE(rsa, nullptr);
    RSA_free(rsa);
    BIO_free(bio);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string output;
    RunShell("printf 'pw\\n' | ZIRK_ENCRYPTED_PEM=" + ShellQuote(work.Write("encrypted.pem", pem)) +
                 " setsid -w " + ShellQuote(self) + " --gtest_filter=" + test->test_suite_name() +
                 "." + test->name(),
             &output);
    EXPECT_NE(output.find("\nchild result=0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("\nchild stdin=" + Hex("pw\n") + "\n"), std::string::npos) << output;
}

}  // namespace
