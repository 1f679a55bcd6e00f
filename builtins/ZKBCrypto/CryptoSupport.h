// What the crypto builtins share besides the state: reading parameters, handing byte results to
// script variables, the format and location keywords, hexadecimal text, control strings, the
// passphrase callbacks, memory BIOs and whole-file reads and writes through the host.
#pragma once

#include <utility>

#include "builtins/WholeFileSave.h"
#include "builtins/ZKBCrypto/CryptoState.h"

// Input format keywords: "der" (also any unknown text), "pem", "pkcs12".
constexpr int kInputDer = 1;
constexpr int kInputPem = 2;
constexpr int kInputPkcs12 = 3;
// Output format keywords: raw bytes (any unknown text, "binary" among them), "hex", "pem", "der".
constexpr int kOutputRaw = 1;
constexpr int kOutputHex = 2;
constexpr int kOutputPem = 3;
constexpr int kOutputDer = 4;

int InputFormat(const char* text, int length);
int OutputFormat(const char* text, int length);
int OutputFormat(zkVariable variable);

// Writes 2 * count lowercase hexadecimal digits, no terminator.
void HexText(const unsigned char* bytes, int count, char* out);

// 1 (the script directory) when the value is "script" in any case, else 2 (the data directory).
int LocationKeyword(zkVariable variable);

// A variable's own bytes and length, never a null pointer (OpenSSL takes some values as
// NUL-terminated texts, and the host keeps a NUL after every value).
struct Bytes {
    char* data;
    int length;

    const unsigned char* Unsigned() const { return reinterpret_cast<const unsigned char*>(data); }
};
Bytes ValueOf(zkVariable variable);

// Parameter i of a builtin call.
inline zkVariable Parameter(zkVariableHash parameters, int index) {
    return zkVariableHash_Index(parameters, index);
}

// A block of program memory that is freed unless handed to a script variable.
class ProgramBlock {
   public:
    ProgramBlock(zkProgram program, size_t size);
    ~ProgramBlock();
    ProgramBlock(const ProgramBlock&) = delete;
    ProgramBlock& operator=(const ProgramBlock&) = delete;

    bool Valid() const { return data_ != nullptr; }
    unsigned char* Data() { return data_; }
    char* Text() { return reinterpret_cast<char*>(data_); }
    size_t Size() const { return size_; }
    // The variable takes the block over with `length` bytes in use.
    void HandTo(zkVariable variable, int length);

   private:
    zkProgram program_;
    unsigned char* data_;
    size_t size_;
};

// An OpenSSL object freed on every path unless released.
template <typename T, typename R>
class SslOwned {
   public:
    SslOwned(T* object, R (*free)(T*)) : object_(object), free_(free) {}
    ~SslOwned() {
        if (object_ != nullptr) free_(object_);
    }
    SslOwned(const SslOwned&) = delete;
    SslOwned& operator=(const SslOwned&) = delete;

    T* Get() const { return object_; }
    T* Release() { return std::exchange(object_, nullptr); }
    explicit operator bool() const { return object_ != nullptr; }

   private:
    T* object_;
    R (*free_)(T*);
};

// The bytes a memory BIO holds (the get-buffer request). False when there is no buffer.
bool MemoryBioBytes(const CryptoState* state, BIO* bio, const char** data, int* length);

// A digest result in the output format: hex digits handed over in a new block, anything else
// copied as raw bytes.
void SetDigestResult(zkProgram program, zkVariable variable, const unsigned char* digest, int size,
                     int format);

// The longest passphrase a private key can be read back with: OpenSSL offers the passphrase
// callback a buffer of 1024 bytes (PEM_BUFSIZE). Saving refuses a longer one.
constexpr int kPassphraseMaximum = 1024;

// Stores "Passphrase longer than 1024 bytes" and gives false when the passphrase is longer than
// a key can be read back with.
bool PassphraseFits(zkProgram program, const Bytes& passphrase);

// The passphrase a private-key read hands its callback, and what the callback found.
struct PassphraseSource {
    Bytes passphrase;
    bool too_long;  // the passphrase did not fit the buffer OpenSSL offered
};

// Passphrase callback for private-key reads, with a PassphraseSource: its bytes, or -1 (no
// passphrase, the read fails) when they do not fit, since a shortened passphrase could open a
// key saved under another one.
int PassphraseCallback(char* buffer, int size, int rwflag, void* source);
// After a failed read: the too-long text when the callback refused the passphrase.
void ReportRefusedPassphrase(zkProgram program, const PassphraseSource& source);
// For reads of public objects: no passphrase, so an encrypted PEM fails instead of making
// OpenSSL ask the terminal.
int NoPassphraseCallback(char* buffer, int size, int rwflag, void* unused);

// Splits the text at ',' and hands each "name=value" piece to EVP_PKEY_CTX_ctrl_str; 1 when
// every piece is accepted (also for an empty text), else 0.
int ApplyControlString(zkProgram program, const CryptoState* state, EVP_PKEY_CTX* context,
                       const char* text, int length);

// Reads a whole file of the data directory into program memory. False on any failure (cannot
// open, empty, short read).
bool ReadDataFile(zkProgram program, zkVariable file_name, unsigned char** data, int* length);

// Writes the bytes as the whole new content of a file of the data directory, replacing it only
// once every byte was written (SaveWholeFile); a private key's new file is its owner's alone.
// False on any failure.
bool WriteDataFile(zkProgram program, zkVariable file_name, const char* data, int length,
                   SavedFile kind);
