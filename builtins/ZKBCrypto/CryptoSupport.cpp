/*
 * Helpers the crypto builtins share for reading script values and handing results back. Keywords
 * are matched case-insensitively on exactly their length, so values need no terminator, and
 * ValueOf never gives a null pointer. ProgramBlock frees its memory unless HandTo gives it to a
 * variable; SetDigestResult uses it for hex output. The passphrase callbacks feed OpenSSL's key
 * reads, and the data-file functions read or replace whole files through the host.
 */
#include "builtins/ZKBCrypto/CryptoSupport.h"

#include <cstring>

#include "builtins/WholeFileSave.h"
#include "core/String.h"

namespace {

constexpr int kOpenRead = 1;
constexpr long kGetBufferRequest = 115;  // BIO_C_GET_BUF_MEM_PTR

bool Keyword(const char* text, int length, const char* word) {
    int word_length = static_cast<int>(std::strlen(word));
    // The length test comes first, so CompareNoCase never reads past the value: "PEM" with length
    // 3 matches "pem", "pemx" does not.
    return length == word_length && CompareNoCase(text, word, length) == 0;
}

char* NulTerminatedEmpty() {
    // Shared by every empty value, so callers get a NUL-terminated text without an allocation.
    static char empty[1] = {'\0'};
    return empty;
}

}  // namespace

int InputFormat(const char* text, int length) {
    if (Keyword(text, length, "der")) return kInputDer;
    if (Keyword(text, length, "pem")) return kInputPem;
    if (Keyword(text, length, "pkcs12")) return kInputPkcs12;
    return kInputDer;
}

int OutputFormat(const char* text, int length) {
    if (Keyword(text, length, "hex")) return kOutputHex;
    if (Keyword(text, length, "pem")) return kOutputPem;
    if (Keyword(text, length, "der")) return kOutputDer;
    return kOutputRaw;
}

int OutputFormat(zkVariable variable) {
    Bytes format = ValueOf(variable);
    return OutputFormat(format.data, format.length);
}

void HexText(const unsigned char* bytes, int count, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < count; i++) {
        // High nibble first: the byte 0xA7 becomes "a7".
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
}

int LocationKeyword(zkVariable variable) {
    Bytes value = ValueOf(variable);
    return Keyword(value.data, value.length, "script") ? kHostLocationScript : kHostLocationData;
}

Bytes ValueOf(zkVariable variable) {
    int length = 0;
    char* data = variable ? zkVariable_Value(variable, &length) : nullptr;
    if (data == nullptr) return {NulTerminatedEmpty(), 0};
    return {data, length};
}

// data_ is null when the allocation fails; Valid reports that and the destructor then frees
// nothing.
ProgramBlock::ProgramBlock(zkProgram program, size_t size)
    : program_(program),
      data_(static_cast<unsigned char*>(zkProgram_Allocate(program, size))),
      size_(size) {}

ProgramBlock::~ProgramBlock() {
    if (data_ != nullptr) zkProgram_Free(program_, data_);
}

void ProgramBlock::HandTo(zkVariable variable, int length) {
    // The terminator goes at data_[length], so the block must be at least length + 1 bytes;
    // clearing data_ keeps the destructor from freeing what the variable now holds.
    data_[length] = '\0';
    zkVariable_SetValue_Nocopy(variable, Text(), length, static_cast<int>(size_));
    data_ = nullptr;
}

bool MemoryBioBytes(const CryptoState* state, BIO* bio, const char** data, int* length) {
    BUF_MEM* buffer = nullptr;
    // False when the request fails or leaves no buffer; a buffer without data is given as ""
    // rather than null.
    if (state->ssl.BIO_ctrl(bio, kGetBufferRequest, 0, &buffer) <= 0 || buffer == nullptr) {
        return false;
    }
    *data = buffer->data ? buffer->data : "";
    *length = static_cast<int>(buffer->length);
    return true;
}

void SetDigestResult(zkProgram program, zkVariable variable, const unsigned char* digest, int size,
                     int format) {
    if (format != kOutputHex) {
        zkVariable_SetValue(variable, reinterpret_cast<const char*>(digest), size);
        return;
    }
    // Two digits a byte plus room for HandTo's NUL: a 20-byte digest takes 41 bytes and hands over
    // 40 digits.
    ProgramBlock block(program, 2 * static_cast<size_t>(size) + 1);
    if (!block.Valid()) return;
    HexText(digest, size, block.Text());
    block.HandTo(variable, 2 * size);
}

bool PassphraseFits(zkProgram program, const Bytes& passphrase) {
    if (passphrase.length <= kPassphraseMaximum) return true;
    CryptoReport(program, "Passphrase longer than %d bytes", kPassphraseMaximum);
    return false;
}

int PassphraseCallback(char* buffer, int size, int, void* source) {
    auto* from = static_cast<PassphraseSource*>(source);
    const Bytes& value = from->passphrase;
    if (value.length > size) {
        from->too_long = true;
        return -1;
    }
    // No terminator is written; the returned count gives OpenSSL the length, 0 for an empty
    // passphrase.
    if (value.length > 0) std::memcpy(buffer, value.data, static_cast<size_t>(value.length));
    return value.length;
}

void ReportRefusedPassphrase(zkProgram program, const PassphraseSource& source) {
    // A text is stored only when the passphrase is also over kPassphraseMaximum; a refusal from a
    // smaller offered buffer leaves none.
    if (source.too_long) PassphraseFits(program, source.passphrase);
}

int NoPassphraseCallback(char*, int, int, void*) { return -1; }

int ApplyControlString(zkProgram program, const CryptoState* state, EVP_PKEY_CTX* context,
                       const char* text, int length) {
    if (length <= 0) return 1;
    int start = 0;
    for (;;) {
        int end = start;
        while (end < length && text[end] != ',') end++;
        int piece_length = end - start;
        auto* piece =
            static_cast<char*>(zkProgram_Allocate(program, static_cast<size_t>(piece_length) + 1));
        if (piece == nullptr) return 0;
        // Each piece is copied so that it ends in a NUL, which the script's text does not have at
        // the comma.
        std::memcpy(piece, text + start, static_cast<size_t>(piece_length));
        piece[piece_length] = '\0';
        char* value = std::strchr(piece, '=');
        if (value != nullptr) {
            *value++ = '\0';
        } else {
            // A piece without '=' is handed over with an empty value: "a=1,b" gives ("a","1") then
            // ("b","").
            value = piece + piece_length;
        }
        int accepted = state->ssl.EVP_PKEY_CTX_ctrl_str(context, piece, value);
        zkProgram_Free(program, piece);
        // The first refused piece ends the loop, with earlier pieces already applied to the
        // context; an allocation failure above also gives 0.
        if (accepted <= 0) return 0;
        // A trailing comma leaves one more, empty piece: "a=1," also hands ("","") over.
        if (end >= length) return 1;
        start = end + 1;
    }
}

bool ReadDataFile(zkProgram program, zkVariable file_name, unsigned char** data, int* length) {
    int name_length = 0;
    char* name = zkVariable_Value_NS(file_name, &name_length);
    zkFile file = zkFile_Open(program, kHostLocationData, name ? name : "", name_length, kOpenRead);
    // The name is freed right after the open, whether or not the file opened.
    zkProgram_Free(program, name);
    if (file == nullptr) return false;
    bool ok = false;
    int64_t size = zkFile_Length(file);
    // Only 1 to 0x7FFFFFFE bytes fit the int length and read count; an empty file fails as well.
    if (size > 0 && size < 0x7FFFFFFF) {
        auto* block =
            static_cast<unsigned char*>(zkProgram_Allocate(program, static_cast<size_t>(size)));
        if (block != nullptr && zkFile_Read(file, block, static_cast<int>(size)) == size) {
            *data = block;
            *length = static_cast<int>(size);
            ok = true;
        } else {
            // A short read frees the block; on success the caller owns *data.
            zkProgram_Free(program, block);
        }
    }
    zkFile_Close(file);
    return ok;
}

bool WriteDataFile(zkProgram program, zkVariable file_name, const char* data, int length,
                   SavedFile kind) {
    int name_length = 0;
    char* name = zkVariable_Value_NS(file_name, &name_length);
    bool ok =
        SaveWholeFile(program, kHostLocationData, name, name_length,
                      reinterpret_cast<const unsigned char*>(data), length, kind, nullptr, nullptr);
    zkProgram_Free(program, name);
    return ok;
}
