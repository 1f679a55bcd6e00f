// PKCS#7 structures in the PKCS7 handle table: loading, their certificates and signer
// information, detached-signature verification; and PKCS#12 bundles taken apart into a key, a
// certificate and CA certificates.
#include <string>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBCrypto/CertificateNames.h"
#include "builtins/ZKBCrypto/CryptoBuiltins.h"
#include "builtins/ZKBCrypto/CryptoHandles.h"
#include "builtins/ZKBCrypto/CryptoSupport.h"
#include "builtins/ZKBCrypto/DerivationWork.h"
#include "builtins/ZKBCrypto/OpenSSLBinding.h"

namespace {

// Each entry first gets the per-program CryptoState and ends through SetResult: 1 or 0 for loading
// and verifying, a count or -1 for the readers. PKCS7 handles are resolved through Structure.
// Loading parses PEM or DER into a PKCS7 object, which belongs to the table once stored. The
// readers copy certificates into fresh X509 handles and fill one structure per signer. Verifying
// first asks UnverifiableSignedData whether OpenSSL's verifier may be given the content, then
// checks against a store that holds only the given root. Pkcs12LoadMem moves the parsed key and
// certificate into their tables, copies each CA certificate, and frees whatever it did not hand
// over.
constexpr int kNidSigned = 22;            // NID_pkcs7_signed
constexpr int kNidSignedEnveloped = 24;   // NID_pkcs7_signedAndEnveloped
constexpr int kNidSigningTime = 52;       // NID_pkcs9_signingTime
constexpr int kUtcTime = 23;              // V_ASN1_UTCTIME
constexpr int kSetEndOfDataReturn = 130;  // BIO_C_SET_BUF_MEM_EOF_RETURN
// Length of the buffer DigestRuns gives OBJ_obj2txt for an algorithm's object text, terminator
// included.
constexpr int kObjectTextSize = 80;       // as the names of certificate entries

// The single integer result of every entry here: 1 or 0 for loading and verifying, a count or -1
// for the readers.
void SetResult(zkVariable result, int value) { zkVariable_SetValue_Integer(result, value); }

// Resolves a handle variable to the PKCS7 object in the PKCS7 table. Null when CryptoLookupHandle
// finds no handle, and every caller then returns its failure value.
PKCS7* Structure(zkProgram program, CryptoState* state, zkVariable variable) {
    CryptoHandle* handle = CryptoLookupHandle(program, state, kPkcs7Table, variable);
    return handle ? static_cast<PKCS7*>(handle->object) : nullptr;
}

// An ASN.1 integer as the hexadecimal text i2a_ASN1_INTEGER writes; the empty text when it
// cannot be had.
void SetIntegerText(zkProgram program, const CryptoState* state, const ASN1_INTEGER* integer,
                    zkVariable member) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.i2a_ASN1_INTEGER == nullptr) {
        CryptoReportUnsupported(program, "i2a_ASN1_INTEGER");
        zkVariable_SetValue(member, "", 0);
        return;
    }
    // The BIO receives i2a_ASN1_INTEGER's text, and SslOwned frees it when the function returns,
    // after the member has been set.
    SslOwned bio(f.BIO_new(f.BIO_s_mem()), f.BIO_free);
    const char* text = nullptr;
    int length = 0;
    // All three failures (no BIO, an i2a error, unreadable BIO bytes) give the empty text, the
    // same as a missing i2a_ASN1_INTEGER.
    if (!bio || f.i2a_ASN1_INTEGER(bio.Get(), integer) < 0 ||
        !MemoryBioBytes(state, bio.Get(), &text, &length)) {
        zkVariable_SetValue(member, "", 0);
        return;
    }
    zkVariable_SetValue(member, text, length);
}

// Sets the member from the string's content with the string's own length rather than a terminator,
// so binary bytes such as a digest are kept whole.
void SetStringBytes(const CryptoState* state, ASN1_STRING* string, zkVariable member) {
    zkVariable_SetValue(member, reinterpret_cast<const char*>(state->ssl.ASN1_STRING_data(string)),
                        state->ssl.ASN1_STRING_length(string));
}

// Stores a handle holding a copy of the certificate in element `index` of the array. False when
// the copy cannot be made or the table is full.
bool StoreCertificateCopy(zkProgram program, CryptoState* state, X509* certificate, int index,
                          zkVariable array, bool as_new_variable) {
    // The table gets a duplicate, not the given certificate, so the handle outlives the stack or
    // structure it came from; Pkcs12LoadMem frees its CA stack right after copying.
    X509* copy = state->ssl.X509_dup(certificate);
    int number = 0;
    // A handle is asked for only when the copy exists. With a copy but no free slot, the copy is
    // freed here so nothing leaks.
    CryptoHandle* handle = copy ? CryptoIssueHandle(program, state, kX509Table, &number) : nullptr;
    if (handle == nullptr) {
        if (copy != nullptr) state->ssl.X509_free(copy);
        return false;
    }
    handle->object = copy;
    handle->flags = kX509Certificate;
    // With as_new_variable a separate integer variable is built and set as element index.
    // Otherwise the element is taken from the array and given the number in place. Callers pass
    // 1-based indexes.
    if (as_new_variable) {
        zkVariable value = zkVariable_Allocate("", 0, "", 0);
        zkVariable_SetValue_Integer(value, number);
        zkVariable_Set_Array_Element(index, value, array);
        zkVariable_Free(value);
    } else {
        zkVariable_SetValue_Integer(zkVariable_Array_Element(index, array, 1), number);
    }
    return true;
}

// Fills one signer's structure; false when the issuer name cannot be filled.
bool FillSigner(zkProgram program, const CryptoState* state, PKCS7_SIGNER_INFO* signer,
                zkVariable element) {
    // The order fixes the members[] indexes used below: 0 version, 1 issuer, 2 issuerSerial, 3
    // messageDigest, 4 signingTime.
    static const char* const kMembers[] = {"version", "issuer", "issuerSerial", "messageDigest",
                                           "signingTime"};
    zkVariable members[5];
    for (int i = 0; i < 5; i++) {
        members[i] = zkVariable_Struct_Member(
            kMembers[i], static_cast<int>(std::char_traits<char>::length(kMembers[i])), element, 1);
    }
    const OpenSSLFunctions& f = state->ssl;
    // Each member is written only when its source is present in the signer; absent parts are not
    // written here.
    if (signer->version != nullptr) SetIntegerText(program, state, signer->version, members[0]);
    // Only a failed issuer name ends the fill with false. Serial, digest and time are written when
    // available and never cause failure.
    if (PKCS7_ISSUER_AND_SERIAL* issuer = signer->issuer_and_serial) {
        if (issuer->issuer != nullptr &&
            !FillNameStructure(program, state, issuer->issuer, members[1])) {
            return false;
        }
        if (issuer->serial != nullptr) SetIntegerText(program, state, issuer->serial, members[2]);
    }
    if (signer->auth_attr != nullptr) {
        // Digest and signing time both come from the authenticated attributes, so a signer without
        // them gets neither.
        if (ASN1_OCTET_STRING* digest = f.PKCS7_digest_from_attributes(signer->auth_attr)) {
            SetStringBytes(state, digest, members[3]);
        }
        ASN1_TYPE* time = f.PKCS7_get_signed_attribute(signer, kNidSigningTime);
        // Only a UTCTime signing time is stored, as its raw text; other time types leave the
        // member unwritten.
        if (time != nullptr && time->type == kUtcTime) {
            SetStringBytes(state, time->value.utctime, members[4]);
        }
    }
    return true;
}

// True when OpenSSL can run the digest the algorithm names.
bool DigestRuns(const CryptoState* state, const X509_ALGOR* algorithm) {
    const OpenSSLFunctions& f = state->ssl;
    char name[kObjectTextSize];
    // A missing algorithm, or an object that gives no text, counts as not runnable.
    if (algorithm == nullptr || algorithm->algorithm == nullptr ||
        f.OBJ_obj2txt(name, sizeof name, algorithm->algorithm, 0) <= 0) {
        return false;
    }
    const EVP_MD* md = f.EVP_get_digestbyname(name);
    EVP_MD_CTX* context = md ? NewDigestContext(state) : nullptr;
    // Finding the digest by name is not enough: initialising a context with it must also succeed.
    // The context is freed whatever the outcome.
    bool runs = context != nullptr && f.EVP_DigestInit(context, md) != 0;
    if (context != nullptr) FreeDigestContext(state, context);
    return runs;
}

// Why OpenSSL must not be asked to verify the signed data against the content, or null. Its
// verifier puts one digest filter per listed algorithm in front of the content and, when the
// content is empty, frees that content together with the filters unless there is exactly one:
// with none it frees the caller's content (freed again by the caller), with two or more it
// leaves all but the first filter behind. When it cannot make a filter (a digest it cannot run)
// it leaves its copy of non-empty content behind. Without a listed algorithm no signature can
// verify.
const char* UnverifiableSignedData(const CryptoState* state, const PKCS7* structure,
                                   int content_length) {
    // Reads d.sign only after the type and the null check, which is why these tests come first.
    if (state->ssl.OBJ_obj2nid(structure->type) != kNidSigned || structure->d.sign == nullptr) {
        return nullptr;  // OpenSSL refuses these before reading the content
    }
    const STACK_OF(X509_ALGOR)* algorithms = structure->d.sign->md_algs;
    // A null algorithm list counts as zero algorithms and is refused just below.
    int n = algorithms ? StackCount(state, algorithms) : 0;
    if (n < 1) return "The signed data names no digest algorithm";
    // Example: two listed algorithms with empty content are refused here, while one algorithm with
    // empty content goes on to the digest checks.
    if (n > 1 && content_length == 0) {
        return "Empty content can be verified against one digest algorithm only";
    }
    // Every listed algorithm must run, not just one, because each gets its own digest filter.
    for (int i = 0; i < n; i++) {
        if (!DigestRuns(state,
                        static_cast<const X509_ALGOR*>(StackElement(state, algorithms, i)))) {
            return "Unsupported digest";
        }
    }
    return nullptr;
}

}  // namespace

// Parameters: 0 the bytes, 1 the format word, 2 the variable that receives the handle number. The
// result is 1 only when the structure was parsed and stored.
ZIRK_GUARDED_ENTRY(bi_pkcs7_load_mem, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, 0);
    const OpenSSLFunctions& f = state->ssl;
    Bytes data = ValueOf(Parameter(parameters, 0));
    Bytes format_word = ValueOf(Parameter(parameters, 1));
    int format = InputFormat(format_word.data, format_word.length);
    // PKCS#12 is refused. Any other format word that InputFormat does not map to PEM is read as
    // DER.
    if (format == kInputPkcs12) {
        CryptoReport(program, "Unsupported input format");
        return SetResult(result, 0);
    }
    PKCS7* structure = nullptr;
    if (BIO* bio = f.BIO_new_mem_buf(data.data, data.length)) {
        structure = format == kInputPem
                        ? f.PEM_read_bio_PKCS7(bio, nullptr, NoPassphraseCallback, nullptr)
                        : f.d2i_PKCS7_bio(bio, nullptr);
        // The BIO is freed right after parsing; the parsed structure does not refer to it.
        f.BIO_free(bio);
    }
    bool ok = structure != nullptr && CryptoStoreHandle(program, state, kPkcs7Table, structure,
                                                        kPkcs7Structure, Parameter(parameters, 2));
    // Once stored, the structure belongs to the table. Only a parsed but unstored structure is
    // freed here.
    if (!ok && structure != nullptr) f.PKCS7_free(structure);
    SetResult(result, ok ? 1 : 0);
}

// Parameter 1 is the array: certificates become new X509 handle numbers in elements 1..n and the
// result is n, or -1 on failure. Example: a signed structure with three certificates fills
// elements 1, 2 and 3 and returns 3.
ZIRK_GUARDED_ENTRY(bi_pkcs7_get_certs, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, -1);
    PKCS7* structure = Structure(program, state, Parameter(parameters, 0));
    if (structure == nullptr) return SetResult(result, -1);
    // Signed and signed-and-enveloped data keep their certificates in records of different
    // layouts; each is read through its own.
    STACK_OF(X509)* certificates = nullptr;
    int type = state->ssl.OBJ_obj2nid(structure->type);
    if (type == kNidSigned && structure->d.sign != nullptr) {
        certificates = structure->d.sign->cert;
    } else if (type == kNidSignedEnveloped && structure->d.signed_and_enveloped != nullptr) {
        certificates = structure->d.signed_and_enveloped->cert;
    }
    // Other content types, and structures without a certificate list, both give -1 rather than 0.
    if (certificates == nullptr) return SetResult(result, -1);
    int n = StackCount(state, certificates);
    zkVariable array = Parameter(parameters, 1);
    for (int i = 0; i < n; i++) {
        auto* certificate = static_cast<X509*>(StackElement(state, certificates, i));
        // When a later copy fails, the handles already issued for earlier elements stay in the
        // table.
        if (!StoreCertificateCopy(program, state, certificate, i + 1, array, true)) {
            return SetResult(result, -1);
        }
    }
    SetResult(result, n);
}

// All three OpenSSL functions are checked before any work, so FillSigner can call them without
// null tests. The first unavailable one is reported and the result is -1.
ZIRK_GUARDED_ENTRY(bi_pkcs7_get_signer_info, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, -1);
    const OpenSSLFunctions& f = state->ssl;
    for (auto [field, name] :
         {std::pair{f.PKCS7_get_signer_info != nullptr, "PKCS7_get_signer_info"},
          {f.PKCS7_digest_from_attributes != nullptr, "PKCS7_digest_from_attributes"},
          {f.PKCS7_get_signed_attribute != nullptr, "PKCS7_get_signed_attribute"}}) {
        if (!field) {
            CryptoReportUnsupported(program, name);
            return SetResult(result, -1);
        }
    }
    PKCS7* structure = Structure(program, state, Parameter(parameters, 0));
    // PKCS7_get_signer_info gives null for content types without signers, and that gives -1.
    STACK_OF(PKCS7_SIGNER_INFO)* signers = structure ? f.PKCS7_get_signer_info(structure) : nullptr;
    if (signers == nullptr) return SetResult(result, -1);
    int n = StackCount(state, signers);
    zkVariable output = Parameter(parameters, 1);
    for (int i = 0; i < n; i++) {
        auto* signer = static_cast<PKCS7_SIGNER_INFO*>(StackElement(state, signers, i));
        // Signers fill 1-based elements of parameter 1, and the result is the signer count.
        zkVariable element = zkVariable_Array_Element(i + 1, output, 1);
        if (!FillSigner(program, state, signer, element)) return SetResult(result, -1);
    }
    SetResult(result, n);
}

// Parameters: 0 the PKCS7 handle, 1 the X509 handle of the trusted root, 2 the detached content.
// The result is 1 only when PKCS7_verify succeeds.
ZIRK_GUARDED_ENTRY(bi_pkcs7_verify, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, 0);
    const OpenSSLFunctions& f = state->ssl;
    PKCS7* structure = Structure(program, state, Parameter(parameters, 0));
    if (structure == nullptr) return SetResult(result, 0);
    CryptoHandle* root = CryptoLookupHandle(program, state, kX509Table, Parameter(parameters, 1));
    if (root == nullptr) return SetResult(result, 0);
    Bytes content = ValueOf(Parameter(parameters, 2));
    // The pre-check runs before any BIO exists, so refused cases never reach OpenSSL's verifier
    // and its handling of the content.
    if (const char* reason = UnverifiableSignedData(state, structure, content.length)) {
        CryptoReport(program, "%s", reason);
        return SetResult(result, 0);
    }
    SslOwned bio(f.BIO_new_mem_buf(content.data, content.length), f.BIO_free);
    // Setting the end-of-data return to 0 makes a read at the end of the buffer report end of
    // data. If that control call fails, the result is 0.
    if (!bio || f.BIO_ctrl(bio.Get(), kSetEndOfDataReturn, 0, nullptr) == 0) {
        return SetResult(result, 0);
    }
    SslOwned store(f.X509_STORE_new(), f.X509_STORE_free);
    if (!store) return SetResult(result, 0);
    // The store holds only this root. PKCS7_verify gets no extra certificates and flags 0, so the
    // signer and its chain come from the structure's own certificates and must lead to this root.
    f.X509_STORE_add_cert(store.Get(), static_cast<X509*>(root->object));
    bool verified = f.PKCS7_verify(structure, nullptr, store.Get(), bio.Get(), nullptr, 0) != 0;
    SetResult(result, verified ? 1 : 0);
}

// Releases a PKCS7 handle through the shared free routine for the PKCS7 table.
ZIRK_GUARDED_ENTRY(bi_pkcs7_free, CryptoCallFailed) {
    CryptoFreeBuiltin(program, parameters, result, cache, kPkcs7Table);
}

// Parameters: 0 the bundle bytes, 1 the passphrase, 2 the key handle, 3 the certificate handle, 4
// the array of CA handles. The result is 1 only when every part present was stored.
ZIRK_GUARDED_ENTRY(Pkcs12LoadMem, CryptoCallFailed) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) return SetResult(result, 0);
    const OpenSSLFunctions& f = state->ssl;
    for (auto [field, name] : {std::pair{f.d2i_PKCS12_bio != nullptr, "d2i_PKCS12_bio"},
                               {f.PKCS12_parse != nullptr, "PKCS12_parse"},
                               {f.PKCS12_free != nullptr, "PKCS12_free"}}) {
        if (!field) {
            CryptoReportUnsupported(program, name);
            return SetResult(result, 0);
        }
    }
    Bytes data = ValueOf(Parameter(parameters, 0));
    Bytes passphrase = ValueOf(Parameter(parameters, 1));
    // The bundle is refused before any parsing when the work estimate DerDerivationWork gives for
    // its bytes is above the limit.
    if (!DerivationWithinLimit(
            program, DerDerivationWork(data.Unsigned(), static_cast<size_t>(data.length)))) {
        return SetResult(result, 0);
    }
    SslOwned bio(f.BIO_new_mem_buf(data.data, data.length), f.BIO_free);
    SslOwned bundle(bio ? f.d2i_PKCS12_bio(bio.Get(), nullptr) : nullptr, f.PKCS12_free);
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* authorities = nullptr;
    // Key, certificate and CA stack may each come back null even when parsing succeeds; each is
    // handled on its own below.
    if (!bundle ||
        !f.PKCS12_parse(bundle.Get(), passphrase.data, &key, &certificate, &authorities)) {
        return SetResult(result, 0);
    }
    bool ok = true;
    // An absent part sets its output to 0, or the CA array to the empty text, rather than failing.
    if (key == nullptr) {
        zkVariable_SetValue_Integer(Parameter(parameters, 2), 0);
    } else if (CryptoStoreHandle(program, state, kPkeyTable, key, kPkeyPrivate,
                                 Parameter(parameters, 2))) {
        // Clearing the local marks that the table now owns the object, so the cleanup below does
        // not free it.
        key = nullptr;
    } else {
        ok = false;
    }
    // After a failure ok stays false: later parts are not stored, and the cleanup frees them.
    if (ok && certificate == nullptr) {
        zkVariable_SetValue_Integer(Parameter(parameters, 3), 0);
    } else if (ok && CryptoStoreHandle(program, state, kX509Table, certificate, kX509Certificate,
                                       Parameter(parameters, 3))) {
        certificate = nullptr;
    } else {
        ok = false;
    }
    if (ok && authorities == nullptr) {
        zkVariable_SetValue(Parameter(parameters, 4), "", 0);
    } else if (ok) {
        int n = StackCount(state, authorities);
        for (int i = 0; i < n && ok; i++) {
            auto* authority = static_cast<X509*>(StackElement(state, authorities, i));
            // CA certificates are copied rather than moved, because the whole stack is freed below
            // whatever the outcome. Passing false sets the existing elements in place.
            ok = StoreCertificateCopy(program, state, authority, i + 1, Parameter(parameters, 4),
                                      false);
        }
    }
    if (key != nullptr) f.EVP_PKEY_free(key);
    if (certificate != nullptr) f.X509_free(certificate);
    if (authorities != nullptr) {
        // The CA stack is released with X509_free as the routine for each certificate still in it.
        StackPopFree(state, authorities, reinterpret_cast<SslElementFree>(f.X509_free));
    }
    SetResult(result, ok ? 1 : 0);
}
