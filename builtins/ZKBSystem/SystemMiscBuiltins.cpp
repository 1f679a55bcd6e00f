// The ZKBSystem builtins that pass their arguments to one engine function and hand its answer
// on: text encoders, JSON, variable inspection, program settings, output headers, network
// addresses, the ternary choice, decimal figures and the MySQL client version; and HTML
// stripping.
#include <cctype>
#include <cstring>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBSystem/HtmlStripper.h"
#include "builtins/ZKBSystem/SystemBuiltins.h"
#include "core/String.h"

namespace {

// The key under which the last JSON decode error is kept with the program, so a later
// zirk_json_decode_last_error call can read it after the decode call has returned.
constexpr char kJsonErrorKey[] = "Zirk-JSON-Decode-Error";
// The length without the NUL: the key has 22 characters, so sizeof gives 23 and this 22.
constexpr int kJsonErrorKeyLength = sizeof kJsonErrorKey - 1;
// Room for the address text written by GetHostByName and bi_zirk_ip_normalize. Both force the last
// byte to NUL after the call, so at most 127 characters survive.
constexpr int kAddressBufferSize = 128;

// Parameters are fetched by position in the order of the row's parameter array in the function
// table, so 0 is the first declared parameter.
zkVariable Parameter(zkVariableHash parameters, int index) {
    return zkVariableHash_Index(parameters, index);
}

using Codec = char* (*)(zkProgram, const char*, int, int*, int*);

// Shared by the five text codecs. A missing value goes to the codec as an empty text of length 0,
// and a null answer becomes an empty result. Otherwise the codec's block, with its length and
// allocated size, becomes the result's own, so it is not freed here.
void Encode(Codec codec, zkProgram program, zkVariableHash parameters, zkVariable result) {
    int length = 0;
    const char* data = zkVariable_Value(Parameter(parameters, 0), &length);
    int out_length = 0, out_size = 0;
    char* text = codec(program, data ? data : "", data ? length : 0, &out_length, &out_size);
    if (text == nullptr) return (void)zkVariable_SetValue(result, "", 0);
    zkVariable_SetValue_Nocopy(result, text, out_length, out_size);
}

// The bits of a comma-separated list of words, each trimmed and compared without case.
int FlagBits(zkVariable flags, const char* const* words, const int* bits, int count) {
    int length = 0;
    const char* text = zkVariable_Value(flags, &length);
    if (text == nullptr) return 0;
    int result = 0;
    // Testing start <= length lets the piece after the last comma, even an empty one, be checked;
    // start then moves past length and the loop ends. For "pretty, boolean_strings" the pieces are
    // "pretty" and " boolean_strings", which trim to words worth 1 and 2.
    for (int start = 0; start <= length;) {
        int end = start;
        while (end < length && text[end] != ',') end++;
        // a and b close in from both ends to drop surrounding white space. The cast to unsigned
        // char keeps std::isspace defined for bytes above 127.
        int a = start, b = end;
        while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) a++;
        while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) b--;
        for (int i = 0; i < count; i++) {
            // Every matching word ORs in its bit, so a repeated word changes nothing and an
            // unknown word adds nothing.
            if (EqualsNoCase(text + a, b - a, words[i])) result |= bits[i];
        }
        start = end + 1;
    }
    return result;
}

using Setter = void (*)(zkProgram, const char*, int);

// A null value reaches the setter as an empty text of length 0.
void SetSetting(Setter setter, zkProgram program, zkVariableHash parameters) {
    int length = 0;
    const char* text = zkVariable_Value(Parameter(parameters, 0), &length);
    setter(program, text ? text : "", text ? length : 0);
}

// A copy of the bytes in program memory, without a NUL, for the engine to keep.
char* ProgramCopy(zkProgram program, const char* data, int length) {
    // Asks for at least one byte, so an empty header or value still gets a block of its own to
    // hand over.
    auto* copy = static_cast<char*>(AllocateOrThrow(program, length > 0 ? length : 1));
    if (length > 0) std::memcpy(copy, data, static_cast<size_t>(length));
    return copy;
}

// Ends a zirk_json_decode call that threw: the reason becomes its last error and the result 0.
void JsonDecodeFailed(zkProgram program, zkVariable result, const char* reason) {
    size_t length = std::strlen(reason);
    // The reason is copied with its NUL because the stored text is later read back as a C string
    // and released through zkProgram_Free.
    auto* text = static_cast<char*>(zkProgram_Allocate(program, length + 1));
    // If this allocation fails, no error text is stored, but the result is still set to 0.
    if (text != nullptr) {
        std::memcpy(text, reason, length + 1);
        // Registered with zkProgram_Free as its release function, matching the allocation above.
        zkProgram_Register_Persistent(program, kJsonErrorKey, kJsonErrorKeyLength, text,
                                      zkProgram_Free);
    }
    zkVariable_SetValue_Integer(result, 0);
}

// Scans every byte for CR or LF. The caller passes a null text only with length 0, so the loop
// never reads it.
bool HasLineBreak(const char* text, int length) {
    for (int i = 0; i < length; i++) {
        if (text[i] == '\r' || text[i] == '\n') return true;
    }
    return false;
}

// precision chooses which of the two out-parameters is filled. When zkVariable_Value_Decimal_Size
// returns 0, the answer is -1, so DecimalPrecision and DecimalScale return -1 whenever the query
// fails.
int DecimalFigure(zkVariableHash parameters, bool precision) {
    int value = 0;
    int ok = precision ? zkVariable_Value_Decimal_Size(Parameter(parameters, 0), &value, nullptr)
                       : zkVariable_Value_Decimal_Size(Parameter(parameters, 0), nullptr, &value);
    return ok ? value : -1;
}

}  // namespace

ZIRK_GUARDED_ENTRY(bi_encodeattribute, FailWithEmptyText) {
    Encode(zkProgram_Attribute_Encode, program, parameters, result);
}

ZIRK_GUARDED_ENTRY(bi_decodeattribute, FailWithEmptyText) {
    Encode(zkProgram_Attribute_Decode, program, parameters, result);
}

ZIRK_GUARDED_ENTRY(bi_encodeentities, FailWithEmptyText) {
    Encode(zkProgram_Entity_Encode, program, parameters, result);
}

ZIRK_GUARDED_ENTRY(bi_decodeentities, FailWithEmptyText) {
    Encode(zkProgram_Entity_Decode, program, parameters, result);
}

ZIRK_GUARDED_ENTRY(bi_encodejavascriptstring, FailWithEmptyText) {
    Encode(zkProgram_JavaScriptString_Encode, program, parameters, result);
}

ZIRK_GUARDED_ENTRY(EncodeJavaScriptNumber, FailWithEmptyText) {
    int length = 0, size = 0;
    char* text = zkVariable_Value_Decimal_String(Parameter(parameters, 0), &length, &size);
    // Only finite numbers are JavaScript numbers: infinities and every kind of NaN, signed or
    // signalling, become 0.
    const char* digits = text;
    // Skips one leading sign, so "-12.5" is tested at '1' and "-inf" at 'i'.
    if (digits != nullptr && length > 0 && (*digits == '-' || *digits == '+')) digits++;
    // Only a digit after the optional sign counts as finite. A null or empty text fails this test
    // too and yields "0".
    bool finite = digits != nullptr && digits < text + length && *digits >= '0' && *digits <= '9';
    if (!finite) {
        // The decimal text is freed on this path because it is not handed to the result.
        zkProgram_Free(program, text);
        return (void)zkVariable_SetValue(result, "0", 1);
    }
    // On this path the text becomes the result's block, so it is not freed.
    zkVariable_SetValue_Nocopy(result, text, length, size);
}

ZIRK_GUARDED_ENTRY(EncodeJavaScriptBoolean, FailWithEmptyText) {
    bool truth = zkVariable_IsTrue(Parameter(parameters, 0)) != 0;
    zkVariable_SetValue(result, truth ? "true" : "false", -1);
}

ZIRK_GUARDED_ENTRY(bi_makesessionid, FailWithEmptyText) {
    int length = 0;
    char* text = zkProgram_MakeSessionID(program, &length);
    if (text == nullptr) return (void)zkVariable_SetValue(result, "", 0);
    // The session id's block goes to the result with its size given as its length.
    zkVariable_SetValue_Nocopy(result, text, length, length);
}

ZIRK_GUARDED_ENTRY(bi_zirk_variable_type, FailWithEmptyText) {
    // Indexed by the code zkVariable_Type returns, so type 4 reads "STRUCTURE". A code outside 0
    // to 5 gives "UNKNOWN".
    static const char* const kNames[] = {"NONE",   "INTEGER",   "DOUBLE",
                                         "STRING", "STRUCTURE", "ARRAY"};
    int type = zkVariable_Type(Parameter(parameters, 0));
    zkVariable_SetValue(result, type >= 0 && type <= 5 ? kNames[type] : "UNKNOWN", -1);
}

ZIRK_GUARDED_ENTRY(bi_zirk_variable_value, FailWithEmptyText) {
    int length = 0;
    const char* name = zkVariable_Value(Parameter(parameters, 0), &length);
    // The parameter's text is a variable name looked up in the running program. A missing name or
    // no such variable gives an empty result.
    zkVariable found = name ? zkProgram_Lookup_Variable(program, name, length) : nullptr;
    if (found == nullptr) return (void)zkVariable_SetValue(result, "", 0);
    zkVariable_SetValue_Variable(result, found);
}

ZIRK_GUARDED_ENTRY(bi_zirk_getvarlist, FailWithEmptyText) {
    int length = 0;
    const char* scope = zkVariable_Value(Parameter(parameters, 0), &length);
    int (*list_scope)(zkProgram, zkVariableList) = nullptr;
    // Scope words are matched without case, in short or long form, so "L" and "Local" both list
    // local variables. Any other word gives an empty result without building a list.
    if (EqualsNoCase(scope, length, "l") || EqualsNoCase(scope, length, "local")) {
        list_scope = zkProgram_Local_Variables;
    } else if (EqualsNoCase(scope, length, "s") || EqualsNoCase(scope, length, "system")) {
        list_scope = zkProgram_System_Variables;
    } else if (EqualsNoCase(scope, length, "g") || EqualsNoCase(scope, length, "global")) {
        list_scope = zkProgram_Global_Variables;
    }
    if (list_scope == nullptr) return (void)zkVariable_SetValue(result, "", 0);
    zkVariableList list = zkVariableList_Allocate();
    list_scope(program, list);
    zkLinkBuffer buffer = zkLinkBuffer_Allocate(256, 256);
    bool first = true;
    // Names are joined with commas, and the first flag keeps a comma off the front: variables a
    // and b give "a,b". A variable without a name leaves an empty slot between commas.
    for (zkVariable v = zkVariableList_First(list); v; v = zkVariableList_Next(list)) {
        int name_length = 0;
        const char* name = zkVariable_Name(v, &name_length);
        if (!first) zkLinkBuffer_Concat_String(buffer, ",", 1);
        if (name) zkLinkBuffer_Concat_String(buffer, name, name_length);
        first = false;
    }
    // The list is freed once the loop has read every name; only the buffer is used after this.
    zkVariableList_Free(list);
    int out_length = 0, size = 0;
    // The trailing 1 is relied on to leave room past the text for the NUL written next. The block
    // then goes to the result, and the buffer itself is freed after that.
    char* block = zkLinkBuffer_Release(buffer, &out_length, &size, 1);
    block[out_length] = '\0';
    zkVariable_SetValue_Nocopy(result, block, out_length, size);
    zkLinkBuffer_Free(buffer);
}

ZIRK_GUARDED_ENTRY(SetProcessName, FailWithEmptyText) {
    SetSetting(zkProgram_SetProcessName, program, parameters);
}

ZIRK_GUARDED_ENTRY(bi_zirk_setlanguage, FailWithEmptyText) {
    SetSetting(zkProgram_SetLanguage, program, parameters);
}

ZIRK_GUARDED_ENTRY(bi_zirk_setdefaultlanguage, FailWithEmptyText) {
    SetSetting(zkProgram_SetDefaultLanguage, program, parameters);
}

ZIRK_GUARDED_ENTRY(bi_zirk_setdefaultdatabase, FailWithEmptyText) {
    SetSetting(zkProgram_SetDefaultDatabase, program, parameters);
}

ZIRK_GUARDED_ENTRY(bi_zirk_output_header, FailWithEmptyText) {
    int header_length = 0, value_length = 0;
    const char* header = zkVariable_Value(Parameter(parameters, 0), &header_length);
    const char* value = zkVariable_Value(Parameter(parameters, 1), &value_length);
    // Null parts count as empty, so HasLineBreak and ProgramCopy get a length of 0 for them.
    if (header == nullptr) header_length = 0;
    if (value == nullptr) value_length = 0;
    // A line break would let the text add headers of its own or start the body.
    if (HasLineBreak(header, header_length) || HasLineBreak(value, value_length)) {
        // Nothing reaches the engine in this case; the result 0 reports the refusal.
        return (void)zkVariable_SetValue_Integer(result, 0);
    }
    // Header and value each get a fresh copy for the engine. The call's answer is passed on
    // unchanged as the integer result.
    int answer =
        zkProgram_Output_Header(program, ProgramCopy(program, header, header_length), header_length,
                                1, ProgramCopy(program, value, value_length), value_length, 1);
    zkVariable_SetValue_Integer(result, answer);
}

ZIRK_GUARDED_ENTRY(bi_zirk_output_flush, FailWithEmptyText) { zkProgram_Output_Flush(program); }

ZIRK_GUARDED_ENTRY(bi_zirk_sleep, FailWithEmptyText) {
    // The msecs value is read as an integer and passed straight on; there is no range check here.
    zkProgram_Sleep(program, zkVariable_Value_Integer(Parameter(parameters, 0)));
}

// A throw inside this call ends in JsonDecodeFailed instead of the common handler, so the last
// error is set on that path too.
ZIRK_GUARDED_ENTRY(bi_zirk_json_decode, JsonDecodeFailed) {
    int length = 0;
    const char* data = zkVariable_Value(Parameter(parameters, 0), &length);
    char* error = nullptr;
    // Decodes into parameter 1, the by-reference output, and may return an error text that this
    // call must then dispose of.
    int answer = zkProgram_JSON_Decode(program, data ? data : "", data ? length : 0,
                                       Parameter(parameters, 1), &error, 0, 0);
    // The error text is stored under kJsonErrorKey only when decoding failed; otherwise it goes
    // back to zkProgram_Free.
    if (answer == 0 && error != nullptr) {
        zkProgram_Register_Persistent(program, kJsonErrorKey, kJsonErrorKeyLength, error,
                                      zkProgram_Free);
    } else {
        zkProgram_Free(program, error);
    }
    zkVariable_SetValue_Integer(result, answer);
}

ZIRK_GUARDED_ENTRY(bi_zirk_json_decode_last_error, FailWithEmptyText) {
    // With no program there is nowhere to look, so the result is left untouched.
    if (program == nullptr) return;
    const char* text = static_cast<const char*>(
        zkProgram_Lookup_Persistent(program, kJsonErrorKey, kJsonErrorKeyLength));
    // When no error has been stored, the result is an empty text.
    zkVariable_SetValue(result, text ? text : "", -1);
}

ZIRK_GUARDED_ENTRY(bi_zirk_json_encode, FailWithEmptyText) {
    // Words and bits are matched by position: "pretty" sets 1 and "boolean_strings" sets 2, so
    // flags "Pretty" give 1 and both words give 3.
    static const char* const kWords[] = {"pretty", "boolean_strings"};
    static const int kBits[] = {1, 2};
    int flags = FlagBits(Parameter(parameters, 1), kWords, kBits, 2);
    int length = 0, size = 0;
    char* text = zkProgram_JSON_Encode(program, Parameter(parameters, 0), flags, &length, &size);
    if (text == nullptr) return (void)zkVariable_SetValue(result, "", 0);
    zkVariable_SetValue_Nocopy(result, text, length, size);
}

ZIRK_GUARDED_ENTRY(bi_zirk_html_strip, FailWithEmptyText) {
    int length = 0, allowed_length = 0;
    const char* text = zkVariable_Value(Parameter(parameters, 0), &length);
    const char* allowed = zkVariable_Value(Parameter(parameters, 1), &allowed_length);
    // The stripper writes the result itself. Both texts are passed exactly as read, including a
    // null pointer when a value is missing.
    HtmlStripper stripper(text, length, allowed, allowed_length);
    stripper.Strip(result);
}

ZIRK_GUARDED_ENTRY(GetHostByName, FailWithEmptyText) {
    const char* name = zkVariable_Value(Parameter(parameters, 0), nullptr);
    char address[kAddressBufferSize] = {};
    // An answer of 0 or more counts as success; any other answer gives an empty ip and result 0.
    bool ok = zkNetwork_Get_Host_Address(program, name ? name : "", address, sizeof address) >= 0;
    // Forcing the last byte to NUL keeps the text terminated even when the call filled the whole
    // buffer.
    address[sizeof address - 1] = '\0';
    // The address goes into parameter 1, the by-reference ip; the integer result only tells
    // whether the lookup succeeded.
    zkVariable_SetValue(Parameter(parameters, 1), ok ? address : "", -1);
    zkVariable_SetValue_Integer(result, ok ? 1 : 0);
}

ZIRK_GUARDED_ENTRY(MysqlGetClientInfo, FailWithEmptyText) {
    const char* text = nullptr;
    // The client function is looked up by name in the library the program knows as MYSQLCLIENT. If
    // either lookup fails, the result is an empty text.
    if (zkSystemLibrary library = zkProgram_SystemLibrary(program, "MYSQLCLIENT")) {
        auto function = reinterpret_cast<const char* (*)()>(
            zkSystemLibrary_GetFunction(library, "mysql_get_client_info"));
        if (function != nullptr) text = function();
    }
    zkVariable_SetValue(result, text ? text : "", -1);
}

ZIRK_GUARDED_ENTRY(bi_zirk_ip_normalize, FailWithEmptyText) {
    const char* ip = zkVariable_Value(Parameter(parameters, 0), nullptr);
    char normal[kAddressBufferSize] = {};
    // Unlike GetHostByName, success here needs a positive answer, so 0 counts as failure.
    bool ok = zkNetwork_Normalize_IP_Address(program, ip ? ip : "", normal, sizeof normal) > 0;
    normal[sizeof normal - 1] = '\0';
    zkVariable_SetValue(Parameter(parameters, 1), ok ? normal : "", -1);
    zkVariable_SetValue_Integer(result, ok ? 1 : 0);
}

ZIRK_GUARDED_ENTRY(bi_zirk_ip_version, FailWithEmptyText) {
    // The text read here is freed only after both checks are done.
    char* ip = zkVariable_Value_NS(Parameter(parameters, 0), nullptr);
    int version = 0;
    // IPv4 is tried first; a text that matches neither check gives version 0.
    if (zkNetwork_Is_IPv4_Address(program, ip ? ip : "")) {
        version = 4;
    } else if (zkNetwork_Is_IPv6_Address(program, ip ? ip : "")) {
        version = 6;
    }
    zkProgram_Free(program, ip);
    zkVariable_SetValue_Integer(result, version);
}

ZIRK_GUARDED_ENTRY(bi_ternary, FailWithEmptyText) {
    bool truth = zkVariable_IsTrue(Parameter(parameters, 0)) != 0;
    // Position 1 is if_true and position 2 is if_false, so a true condition sets the result from
    // if_true.
    zkVariable_SetValue_Variable(result, Parameter(parameters, truth ? 1 : 2));
}

ZIRK_GUARDED_ENTRY(DecimalPrecision, FailWithEmptyText) {
    zkVariable_SetValue_Integer(result, DecimalFigure(parameters, true));
}

ZIRK_GUARDED_ENTRY(DecimalScale, FailWithEmptyText) {
    // The same query as DecimalPrecision, reading the second out-parameter instead, with -1 on
    // failure.
    zkVariable_SetValue_Integer(result, DecimalFigure(parameters, false));
}
