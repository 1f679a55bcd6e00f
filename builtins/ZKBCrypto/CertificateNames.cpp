/*
 * Copies each entry of an X.509 name into a script structure through the OpenSSL functions held in
 * the crypto state, reading entries by index and naming each member by the entry's object text.
 */
#include "builtins/ZKBCrypto/CertificateNames.h"

namespace {

constexpr int kObjectTextSize = 80;

}  // namespace

bool FillNameStructure(zkProgram program, const CryptoState* state, X509_NAME* name,
                       zkVariable structure) {
    const OpenSSLFunctions& f = state->ssl;
    if (f.X509_NAME_entry_count == nullptr || f.X509_NAME_get_entry == nullptr ||
        f.X509_NAME_ENTRY_get_object == nullptr || f.X509_NAME_ENTRY_get_data == nullptr) {
        CryptoReportUnsupported(program, "X509_NAME functions");
        return false;
    }
    int count = f.X509_NAME_entry_count(name);
    for (int i = 0; i < count; i++) {
        X509_NAME_ENTRY* entry = f.X509_NAME_get_entry(name, i);
        char object[kObjectTextSize];
        // Object text longer than 79 characters is cut to fit the buffer; a failed conversion
        // names the member with the empty string.
        if (f.OBJ_obj2txt(object, sizeof object, f.X509_NAME_ENTRY_get_object(entry), 0) < 0) {
            object[0] = '\0';
        }
        ASN1_STRING* data = f.X509_NAME_ENTRY_get_data(entry);
        // The member holds the entry's raw bytes with their stated length, not a terminated
        // string.
        zkVariable value =
            zkVariable_Allocate("", 0, reinterpret_cast<const char*>(f.ASN1_STRING_data(data)),
                                f.ASN1_STRING_length(data));
        zkVariable_Set_Struct_Member(object, -1, value, structure);
        zkVariable_Free(value);
    }
    return true;
}
