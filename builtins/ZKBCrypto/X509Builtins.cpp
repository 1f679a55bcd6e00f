// The x509_* rows: certificates loaded into the X509 handle table from files, PEM text or DER
// bytes, written back, verified against trusted certificates, and taken apart into their RSA key,
// names, extensions and digests.
#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBCrypto/CertificateNames.h"
#include "builtins/ZKBCrypto/CryptoBuiltins.h"
#include "builtins/ZKBCrypto/CryptoHandles.h"
#include "builtins/ZKBCrypto/CryptoSupport.h"
#include "builtins/ZKBCrypto/OpenSSLBinding.h"

namespace {

// Size of the stack buffer for an extension's OID text in x509_get_extensions; OBJ_obj2txt cuts
// longer text to fit and still ends it with a NUL.
constexpr int kObjectTextSize = 80;

// Script-side results are 1 for success and 0 for failure.
void SetResult(zkVariable result, bool ok) { zkVariable_SetValue_Integer(result, ok ? 1 : 0); }

// Reads a certificate from the bytes in the format and stores it under a new handle.
bool LoadCertificate(zkProgram program, CryptoState* state, const char* data, int length,
                     int format, zkVariable target) {
    const OpenSSLFunctions& f = state->ssl;
    BIO* bio = f.BIO_new_mem_buf(data, length);
    if (bio == nullptr) return false;
    // Any format code other than kInputPem is parsed as DER. A PEM key or certificate that asks
    // for a passphrase gets none from NoPassphraseCallback.
    X509* certificate = format == kInputPem
                            ? f.PEM_read_bio_X509(bio, nullptr, NoPassphraseCallback, nullptr)
                            : f.d2i_X509_bio(bio, nullptr);
    // The memory BIO only wraps the caller's bytes, so it is freed as soon as the parse returns,
    // whether or not it succeeded.
    f.BIO_free(bio);
    if (certificate == nullptr) return false;
    // On success the X509 table holds the certificate under the handle written to `target`. On
    // failure it is freed here, so a handle either owns the certificate or none is made.
    if (CryptoStoreHandle(program, state, kX509Table, certificate, kX509Certificate, target)) {
        return true;
    }
    f.X509_free(certificate);
    return false;
}

// The certificate of a handle; with `need_flag` only one that carries the certificate flag.
X509* Certificate(zkProgram program, CryptoState* state, zkVariable variable,
                  bool need_flag = false) {
    CryptoHandle* handle = CryptoLookupHandle(program, state, kX509Table, variable);
    // An unknown handle, or a flagless one when `need_flag` is set, yields null. Every caller in
    // this file turns that null into a 0 result.
    if (handle == nullptr || (need_flag && (handle->flags & kX509Certificate) == 0)) {
        return nullptr;
    }
    return static_cast<X509*>(handle->object);
}

// Shared by x509_load_mem and x509_create: parameter 0 is PEM text and parameter 1 receives the
// new handle.
void LoadPemRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    Bytes text = ValueOf(Parameter(parameters, 0));
    SetResult(result, LoadCertificate(program, state, text.data, text.length, kInputPem,
                                      Parameter(parameters, 1)));
}

void NameRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
             bool subject) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    // Both getters are optional in the binding. A missing one is reported as unsupported before
    // the handle is even looked up.
    auto get = subject ? state->ssl.X509_get_subject_name : state->ssl.X509_get_issuer_name;
    if (get == nullptr) {
        CryptoReportUnsupported(program,
                                subject ? "X509_get_subject_name" : "X509_get_issuer_name");
        return SetResult(result, false);
    }
    X509* certificate = Certificate(program, state, Parameter(parameters, 0));
    X509_NAME* name = certificate ? get(certificate) : nullptr;
    // Parameter 0 is the certificate handle and parameter 1 the structure FillNameStructure fills.
    // The result is 1 only when the name exists and the fill succeeds.
    SetResult(result,
              name != nullptr && FillNameStructure(program, state, name, Parameter(parameters, 1)));
}

void DigestRow(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
               bool of_public_key) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    // One body serves two rows. x509_digest hashes the whole certificate, and x509_pubkey_digest
    // hashes only its public key.
    auto digest = of_public_key ? f.X509_pubkey_digest : f.X509_digest;
    if (digest == nullptr) {
        CryptoReportUnsupported(program, of_public_key ? "X509_pubkey_digest" : "X509_digest");
        return SetResult(result, false);
    }
    X509* certificate = Certificate(program, state, Parameter(parameters, 0));
    if (certificate == nullptr) return SetResult(result, false);
    // Parameter 1 is a digest name such as "sha256". An unknown name gives a null md and an
    // "Unsupported digest" report.
    const EVP_MD* md = f.EVP_get_digestbyname(ValueOf(Parameter(parameters, 1)).data);
    if (md == nullptr) {
        CryptoReport(program, "Unsupported digest");
        return SetResult(result, false);
    }
    // The block has one byte beyond the digest's size, so a SHA-256 digest takes 33 bytes.
    ProgramBlock block(program, static_cast<size_t>(DigestSize(state, md)) + 1);
    unsigned int length = 0;
    if (!block.Valid() || !digest(certificate, md, block.Data(), &length)) {
        return SetResult(result, false);
    }
    // Only the length the digest call wrote is handed to parameter 2. For SHA-256 that is 32.
    block.HandTo(Parameter(parameters, 2), static_cast<int>(length));
    SetResult(result, true);
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_x509_load, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    unsigned char* data = nullptr;
    int length = 0;
    // Parameter 0 names a file that ReadDataFile reads whole. Its content is always parsed as PEM,
    // never DER.
    if (!ReadDataFile(program, Parameter(parameters, 0), &data, &length)) {
        return SetResult(result, false);
    }
    bool ok = LoadCertificate(program, state, reinterpret_cast<char*>(data), length, kInputPem,
                              Parameter(parameters, 1));
    // The file bytes are freed whether or not parsing succeeded, since LoadCertificate does not
    // keep them.
    zkProgram_Free(program, data);
    SetResult(result, ok);
}

ZIRK_GUARDED_ENTRY(bi_x509_load_mem, CryptoCallFailed) {
    LoadPemRow(program, parameters, result, cache);
}
ZIRK_GUARDED_ENTRY(bi_x509_create, CryptoCallFailed) {
    LoadPemRow(program, parameters, result, cache);
}

ZIRK_GUARDED_ENTRY(X509LoadMemFormat, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    Bytes text = ValueOf(Parameter(parameters, 0));
    Bytes format_word = ValueOf(Parameter(parameters, 1));
    // Parameter 1 is a format word turned into a format code by InputFormat.
    int format = InputFormat(format_word.data, format_word.length);
    // PKCS#12 is refused here. Every other code reaches LoadCertificate, where anything that is
    // not PEM is read as DER.
    if (format == kInputPkcs12) {
        CryptoReport(program, "Unsupported input format");
        return SetResult(result, false);
    }
    SetResult(result, LoadCertificate(program, state, text.data, text.length, format,
                                      Parameter(parameters, 2)));
}

ZIRK_GUARDED_ENTRY(X509SaveMem, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    if (f.X509_get_subject_name == nullptr) {
        CryptoReportUnsupported(program, "X509_get_subject_name");
        return SetResult(result, false);
    }
    // Parameter 1 is the certificate handle, parameter 2 the output format, and parameter 0
    // receives the encoded bytes.
    X509* certificate = Certificate(program, state, Parameter(parameters, 1));
    if (certificate == nullptr) return SetResult(result, false);
    SslOwned bio(f.BIO_new(f.BIO_s_mem()), f.BIO_free);
    if (!bio) return SetResult(result, false);
    int format = OutputFormat(Parameter(parameters, 2));
    int written = 0;
    if (format == kOutputPem) {
        written = f.PEM_write_bio_X509(bio.Get(), certificate);
    } else if (format == kOutputDer) {
        written = f.i2d_X509_bio(bio.Get(), certificate);
    } else {
        CryptoReport(program, "Unsupported output format");
        return SetResult(result, false);
    }
    const char* data = nullptr;
    int length = 0;
    // Both writers return 0 on failure. In that case, or when the BIO's bytes cannot be read, the
    // result is 0 and parameter 0 is left untouched.
    if (written == 0 || !MemoryBioBytes(state, bio.Get(), &data, &length)) {
        return SetResult(result, false);
    }
    zkVariable_SetValue(Parameter(parameters, 0), data, length);
    SetResult(result, true);
}

ZIRK_GUARDED_ENTRY(bi_x509_verify, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    // Only handles carrying kX509Certificate can be verified.
    X509* certificate = Certificate(program, state, Parameter(parameters, 0), true);
    if (certificate == nullptr) return SetResult(result, false);
    Bytes trusted = ValueOf(Parameter(parameters, 1));
    SslOwned store(f.X509_STORE_new(), f.X509_STORE_free);
    SslOwned context(f.X509_STORE_CTX_new(), f.X509_STORE_CTX_free);
    SslOwned bio(f.BIO_new_mem_buf(trusted.data, trusted.length), f.BIO_free);
    if (!store || !context || !bio) return SetResult(result, false);
    // Parameter 1 may hold any number of concatenated PEM certificates. Reading stops at the first
    // block that does not parse, and each certificate read joins the store.
    while (X509* anchor = f.PEM_read_bio_X509(bio.Get(), nullptr, NoPassphraseCallback, nullptr)) {
        f.X509_STORE_add_cert(store.Get(), anchor);
        // X509_STORE_add_cert takes its own reference, so the local one is dropped straight away.
        f.X509_free(anchor);
    }
    // No untrusted chain is passed, so the chain must be built from the trusted text alone. Any
    // intermediate certificate therefore has to be among the anchors.
    bool verified = f.X509_STORE_CTX_init(context.Get(), store.Get(), certificate, nullptr) &&
                    f.X509_verify_cert(context.Get()) == 1;
    SetResult(result, verified);
}

ZIRK_GUARDED_ENTRY(bi_x509_rsa_publickey, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    // Requires the certificate flag, just as verification does.
    X509* certificate = Certificate(program, state, Parameter(parameters, 0), true);
    EVP_PKEY* key = certificate ? f.X509_get_pubkey(certificate) : nullptr;
    if (key == nullptr) return SetResult(result, false);
    // X509_get_pubkey and EVP_PKEY_get1_RSA each return their own reference. Freeing the EVP_PKEY
    // therefore leaves the RSA key alive for the new handle.
    RSA* rsa = f.EVP_PKEY_get1_RSA(key);
    f.EVP_PKEY_free(key);
    // The RSA key is stored as public in the RSA table under parameter 1. If storing fails, the
    // key is freed on the next line.
    bool ok = rsa != nullptr && CryptoStoreHandle(program, state, kRsaTable, rsa, kRsaPublic,
                                                  Parameter(parameters, 1));
    if (!ok && rsa != nullptr) f.RSA_free(rsa);
    SetResult(result, ok);
}

ZIRK_GUARDED_ENTRY(bi_x509_get_subject_name, CryptoCallFailed) {
    NameRow(program, parameters, result, cache, true);
}
ZIRK_GUARDED_ENTRY(bi_x509_get_issuer_name, CryptoCallFailed) {
    NameRow(program, parameters, result, cache, false);
}

ZIRK_GUARDED_ENTRY(bi_x509_get_extensions, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, false);
    const OpenSSLFunctions& f = state->ssl;
    X509* certificate = Certificate(program, state, Parameter(parameters, 0));
    if (certificate == nullptr) return SetResult(result, false);
    zkVariable extensions = Parameter(parameters, 1);
    // Each extension becomes array element i + 1 of parameter 1, a structure with "oid" and "data"
    // members. A certificate with no extensions leaves the array untouched and still yields 1.
    int count = f.X509_get_ext_count(certificate);
    for (int i = 0; i < count; i++) {
        X509_EXTENSION* extension = f.X509_get_ext(certificate, i);
        char oid[kObjectTextSize];
        if (f.OBJ_obj2txt(oid, sizeof oid, f.X509_EXTENSION_get_object(extension), 1) < 0) {
            oid[0] = '\0';
        }
        ASN1_OCTET_STRING* data = f.X509_EXTENSION_get_data(extension);
        zkVariable oid_value = zkVariable_Allocate("", 0, oid, -1);
        // "data" holds the extension's raw DER value bytes with their exact length, so embedded
        // zero bytes are kept.
        zkVariable data_value =
            zkVariable_Allocate("", 0, reinterpret_cast<const char*>(f.ASN1_STRING_data(data)),
                                f.ASN1_STRING_length(data));
        zkVariable element = zkVariable_Array_Element(i + 1, extensions, 1);
        zkVariable_Set_Struct_Member("oid", 3, oid_value, element);
        zkVariable_Set_Struct_Member("data", 4, data_value, element);
        zkVariable_Free(oid_value);
        zkVariable_Free(data_value);
    }
    SetResult(result, true);
}

ZIRK_GUARDED_ENTRY(bi_x509_digest, CryptoCallFailed) {
    DigestRow(program, parameters, result, cache, false);
}
ZIRK_GUARDED_ENTRY(bi_x509_pubkey_digest, CryptoCallFailed) {
    DigestRow(program, parameters, result, cache, true);
}
ZIRK_GUARDED_ENTRY(bi_x509_free, CryptoCallFailed) {
    // Releases an X509 handle through the shared crypto free routine.
    CryptoFreeBuiltin(program, parameters, result, cache, kX509Table);
}
