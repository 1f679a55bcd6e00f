// The test host's program functions: memory, output, codecs, persistent values, outside
// libraries, script functions and dynamic expressions, and the lookup of builtins.
#include <mpdecimal.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "core/AttributeCodec.h"
#include "core/DecimalContext.h"
#include "core/EntityCodec.h"
#include "core/JavaScriptStringEncode.h"
#include "core/Output.h"
#include "hostbinding/HostProvider.h"
#include "platform/WinLibrary.h"
#include "tests/hostbinding/TestHost.h"
#include "tests/hostbinding/TestHostHandles.h"

namespace {

std::string Text(const char* text, int length) {
    // Null text gives an empty string; otherwise TextLength resolves the length.
    return text ? std::string(text, static_cast<size_t>(TextLength(text, length))) : std::string();
}

// Scalars compare as numbers when both are numbers, else byte by byte as texts (a shorter text
// that is a prefix of the longer sorts first).
int CompareValues(Variable* a, Variable* b) {
    int32_t a_nan = 0, b_nan = 0;
    // Numbers are compared only when neither side is flagged NaN and both texts are non-empty. Two
    // empty values therefore compare as texts and give 0.
    mpd_t* x = a->ValueDecimalChecked(&a_nan);
    mpd_t* y = b->ValueDecimalChecked(&b_nan);
    if (!a_nan && !b_nan && a->Value().Length() != 0 && b->Value().Length() != 0) {
        uint32_t status = 0;
        int order = mpd_qcmp(x, y, &status);
        // mpd_qcmp returns INT_MAX when the operands are unordered; that case falls through to the
        // byte comparison.
        if (order != INT_MAX) return order;
    }
    const String& s = a->Value();
    const String& t = b->Value();
    // The common prefix is compared first. For example, "b" against "10" is not numeric, and 'b'
    // (0x62) is above '1' (0x31), giving 1.
    int n = s.Length() < t.Length() ? s.Length() : t.Length();
    int order = std::memcmp(s.Text(), t.Text(), static_cast<size_t>(n));
    if (order != 0) return order < 0 ? -1 : 1;
    // With equal prefixes the shorter text sorts first: "ab" against "abc" gives -1.
    return s.Length() == t.Length() ? 0 : (s.Length() < t.Length() ? -1 : 1);
}

// A block the host hands to the library, with its length and size.
char* Encoded(char* block, int length, int size, int* out_length, int* out_size) {
    // The block is reported with its size, not its length, because the size is what HostRules
    // tracks for the block.
    HostRules::BlockGiven(block, static_cast<size_t>(size));
    if (out_length) *out_length = length;
    if (out_size) *out_size = size;
    return block;
}

}  // namespace

zkVariable zkProgram_Lookup_Variable(zkProgram program, const char* name, int length) {
    return HandleOf(ProgramOf(program)->LookupVariable(name, length));
}

int zkProgram_Local_Variables(zkProgram program, zkVariableList list) {
    // The three list functions differ only in the scope letter they pass to ListVariables.
    return ProgramOf(program)->ListVariables('l', ListOf(list));
}

int zkProgram_System_Variables(zkProgram program, zkVariableList list) {
    return ProgramOf(program)->ListVariables('s', ListOf(list));
}

int zkProgram_Global_Variables(zkProgram program, zkVariableList list) {
    return ProgramOf(program)->ListVariables('g', ListOf(list));
}

int zkProgram_Compare(zkProgram, zkVariable a, zkVariable b) {
    // Both sides are resolved through RealIdentity before comparing.
    return CompareValues(VariableOf(a)->RealIdentity(), VariableOf(b)->RealIdentity());
}

void zkProgram_SetProcessName(zkProgram program, const char* text, int length) {
    ProgramOf(program)->process_name = Text(text, length);
}

void zkProgram_SetLanguage(zkProgram program, const char* text, int length) {
    ProgramOf(program)->SetLanguage(text, TextLength(text, length));
}

void zkProgram_SetDefaultLanguage(zkProgram program, const char* text, int length) {
    ProgramOf(program)->SetDefaultLanguage(text, TextLength(text, length));
}

void zkProgram_SetDefaultDatabase(zkProgram program, const char* text, int length) {
    ProgramOf(program)->SetDefaultDatabase(text, TextLength(text, length));
}

int zkProgram_CharacterSetIsUTF8(zkProgram program) {
    return ProgramOf(program)->CharacterSetIsUTF8();
}

// One heap with the libraries: blocks are array new, so that String::Adopt, Variable's take-over
// setters and a library's delete[] all pair with them.
void* zkProgram_Allocate(zkProgram program, size_t size) {
    if (program != nullptr) {
        // allocations_left is a quota. At 0 every allocation fails, a positive count goes down by
        // one per block, and a negative count never runs out. For example, 2 gives two blocks and
        // then null. A null program bypasses the quota.
        int& left = ProgramOf(program)->allocations_left;
        if (left == 0) return nullptr;
        if (left > 0) left--;
    }
    // A zero-size request still gets a one-byte block, so a non-null pointer comes back.
    // std::nothrow makes failure return null instead of throwing.
    char* block = new (std::nothrow) char[size > 0 ? size : 1];
    HostRules::BlockGiven(block, size);
    return block;
}

void zkProgram_Free(zkProgram, void* block) {
    // The block is reported as returned before delete[]. A null block is accepted, since delete[]
    // on null does nothing.
    HostRules::BlockReturned(block);
    delete[] static_cast<char*>(block);
}

int zkProgram_Output_Header(zkProgram program, char* header, int header_length, int take_header,
                            char* value, int value_length, int take_value) {
    // The take flags pass through unchanged to Output::OutputHeader.
    return ProgramOf(program)->GetOutput()->OutputHeader(header, header_length, take_header, value,
                                                         value_length, take_value);
}

int zkProgram_Output(zkProgram program, const char* data, int length) {
    return ProgramOf(program)->GetOutput()->Write(data, TextLength(data, length));
}

void zkProgram_Output_Flush(zkProgram program) { ProgramOf(program)->GetOutput()->Flush(); }

char* zkProgram_Attribute_Encode(zkProgram, const char* data, int length, int* out_length,
                                 int* out_size) {
    int n = 0, size = 0;
    // Each codec reports its output length and block size separately, and Encoded hands both back
    // while recording the block as given.
    char* block = AttributeEncode(data, TextLength(data, length), &n, &size);
    return Encoded(block, n, size, out_length, out_size);
}

char* zkProgram_Attribute_Decode(zkProgram, const char* data, int length, int* out_length,
                                 int* out_size) {
    int n = 0, size = 0;
    char* block = AttributeDecode(data, TextLength(data, length), &n, &size);
    return Encoded(block, n, size, out_length, out_size);
}

char* zkProgram_Entity_Encode(zkProgram, const char* data, int length, int* out_length,
                              int* out_size) {
    int n = 0, size = 0;
    char* block = EntityEncode(data, TextLength(data, length), &n, &size);
    return Encoded(block, n, size, out_length, out_size);
}

char* zkProgram_Entity_Decode(zkProgram, const char* data, int length, int* out_length,
                              int* out_size) {
    int n = 0, size = 0;
    char* block = EntityDecode(data, TextLength(data, length), &n, &size);
    return Encoded(block, n, size, out_length, out_size);
}

char* zkProgram_JavaScriptString_Encode(zkProgram program, const char* data, int length,
                                        int* out_length, int* out_size) {
    int n = 0, size = 0;
    // Of the codecs, only JavaScript string encoding is passed the program.
    char* block =
        JavaScriptStringEncode(ProgramOf(program), data, TextLength(data, length), &n, &size);
    return Encoded(block, n, size, out_length, out_size);
}

void* zkProgram_Lookup_Persistent(zkProgram program, const char* key, int key_length) {
    // The bool selects the local store (true) or the shared one (false). The same key can hold
    // different values in each.
    return ProgramOf(program)->LookupPersistent(false, key, key_length);
}

void zkProgram_Register_Persistent(zkProgram program, const char* key, int key_length, void* value,
                                   zkPersistentDestructor destructor) {
    ProgramOf(program)->RegisterPersistent(false, key, key_length, value, destructor);
}

void* zkProgram_Lookup_Local_Persistent(zkProgram program, const char* key, int key_length) {
    return ProgramOf(program)->LookupPersistent(true, key, key_length);
}

void zkProgram_Register_Local_Persistent(zkProgram program, const char* key, int key_length,
                                         void* value, zkPersistentDestructor destructor) {
    ProgramOf(program)->RegisterPersistent(true, key, key_length, value, destructor);
}

void* zkProgram_SSL_Function(zkProgram program, const char* name) {
    return ProgramOf(program)->SSLFunction(name);
}

zkSystemLibrary zkProgram_SystemLibrary(zkProgram program, const char* name) {
    return reinterpret_cast<zkSystemLibrary>(ProgramOf(program)->SystemLibrary(name));
}

int zkProgram_SystemLibrary_IsRegistered(zkProgram program, const char* name) {
    return ProgramOf(program)->SystemLibraryIsRegistered(name) ? 1 : 0;
}

void* zkSystemLibrary_GetFunction(zkSystemLibrary library, const char* symbol) {
    // A null library or symbol returns null before GetProcAddress is called.
    if (library == nullptr || symbol == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(library, symbol));
}

char* zkProgram_MakeSessionID(zkProgram program, int* length) {
    // Unique within the test run and of a fixed form: 32 hexadecimal digits.
    static std::atomic<unsigned long long> counter{0};
    // The block comes from new[], so zkProgram_Free's delete[] pairs with it.
    char* block = new char[33];
    HostRules::BlockGiven(block, 33);
    // The IDs are two 16-digit hex fields: a process-wide atomic counter, then the program's own
    // count. For example, the first ID in the run is 0000000000000001 followed by
    // 0000000000000001. 33 bytes hold the 32 digits and the NUL.
    std::snprintf(block, 33, "%016llx%016llx", ++counter,
                  static_cast<unsigned long long>(++ProgramOf(program)->session_ids));
    if (length) *length = 32;
    return block;
}

int zkProgram_RunFunction(zkProgram program, const char* name, int length, zkVariableList arguments,
                          zkVariable result) {
    std::vector<Variable*> passed;
    // Arguments are copied in list order using the list's First/Next cursor. A null list passes no
    // arguments.
    if (arguments) {
        for (Variable* v = ListOf(arguments)->First(); v; v = ListOf(arguments)->Next()) {
            passed.push_back(v);
        }
    }
    return ProgramOf(program)->RunFunction(name, length, passed, VariableOf(result)) ? 1 : 0;
}

zkDynamicExpression zkProgram_Compile_Dynamic_Expression(zkProgram program, const char* text,
                                                         int length, char** error,
                                                         int* error_length) {
    std::string message;
    zkDynamicExpression expression =
        ProgramOf(program)->CompileExpression(text, TextLength(text, length), &message);
    // Only on failure is the message copied, with its NUL, into a new[] block reported as given,
    // so a library can free it with zkProgram_Free. error_length is set even when error is null.
    if (expression == nullptr) {
        if (error) {
            *error = new char[message.size() + 1];
            std::memcpy(*error, message.c_str(), message.size() + 1);
            HostRules::BlockGiven(*error, message.size() + 1);
        }
        if (error_length) *error_length = static_cast<int>(message.size());
    }
    return expression;
}

int zkProgram_Execute_Dynamic_Expression_Boolean(zkProgram program, zkDynamicExpression expression,
                                                 zkVariable result, int* truth) {
    bool value = false;
    // A failed evaluation returns 0 and leaves truth and result untouched. On success, result gets
    // the integer 1 or 0.
    if (!ProgramOf(program)->EvaluateExpression(expression, &value)) return 0;
    if (truth) *truth = value ? 1 : 0;
    if (result) VariableOf(result)->SetValueInteger(value ? 1 : 0);
    return 1;
}

// Resets are only counted, and sleeps below are only recorded; neither waits.
void zkProgram_ResetGlobalTimeout(zkProgram program) { ProgramOf(program)->timeout_resets++; }

void zkProgram_Sleep(zkProgram program, int milliseconds) {
    ProgramOf(program)->sleeps.push_back(milliseconds);
}

void zkProgram_Asynchronous_Sleep(zkProgram program, int until, int location, const char* path,
                                  int length) {
    // Any location other than the script or data storage is reported as a broken host rule, with a
    // message naming both accepted numbers.
    if (location != kHostLocationScript && location != kHostLocationData) {
        HostRules::Broken(__func__, "file location " + std::to_string(location) +
                                        " is neither the script (1) nor the data (2) storage");
    }
    ProgramOf(program)->async_sleeps.push_back({until, location, Text(path, length)});
}

void zkProgram_FatalError(zkProgram program, const char* text, int length) {
    // Fatal errors are collected in order.
    ProgramOf(program)->fatal_errors.push_back(Text(text, length));
}

int zkProgram_Deprecated_Enabled(zkProgram program, const char* name) {
    // A name is enabled unless it is in disabled_deprecated. A null name never matches, so it
    // counts as enabled.
    for (const std::string& disabled : ProgramOf(program)->disabled_deprecated) {
        if (name && disabled == name) return 0;
    }
    return 1;
}

const BuiltinFunctionEntry* zkProgram_Lookup_ExternalFunction(zkProgram program, const char* name,
                                                              int length) {
    // A null name returns null before the host's function table is searched.
    if (name == nullptr) return nullptr;
    return ProgramOf(program)->Host()->FindFunction(name, TextLength(name, length));
}
