/*
 * Keeps, inside each program's CryptoState, four tables that map integer handle numbers to OpenSSL
 * RSA, X509, PKCS7 and EVP_PKEY objects, plus a list of initialised engines. CryptoTableInit must
 * prepare a table before CryptoIssueHandle or CryptoStoreHandle hands out numbers. Numbers start
 * at 1 and equal their slot index, so 0 is never a valid handle. CryptoLookupHandle checks a
 * number against the table, and CryptoFreeBuiltin frees one object and zeroes the script's
 * variable. CryptoStateTeardown releases every remaining object, every engine, the tables and the
 * state itself.
 */
#include "builtins/ZKBCrypto/CryptoHandles.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "builtins/ZKBCrypto/OpenSSLBinding.h"

namespace {

// This is both the first capacity and the growth step. Slot 0 stays unused, so the first 512 slots
// hold at most 511 handles.
constexpr int32_t kTableStep = 512;
// capacity + kTableStep must stay within 32-bit signed.
constexpr int32_t kLargestGrowableCapacity = 0x7FFFFDFF;
constexpr int kEngineNameMaximum = 64;

// Used only in messages and indexed by table kind, so its order must follow the kind values.
const char* const kTableNames[kCryptoTableCount] = {"RSA", "X509", "PKCS7", "PKEY"};

// Held only while an engine is looked up by id and initialised. OpenSSL refuses to load an
// engine's module while another thread loads it ("init failed"): without this lock programs
// choosing the same engine at once would fail although each choice is valid.
std::mutex engine_loading;

// Zero-filled so unissued and freed slots read as null, which the free and teardown loops test
// for. Returns null when allocation fails.
CryptoHandle** NewEntries(zkProgram program, int32_t capacity) {
    size_t size = sizeof(CryptoHandle*) * static_cast<size_t>(capacity);
    auto** entries = static_cast<CryptoHandle**>(zkProgram_Allocate(program, size));
    if (entries != nullptr) std::memset(entries, 0, size);
    return entries;
}

// A handle can exist with a null object, because CryptoIssueHandle issues it empty, so null is
// skipped here.
void FreeObject(const CryptoState* state, CryptoTableKind kind, void* object) {
    if (object == nullptr) return;
    const OpenSSLFunctions& f = state->ssl;
    switch (kind) {
        case kRsaTable:
            f.RSA_free(static_cast<RSA*>(object));
            break;
        case kX509Table:
            f.X509_free(static_cast<X509*>(object));
            break;
        case kPkcs7Table:
            f.PKCS7_free(static_cast<PKCS7*>(object));
            break;
        case kPkeyTable:
            f.EVP_PKEY_free(static_cast<EVP_PKEY*>(object));
            break;
    }
}

// Engine ids are plain names: OpenSSL takes anything else as a path and loads that file.
bool PlainEngineName(const char* name, int length) {
    // Accepts 1 to 64 ASCII letters, digits, underscores or hyphens. For example, "dynamic"
    // passes, while "./x.so" fails at '.'.
    if (length < 1 || length > kEngineNameMaximum) return false;
    for (int i = 0; i < length; i++) {
        char c = name[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Folds only ASCII A to Z. It compares length bytes, then requires a to end right there, so a
// cached "pkcs11" matches "PKCS11" with length 6 but not "pkcs1" with length 5.
bool SameNameNoCase(const char* a, const char* b, int length) {
    for (int i = 0; i < length; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return a[length] == '\0';
}

// Pops one code from OpenSSL's queue and never returns null.
const char* ReasonText(const CryptoState* state) {
    const char* reason = state->ssl.ERR_reason_error_string(state->ssl.ERR_get_error());
    return reason ? reason : "";
}

}  // namespace

// On allocation failure the table is left with capacity 0 and count 0, and the function returns
// false.
bool CryptoTableInit(zkProgram program, CryptoHandleTable* table) {
    table->entries = NewEntries(program, kTableStep);
    table->capacity = table->entries ? kTableStep : 0;
    table->count = 0;
    return table->entries != nullptr;
}

CryptoHandle* CryptoIssueHandle(zkProgram program, CryptoState* state, CryptoTableKind kind,
                                int* number) {
    CryptoHandleTable& table = state->tables[kind];
    // Grows before the new index count + 1 could reach capacity. For example, with capacity 512
    // and count 511, the table grows to 1024 before number 512 is issued.
    if (table.count >= table.capacity - 1) {
        CryptoHandle** entries = table.capacity > kLargestGrowableCapacity
                                     ? nullptr
                                     : NewEntries(program, table.capacity + kTableStep);
        if (entries == nullptr) {
            CryptoReport(program, "Too many %s references", kTableNames[kind]);
            return nullptr;
        }
        std::memcpy(entries, table.entries,
                    sizeof(CryptoHandle*) * static_cast<size_t>(table.capacity));
        zkProgram_Free(program, table.entries);
        table.entries = entries;
        table.capacity += kTableStep;
    }
    // If this allocation fails after growth, the larger table is kept and count is unchanged.
    auto* handle = static_cast<CryptoHandle*>(zkProgram_Allocate(program, sizeof(CryptoHandle)));
    if (handle == nullptr) {
        CryptoReport(program, "Too many %s references", kTableNames[kind]);
        return nullptr;
    }
    handle->object = nullptr;
    handle->flags = 0;
    table.count += 1;
    // Always appends at count + 1, so slots freed in the middle are not reused.
    table.entries[table.count] = handle;
    *number = table.count;
    return handle;
}

bool CryptoStoreHandle(zkProgram program, CryptoState* state, CryptoTableKind kind, void* object,
                       int32_t flags, zkVariable variable) {
    int number = 0;
    CryptoHandle* handle = CryptoIssueHandle(program, state, kind, &number);
    // On failure the object is neither stored nor freed; the caller still owns it.
    if (handle == nullptr) return false;
    handle->object = object;
    handle->flags = flags;
    zkVariable_SetValue_Integer(variable, number);
    return true;
}

CryptoHandle* CryptoLookupHandle(zkProgram program, CryptoState* state, CryptoTableKind kind,
                                 int number) {
    const CryptoHandleTable& table = state->tables[kind];
    // Checks only the range. A slot inside the range that was freed returns null without a report.
    if (number < 1 || number > table.count) {
        CryptoReport(program, "Invalid %s reference", kTableNames[kind]);
        return nullptr;
    }
    return table.entries[number];
}

CryptoHandle* CryptoLookupHandle(zkProgram program, CryptoState* state, CryptoTableKind kind,
                                 zkVariable variable) {
    return CryptoLookupHandle(program, state, kind, zkVariable_Value_Integer(variable));
}

void CryptoFreeBuiltin(zkProgram program, zkVariableHash parameters, zkVariable result,
                       void** cache, CryptoTableKind kind) {
    if (program == nullptr) return;
    CryptoState* state = CryptoStateAccess(program, cache);
    if (state == nullptr) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    zkVariable variable = zkVariableHash_Index(parameters, 0);
    int n = zkVariable_Value_Integer(variable);
    CryptoHandleTable& table = state->tables[kind];
    // Numbers out of range or already freed give result 0 without a report.
    if (n < 1 || n > table.count || table.entries[n] == nullptr) {
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    FreeObject(state, kind, table.entries[n]->object);
    zkProgram_Free(program, table.entries[n]);
    table.entries[n] = nullptr;
    // Drops trailing empty slots. For example, with count 5 and slot 4 already freed, freeing 5
    // leaves count 3.
    if (n == table.count) {
        while (table.count > 0 && table.entries[table.count] == nullptr) table.count -= 1;
    }
    // Zeroes the caller's variable, so using it again fails lookup instead of reaching the freed
    // slot.
    zkVariable_SetValue_Integer(variable, 0);
    zkVariable_SetValue_Integer(result, 1);
}

ENGINE* CryptoFindEngine(zkProgram program, CryptoState* state, const char* name, int length) {
    // Engines already initialised for this program are reused, found by case-insensitive name.
    for (CryptoEngine* node = state->engines; node != nullptr; node = node->next) {
        if (SameNameNoCase(node->name, name, length)) return node->engine;
    }
    const OpenSSLFunctions& f = state->ssl;
    if (!PlainEngineName(name, length)) {
        // Caps the echoed name at 1000 characters, because a rejected name can be of any length.
        CryptoReport(program, "Failed to load engine '%.*s': %s", length < 1000 ? length : 1000,
                     name, "invalid engine name");
        return nullptr;
    }
    // The engine functions may be absent from the OpenSSL in use, so all three are checked before
    // any call.
    if (f.ENGINE_by_id == nullptr || f.ENGINE_init == nullptr || f.ENGINE_free == nullptr) {
        CryptoReport(program, "Failed to load engine '%.*s': %s", length, name,
                     "engines are not supported by the OpenSSL library in use");
        return nullptr;
    }
    ENGINE* engine = nullptr;
    bool initialised = false;
    char reason[1001] = "";  // copied: a text of the engine's module goes with the engine
    {
        std::lock_guard<std::mutex> loading(engine_loading);
        engine = f.ENGINE_by_id(name);
        // ENGINE_init is called only when the lookup returned an engine.
        initialised = engine != nullptr && f.ENGINE_init(engine) != 0;
        if (!initialised) std::snprintf(reason, sizeof reason, "%s", ReasonText(state));
        // Frees only an engine that was found but failed to initialise.
        if (engine != nullptr && !initialised) f.ENGINE_free(engine);
    }
    if (engine == nullptr) {
        CryptoReport(program, "Failed to load engine '%.*s': %s", length, name, reason);
        return nullptr;
    }
    if (!initialised) {
        CryptoReport(program, "Failed to initialize engine '%.*s': %s", length, name, reason);
        return nullptr;
    }
    auto* node = static_cast<CryptoEngine*>(zkProgram_Allocate(nullptr, sizeof(CryptoEngine)));
    auto* copy = static_cast<char*>(zkProgram_Allocate(program, static_cast<size_t>(length) + 1));
    if (node == nullptr || copy == nullptr) {
        zkProgram_Free(nullptr, node);
        zkProgram_Free(program, copy);
        // Undoes the initialisation before the final free, so a failed allocation leaves no engine
        // held.
        if (f.ENGINE_finish) f.ENGINE_finish(engine);
        f.ENGINE_free(engine);
        return nullptr;
    }
    std::memcpy(copy, name, static_cast<size_t>(length));
    copy[length] = '\0';
    node->engine = engine;
    node->name = copy;
    // New engines go to the head of the list.
    node->next = state->engines;
    state->engines = node;
    return engine;
}

void CryptoStateTeardown(zkProgram program, void* value) {
    auto* state = static_cast<CryptoState*>(value);
    const OpenSSLFunctions& f = state->ssl;
    for (int kind = 0; kind < kCryptoTableCount; kind++) {
        CryptoHandleTable& table = state->tables[kind];
        // Starts at 1 because slot 0 is never used, and skips freed slots.
        for (int n = 1; n <= table.count; n++) {
            if (table.entries[n] == nullptr) continue;
            FreeObject(state, static_cast<CryptoTableKind>(kind), table.entries[n]->object);
            zkProgram_Free(program, table.entries[n]);
        }
    }
    while (state->engines != nullptr) {
        CryptoEngine* node = state->engines;
        state->engines = node->next;
        // Each engine is finished before it is freed, and each call is made only if OpenSSL
        // provides it.
        if (f.ENGINE_finish) f.ENGINE_finish(node->engine);
        if (f.ENGINE_free) f.ENGINE_free(node->engine);
        zkProgram_Free(program, node->name);
        zkProgram_Free(program, node);
    }
    // The slot arrays are released only after every handle they point to, and the state is
    // released last.
    for (CryptoHandleTable& table : state->tables) zkProgram_Free(program, table.entries);
    zkProgram_Free(program, state);
}
