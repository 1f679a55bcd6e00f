// The libgd I/O contexts of the image library: over a host file, over bytes in memory (a reader
// over a variable's own bytes, or a growing writer), and onto the program's output. Each record
// begins with libgd's context, so that libgd's pointer is the record's.
#pragma once

#include <gd_io.h>

#include <cstdint>

#include "builtins/WholeFileSave.h"
#include "hostbinding/HostInterface.h"

// `written` counts the bytes that reached the target; `failed` is set by the first write (or
// seek) that did not take all its bytes, so that a cut-short encoding is never taken as whole.
// Reads go through `in`, a block at a time: libgd's decoders read a byte per call.
struct GdFileContext {
    gdIOCtx io;
    zkFile file;
    int32_t written;
    int32_t failed;
    int32_t in_length;    // bytes of the file held in `in`
    int32_t in_position;  // the next of them to hand out
    unsigned char in[16384];
};

// A GIF animation written to a file: the file context over the work file of a whole-file save
// (builtins/WholeFileSave.h), so that the name shows the animation only once it is ended whole,
// and the name it is saved as (program memory). The context comes first: libgd's pointer is the
// record's.
struct GdAnimationFile {
    GdFileContext context;
    WholeFileWork save;
    char* name;
};

struct GdMemoryContext {
    gdIOCtx io;
    zkProgram program;
    int32_t read_only;  // 1 for a reader over a variable's bytes
    unsigned char* buffer;
    int32_t capacity;
    int32_t length;  // bytes of valid data
    int32_t position;
    int32_t written;
    int32_t failed;  // a write or seek found no memory
};

struct GdOutputContext {
    gdIOCtx io;
    zkProgram program;
    int32_t written;
    int32_t failed;
};

void GdFileInit(GdFileContext* context, zkFile file);
// Ends the animation's save (its work file removed unless it became the file) and frees it.
void GdAnimationFileFree(zkProgram program, GdAnimationFile* file);

// A reader over the variable's own bytes, which it never changes or frees.
void GdMemoryInitReader(GdMemoryContext* context, zkProgram program, zkVariable variable);
// A writer with a first buffer of 1024 zeroed bytes, doubled as it fills. False when memory
// runs out.
bool GdMemoryInitWriter(GdMemoryContext* context, zkProgram program);
// The bytes into the variable: a reader's copied, a writer's block handed over and forgotten.
void GdMemoryHandTo(GdMemoryContext* context, zkVariable variable);
// Frees a writer's buffer unless it was handed over.
void GdMemoryRelease(GdMemoryContext* context);

void GdOutputInit(GdOutputContext* context, zkProgram program);
