/*
 * Keeps one GdState per program, built on first use and found again through a cached pointer or
 * the host's persistent store, and torn down by the host through Teardown. Build binds libgd
 * through the host's "GD" system library and sets up three handle tables. Each table maps small
 * integer handles to library pointers for scripts: GdIssueHandle hands them out, GdLookupHandle
 * checks them, and GdReleaseHandle clears them. Every failure path goes through StoreText, which
 * files the last-error text under one persistent key. Helpers turn script values into libgd
 * arguments: keyword words, arc-style lists, point arrays and rectangles.
 */
#include "builtins/ZKBGD/GdState.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "builtins/ZKBGD/GdContexts.h"
#include "builtins/ZKBGD/GdMessages.h"

namespace {

// Each length is the key's character count without the terminating NUL, so it must change with the
// key.
constexpr char kStateKey[] = "Zirk-LibGD";
constexpr int kStateKeyLength = 10;
constexpr char kErrorKey[] = "Zirk-LIBGD-Error";
constexpr int kErrorKeyLength = 16;
// Formatted reports are cut to 8191 characters plus NUL; file-error messages and reasons are each
// cut to 512.
constexpr int kReportSize = 8192;
constexpr int kFileErrorPart = 512;

// First capacity and growth step of each table; slot 0 is unused, so 16 slots hold 15 images
// before growing.
constexpr int32_t kImageStep = 16;
constexpr int32_t kContextStep = 4;

void FreeText(zkProgram program, void* text) { zkProgram_Free(program, text); }

// When memory runs out, even for the report's own text, this one stands in: it needs none.
char no_memory_text[] = "Out of memory";
// Free callback for the static fallback text, so the host never frees storage it does not own.
void KeepText(zkProgram, void*) {}

// A null text means its allocation failed; the static "Out of memory" is registered in its place,
// so some message is always stored.
void StoreText(zkProgram program, char* text) {
    if (text != nullptr) {
        zkProgram_Register_Persistent(program, kErrorKey, kErrorKeyLength, text, FreeText);
    } else {
        zkProgram_Register_Persistent(program, kErrorKey, kErrorKeyLength, no_memory_text,
                                      KeepText);
    }
}

// Zeroed slots mark every handle free; step is the first capacity, so a table grows by 16 or 4
// slots each time.
bool InitTable(zkProgram program, GdHandleTable* table, int32_t capacity) {
    size_t size = sizeof(void*) * static_cast<size_t>(capacity);
    table->slots = static_cast<void**>(zkProgram_Allocate(program, size));
    if (table->slots == nullptr) return false;
    std::memset(table->slots, 0, size);
    table->capacity = capacity;
    table->count = 0;
    table->step = capacity;
    return true;
}

void FreeTables(zkProgram program, GdState* state) {
    zkProgram_Free(program, state->images.slots);
    zkProgram_Free(program, state->files.slots);
    zkProgram_Free(program, state->memories.slots);
}

// Registered with the state: destroys live images (only if gdImageDestroy can be bound), ends
// animation records, frees tables and the state block. Slots 1..count are the only ones ever
// filled.
void Teardown(zkProgram program, void* value) {
    auto* state = static_cast<GdState*>(value);
    if (GdBind(program, state, &state->gd.gdImageDestroy, "gdImageDestroy", nullptr)) {
        for (int32_t i = 1; i <= state->images.count; i++) {
            if (state->images.slots[i] != nullptr) {
                state->gd.gdImageDestroy(static_cast<gdImagePtr>(state->images.slots[i]));
            }
        }
    }
    for (int32_t i = 1; i <= state->files.count; i++) {
        // An animation never ended leaves the file as it was.
        if (auto* file = static_cast<GdAnimationFile*>(state->files.slots[i])) {
            GdAnimationFileFree(program, file);
        }
    }
    for (int32_t i = 1; i <= state->memories.count; i++) {
        if (auto* context = static_cast<GdMemoryContext*>(state->memories.slots[i])) {
            GdMemoryRelease(context);
            zkProgram_Free(program, context);
        }
    }
    FreeTables(program, state);
    zkProgram_Free(program, state);
}

bool Build(zkProgram program, GdState* state, zkVariable result) {
    // Zeroing makes every function slot null, so GdBindAddress treats each as unbound, and any
    // table not yet set up stays null.
    std::memset(state, 0, sizeof *state);
    if (zkProgram_SystemLibrary_IsRegistered(program, "GD") == 0) {
        GdReport(program, result, "System library \"GD\" is not registered");
        return false;
    }
    state->library = zkProgram_SystemLibrary(program, "GD");
    if (state->library == nullptr) {
        GdReport(program, result, "Failed to load system library \"GD\"");
        return false;
    }
    // gdFree is not called; finding it shows that the library is libgd.
    if (!GdBind(program, state, &state->gd.gdFree, "gdFree", nullptr)) {
        GdReport(program, result, "Unable to load function 'gdFree'");
        return false;
    }
    // Both are optional: a libgd without them still loads, and the flags record what is present.
    bool fontconfig =
        GdBind(program, state, &state->gd.gdFTUseFontConfig, "gdFTUseFontConfig", nullptr);
    bool truecolor = GdBind(program, state, &state->gd.gdImageCreateTrueColor,
                            "gdImageCreateTrueColor", nullptr);
    GdSetUpLibrary(program, state);
    // Short-circuiting calls gdFTUseFontConfig only when it was bound; enabling must return
    // nonzero.
    state->fontconfig = fontconfig && state->gd.gdFTUseFontConfig(1) != 0;
    state->truecolor = truecolor;
    if (!InitTable(program, &state->images, kImageStep) ||
        !InitTable(program, &state->files, kContextStep) ||
        !InitTable(program, &state->memories, kContextStep)) {
        FreeTables(program, state);
        GdReportNoMemory(program, result);
        return false;
    }
    return true;
}

// Exact match: same length and bytes, so "gdTiledX" or "gdtiled" does not match.
bool Keyword(zkVariable variable, const char* word) {
    int length = 0;
    const char* text = zkVariable_Value(variable, &length);
    return text != nullptr && static_cast<size_t>(length) == std::strlen(word) &&
           std::memcmp(text, word, static_cast<size_t>(length)) == 0;
}

struct Word {
    const char* text;
    int value;
};

// Words are tried first; any other text, such as "3", falls back to the variable's integer value.
template <size_t N>
int Convert(zkVariable variable, const Word (&words)[N]) {
    for (const Word& word : words) {
        if (Keyword(variable, word.text)) return word.value;
    }
    return zkVariable_Value_Integer(variable);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The final 1 asks the host to create a missing member, which then reads as 0.
int ReadMember(zkVariable structure, const char* name) {
    return zkVariable_Value_Integer(
        zkVariable_Struct_Member(name, static_cast<int>(std::strlen(name)), structure, 1));
}

}  // namespace

// Fast path returns the per-call cache; otherwise a state stored earlier is reused, and only a
// fresh one is built and registered. Whenever this returns non-null, the cache, if given, is
// filled.
GdState* GdStateAccess(zkProgram program, void** cache, zkVariable result) {
    if (cache != nullptr && *cache != nullptr) return static_cast<GdState*>(*cache);
    auto* state =
        static_cast<GdState*>(zkProgram_Lookup_Persistent(program, kStateKey, kStateKeyLength));
    if (state == nullptr) {
        state = static_cast<GdState*>(zkProgram_Allocate(program, sizeof(GdState)));
        if (state == nullptr) {
            GdReportNoMemory(program, result);
            return nullptr;
        }
        // Build has already reported why; the half-built block is not registered, so the next call
        // tries again.
        if (!Build(program, state, result)) {
            zkProgram_Free(program, state);
            return nullptr;
        }
        zkProgram_Register_Persistent(program, kStateKey, kStateKeyLength, state, Teardown);
    }
    if (cache != nullptr) *cache = state;
    return state;
}

// An already-filled slot returns true without a lookup, so binding on every call costs one check.
bool GdBindAddress(zkProgram program, GdState* state, void** slot, const char* name,
                   zkVariable result) {
    if (*slot != nullptr) return true;
    void* address = zkSystemLibrary_GetFunction(state->library, name);
    if (address == nullptr) {
        // Tried only when the plain name is absent and GdDecoratedName offers another spelling.
        if (const char* decorated = GdDecoratedName(name)) {
            address = zkSystemLibrary_GetFunction(state->library, decorated);
        }
    }
    if (address == nullptr) {
        GdReport(program, result, "Unable to load function '%.100s'", name);
        return false;
    }
    *slot = address;
    return true;
}

void GdReport(zkProgram program, zkVariable result, const char* format, ...) {
    auto* text = static_cast<char*>(zkProgram_Allocate(program, kReportSize));
    if (text != nullptr) {
        // Zeroing first keeps the buffer terminated even if formatting writes nothing.
        std::memset(text, 0, kReportSize);
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, kReportSize, format, arguments);
        va_end(arguments);
    }
    StoreText(program, text);
    if (result != nullptr) zkVariable_SetValue_Integer(result, -1);
}

void GdReportFileError(zkProgram program, zkVariable result, const char* message, zkFile file) {
    GdReportFileText(program, result, message, zkFile_Error(program, file, nullptr));
}

// Builds "message reason" in a buffer sized to fit: message, blank, reason and NUL.
void GdReportFileText(zkProgram program, zkVariable result, const char* message,
                      const char* reason) {
    int length = reason != nullptr ? static_cast<int>(std::strlen(reason)) : 0;
    if (length > kFileErrorPart) length = kFileErrorPart;
    size_t size = std::strlen(message) + static_cast<size_t>(length) + 2;
    // Caps the message part at 512 to match "%.512s"; e.g. an 11-char message and a 20-char reason
    // give size 33.
    if (size > kFileErrorPart + static_cast<size_t>(length) + 2) {
        size = kFileErrorPart + static_cast<size_t>(length) + 2;
    }
    auto* text = static_cast<char*>(zkProgram_Allocate(program, size));
    if (text != nullptr) {
        std::snprintf(text, size, "%.512s %.*s", message, length, reason ? reason : "");
    }
    StoreText(program, text);
    if (result != nullptr) zkVariable_SetValue_Integer(result, -1);
}

void GdReportNoMemory(zkProgram program, zkVariable result) {
    GdReport(program, result, "%s", no_memory_text);
}

GdHandleTable* GdTableOf(GdState* state, GdTable table) {
    switch (table) {
        case GdTable::kImages:
            return &state->images;
        case GdTable::kFiles:
            return &state->files;
        case GdTable::kMemories:
            return &state->memories;
    }
    return nullptr;
}

// Handles run from 1 to capacity - 1. Example, capacity 16: count 14 gives handle 15; at count 15
// a freed slot below count is reused; if none, the table grows to 32 and handle 16 is issued.
bool GdIssueHandle(zkProgram program, GdHandleTable* table, void* pointer, zkVariable result) {
    int32_t handle = 0;
    if (table->count < table->capacity - 1) {
        handle = table->count + 1;
    } else {
        // Reuses a slot GdReleaseHandle cleared, keeping the table from growing while handles are
        // freed.
        for (int32_t i = 1; i < table->count; i++) {
            if (table->slots[i] == nullptr) {
                handle = i;
                break;
            }
        }
    }
    if (handle == 0) {
        // Refuses growth that would overflow int32 capacity; the caller sees false as with a
        // failed allocation.
        if (table->capacity > INT32_MAX - table->step) return false;
        size_t old_size = sizeof(void*) * static_cast<size_t>(table->capacity);
        size_t size = sizeof(void*) * static_cast<size_t>(table->capacity + table->step);
        auto** slots = static_cast<void**>(zkProgram_Allocate(program, size));
        if (slots == nullptr) return false;
        std::memset(slots, 0, size);
        // Copies old slots into the zeroed larger block, so existing handles stay valid and new
        // slots are free.
        std::memcpy(slots, table->slots, old_size);
        zkProgram_Free(program, table->slots);
        table->slots = slots;
        table->capacity += table->step;
        handle = table->count + 1;
    }
    // count only rises, marking the highest slot Teardown must visit.
    if (handle > table->count) table->count = handle;
    table->slots[handle] = pointer;
    zkVariable_SetValue_Integer(result, handle);
    return true;
}

void* GdLookupHandle(zkProgram program, GdState* state, GdTable table, zkVariable handle,
                     zkVariable result) {
    const GdHandleTable* t = GdTableOf(state, table);
    int value = zkVariable_Value_Integer(handle);
    // Rejects 0, negatives, values past the table and released slots alike, with one message per
    // table kind.
    if (value > 0 && value < t->capacity && t->slots[value] != nullptr) return t->slots[value];
    GdReport(program, result,
             table == GdTable::kImages ? "Invalid gdImage reference"
                                       : "Invalid GIF animation context reference");
    return nullptr;
}

// Only clears the slot; it frees nothing and leaves count alone, so the handle becomes reusable.
void GdReleaseHandle(GdHandleTable* table, zkVariable handle) {
    int value = zkVariable_Value_Integer(handle);
    if (value > 0 && value < table->capacity) table->slots[value] = nullptr;
}

int GdColour(zkVariable variable) {
    static const Word kWords[] = {{"gdStyled", -2}, {"gdBrushed", -3},     {"gdStyledBrushed", -4},
                                  {"gdTiled", -5},  {"gdTransparent", -6}, {"gdAntiAliased", -7}};
    return Convert(variable, kWords);
}

int GdCropMode(zkVariable variable) {
    static const Word kWords[] = {{"GD_CROP_DEFAULT", 0},
                                  {"GD_CROP_TRANSPARENT", 1},
                                  {"GD_CROP_BLACK", 2},
                                  {"GD_CROP_WHITE", 3},
                                  {"GD_CROP_SIDES", 4}};
    return Convert(variable, kWords);
}

int GdDisposal(zkVariable variable) {
    static const Word kWords[] = {{"gdDisposalUnknown", 0},
                                  {"gdDisposalNone", 1},
                                  {"gdDisposalRestoreBackground", 2},
                                  {"gdDisposalRestorePrevious", 3}};
    return Convert(variable, kWords);
}

int GdArcStyle(zkVariable variable) {
    int length = 0;
    const char* text = variable ? zkVariable_Value(variable, &length) : nullptr;
    return text ? GdArcStyle(text, length) : 0;
}

// Splits at commas, trims blanks from each piece and ORs the bits of exact matches; unknown pieces
// add nothing. Example: "gdChord, gdEdged" gives 1 | 4 = 5.
int GdArcStyle(const char* text, int length) {
    static const Word kWords[] = {{"gdChord", 1}, {"gdNoFill", 2}, {"gdEdged", 4}};
    int style = 0;
    int start = 0;
    // The loop runs while start <= length, so the piece after the last comma is also checked;
    // empty text yields one empty piece and style 0.
    while (start <= length) {
        int end = start;
        while (end < length && text[end] != ',') end++;
        int first = start, last = end;
        while (first < last && IsBlank(text[first])) first++;
        while (last > first && IsBlank(text[last - 1])) last--;
        for (const Word& word : kWords) {
            size_t word_length = std::strlen(word.text);
            if (static_cast<size_t>(last - first) == word_length &&
                std::memcmp(text + first, word.text, word_length) == 0) {
                style |= word.value;
            }
        }
        start = end + 1;
    }
    return style;
}

int GdMissingElement(zkVariable array, int n) {
    int used = zkVariable_ElementsUsed(array);
    // Checks at most one element past those used; e.g. used 3 and n 10 checks 1..4, and a null
    // element 4 returns 4.
    int last = n <= used ? n : used + 1;
    for (int i = 1; i <= last; i++) {
        if (zkVariable_Array_Element(i, array, 0) == nullptr) return i;
    }
    return 0;
}

void GdReadPoints(zkVariable array, int n, gdPoint* points) {
    for (int i = 0; i < n; i++) {
        zkVariable element = zkVariable_Array_Element(i + 1, array, 0);
        points[i].x = ReadMember(element, "x");
        points[i].y = ReadMember(element, "y");
    }
}

void GdReadRectangle(zkVariable structure, gdRect* rectangle) {
    rectangle->x = ReadMember(structure, "x");
    rectangle->y = ReadMember(structure, "y");
    rectangle->width = ReadMember(structure, "width");
    rectangle->height = ReadMember(structure, "height");
}

// Only exactly six characters can match; letters are lowered one by one, so "Script" and "SCRIPT"
// pick the script location.
int GdLocation(zkVariable variable) {
    int length = 0;
    const char* text = zkVariable_Value(variable, &length);
    if (text == nullptr || length != 6) return kHostLocationData;
    for (int i = 0; i < 6; i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "script"[i]) return kHostLocationData;
    }
    return kHostLocationScript;
}
