// The image library's per-program state: the host's handle of the system library "GD", what the
// installed libgd supports, the handle tables of images and GIF-animation contexts, and the libgd
// functions bound so far. One block of program memory, kept by the host as the persistent value
// "Zirk-LibGD" and torn down when the program ends.
//
// Failures store a last-error text under "Zirk-LIBGD-Error" and set the call's return variable
// to -1; a success never clears the text.
#pragma once

#include <cstdint>

#include "builtins/ZKBGD/GdFunctions.h"
#include "hostbinding/HostInterface.h"

// Slot 0 is never used; empty slots are null; count is the highest handle issued and never
// falls.
struct GdHandleTable {
    void** slots;
    int32_t capacity;
    int32_t count;
    int32_t step;  // growth step, also the first capacity
};

struct GdState {
    zkSystemLibrary library;
    uint8_t fontconfig;  // gdFTUseFontConfig(1) succeeded: the text rows may run
    uint8_t truecolor;   // gdImageCreateTrueColor exists
    GdHandleTable images;
    GdHandleTable files;     // GIF animations into files: GdFileContext records
    GdHandleTable memories;  // GIF animations into memory: GdMemoryContext records
    GdFunctions gd;
};

enum class GdTable { kImages, kFiles, kMemories };

// The program's state, built on first use; null with the reason reported (and the return
// variable, when given, set to -1).
GdState* GdStateAccess(zkProgram program, void** cache, zkVariable result);

// Makes sure the function is bound: from the host's library by its name, else by its decorated
// name. False with "Unable to load function '<name>'" reported.
bool GdBindAddress(zkProgram program, GdState* state, void** slot, const char* name,
                   zkVariable result);
template <typename F>
bool GdBind(zkProgram program, GdState* state, F* slot, const char* name, zkVariable result) {
    return GdBindAddress(program, state, reinterpret_cast<void**>(slot), name, result);
}

// Stores the formatted last-error text; sets the return variable, when given, to -1.
void GdReport(zkProgram program, zkVariable result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The message, a blank and the host's last file-error text: the file's own when a file is
// given, else that of the program's last file function.
void GdReportFileError(zkProgram program, zkVariable result, const char* message,
                       zkFile file = nullptr);
// The message, a blank and the reason (null: none).
void GdReportFileText(zkProgram program, zkVariable result, const char* message,
                      const char* reason);
// "Out of memory": an allocation of the library or of libgd failed.
void GdReportNoMemory(zkProgram program, zkVariable result);

// Stores the pointer under a new handle and writes the handle into the return variable. False
// (nothing stored) when memory runs out.
bool GdIssueHandle(zkProgram program, GdHandleTable* table, void* pointer, zkVariable result);
// The pointer under the handle the variable holds, or null with "Invalid gdImage reference"
// (images) or "Invalid GIF animation context reference" reported.
void* GdLookupHandle(zkProgram program, GdState* state, GdTable table, zkVariable handle,
                     zkVariable result);
void GdReleaseHandle(GdHandleTable* table, zkVariable handle);
GdHandleTable* GdTableOf(GdState* state, GdTable table);

// Keyword converters: the word's number for a text that is exactly one of the converter's words,
// else the variable's integer value.
int GdColour(zkVariable variable);
int GdCropMode(zkVariable variable);
int GdDisposal(zkVariable variable);
// A comma-separated list of "gdChord", "gdNoFill" and "gdEdged" as flag bits.
int GdArcStyle(zkVariable variable);
int GdArcStyle(const char* text, int length);

// The first of elements 1..n that the array lacks, or 0 when it has them all. Looks at no more
// elements than the array has, whatever n is.
int GdMissingElement(zkVariable array, int n);
// Reads elements 1..n of an array as points {x, y}; members missing from an element are created
// and read as 0. REQUIRES: the array has the n elements (GdMissingElement).
void GdReadPoints(zkVariable array, int n, gdPoint* points);
// Reads a structure {x, y, width, height}, creating missing members.
void GdReadRectangle(zkVariable structure, gdRect* rectangle);

// 1 for the script directory when the value is "script" in any case, else 2 (data).
int GdLocation(zkVariable variable);
