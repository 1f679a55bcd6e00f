/*
 * Adapts three kinds of target to libgd's gdIOCtx callback table: the host's files, buffers in the
 * program's memory, and the program's output. Each callback casts libgd's pointer back to its own
 * context, which relies on io being that context's first member. File contexts read through a
 * block and count written bytes and failures. Memory contexts either read a variable's bytes in
 * place or write into a growing buffer that GdMemoryHandTo gives to a variable or GdMemoryRelease
 * frees. gd_free does nothing, so the caller owns each context and its storage.
 */
#include "builtins/ZKBGD/GdContexts.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The writer's first buffer size and the unit that growth rounds up to; the file read block is
// sized by sizeof f->in instead.
constexpr int32_t kBlock = 1024;

// File context callbacks.
GdFileContext* FileOf(gdIOCtx* io) { return reinterpret_cast<GdFileContext*>(io); }

// Hands out what the block holds, refilling it when empty; a request of a block or more beyond
// that reads straight into the caller's buffer.
int FileGetBuf(gdIOCtx* io, void* buffer, int n) {
    GdFileContext* f = FileOf(io);
    if (n <= 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    int done = 0;
    while (done < n) {
        int held = f->in_length - f->in_position;
        if (held > 0) {
            int take = held < n - done ? held : n - done;
            std::memcpy(out + done, f->in + f->in_position, static_cast<size_t>(take));
            f->in_position += take;
            done += take;
            continue;
        }
        // A large remainder skips the block and saves a copy. It gets a single read, and a short
        // read ends the call with what has been done so far.
        if (n - done >= static_cast<int>(sizeof f->in)) {
            int r = zkFile_Read(f->file, out + done, n - done);
            if (r > 0) done += r;
            break;
        }
        int r = zkFile_Read(f->file, f->in, static_cast<int>(sizeof f->in));
        // At end of file or on an error, the call returns a short count; FileGetC then gives -1.
        if (r <= 0) break;
        f->in_length = r;
        f->in_position = 0;
    }
    return done;
}

int FileGetC(gdIOCtx* io) {
    unsigned char byte = 0;
    return FileGetBuf(io, &byte, 1) == 1 ? byte : -1;
}

int FilePutBuf(gdIOCtx* io, const void* data, int n) {
    int r = zkFile_Write(FileOf(io)->file, data, n);
    if (r >= 0) FileOf(io)->written += r;
    // A short or failed write sets failed, but libgd still receives the count actually written.
    if (r != n) FileOf(io)->failed = 1;
    return r;
}

void FilePutC(gdIOCtx* io, int c) {
    unsigned char byte = static_cast<unsigned char>(c);
    FilePutBuf(io, &byte, 1);
}

int FileSeek(gdIOCtx* io, const int position) {
    GdFileContext* f = FileOf(io);
    // Bytes held in the block belong to the old position, so they are dropped.
    f->in_length = f->in_position = 0;
    return zkFile_Seek(f->file, position) == position ? 1 : 0;
}

// The position libgd has reached: the file's, less what the block holds unread.
long FileTell(gdIOCtx* io) {
    GdFileContext* f = FileOf(io);
    // Example: the file is at 2048 and the block holds 1024 bytes with 100 of them taken. The
    // position libgd sees is 2048 - 924 = 1124.
    return static_cast<long>(zkFile_Tell(f->file) - (f->in_length - f->in_position));
}

void Nothing(gdIOCtx*) {}

// Memory context callbacks.
GdMemoryContext* MemoryOf(gdIOCtx* io) { return reinterpret_cast<GdMemoryContext*>(io); }

// Grows a writer's buffer to hold at least `wanted` bytes: to twice its size, or to `wanted`
// rounded up to a whole block when that is more, so that an encoding of n bytes copies O(n)
// bytes in all. Sizes are kept within 32-bit signed. False when it cannot grow.
bool Grow(GdMemoryContext* m, int64_t wanted) {
    if (wanted > INT_MAX) return false;
    // Examples: at capacity 1024, wanting 1500 gives max(2048, 2048) = 2048. Wanting 5000 gives
    // max(2048, 5120) = 5120.
    int64_t capacity = std::max<int64_t>(2 * static_cast<int64_t>(m->capacity),
                                         (wanted + kBlock - 1) / kBlock * kBlock);
    capacity = std::min<int64_t>(capacity, INT_MAX);
    auto* buffer =
        static_cast<unsigned char*>(zkProgram_Allocate(m->program, static_cast<size_t>(capacity)));
    if (buffer == nullptr) return false;
    std::memcpy(buffer, m->buffer, static_cast<size_t>(m->capacity));
    // The new tail is zeroed, so bytes that a seek past length skips over read as 0.
    std::memset(buffer + m->capacity, 0, static_cast<size_t>(capacity - m->capacity));
    zkProgram_Free(m->program, m->buffer);
    m->buffer = buffer;
    m->capacity = static_cast<int32_t>(capacity);
    return true;
}

int MemoryGetC(gdIOCtx* io) {
    GdMemoryContext* m = MemoryOf(io);
    if (m->position >= m->length) return -1;
    return m->buffer[m->position++];
}

int MemoryGetBuf(gdIOCtx* io, void* buffer, int n) {
    GdMemoryContext* m = MemoryOf(io);
    int available = m->length - m->position;
    if (n > available) n = available;
    if (n <= 0) return 0;
    std::memcpy(buffer, m->buffer + m->position, static_cast<size_t>(n));
    m->position += n;
    return n;
}

int MemoryPutBuf(gdIOCtx* io, const void* data, int n) {
    GdMemoryContext* m = MemoryOf(io);
    // Reader contexts refuse writes; their buffer is the variable's.
    if (m->read_only || n <= 0) return 0;
    if (static_cast<int64_t>(m->capacity) < static_cast<int64_t>(m->position) + n &&
        !Grow(m, static_cast<int64_t>(m->position) + n)) {
        m->failed = 1;
        return 0;
    }
    if (static_cast<int64_t>(m->capacity) < static_cast<int64_t>(m->position) + n) {
        m->failed = 1;
        return 0;
    }
    std::memcpy(m->buffer + m->position, data, static_cast<size_t>(n));
    m->position += n;
    // A write after a backward seek extends length only if it goes past the old end.
    if (m->position > m->length) m->length = m->position;
    m->written += n;
    return n;
}

void MemoryPutC(gdIOCtx* io, int c) {
    unsigned char byte = static_cast<unsigned char>(c);
    MemoryPutBuf(io, &byte, 1);
}

int MemorySeek(gdIOCtx* io, const int position) {
    GdMemoryContext* m = MemoryOf(io);
    if (position < 0) return 0;
    // A writer grows so that position stays inside its buffer. A reader cannot move past its own
    // bytes.
    if (position >= m->capacity) {
        if (m->read_only) return 0;
        if (!Grow(m, static_cast<int64_t>(position) + 1)) {
            m->failed = 1;
            return 0;
        }
    }
    // Skipped bytes count as written data, and are zeros.
    if (position > m->length) m->length = position;
    m->position = position;
    return 1;
}

long MemoryTell(gdIOCtx* io) { return MemoryOf(io)->position; }

// Output context callbacks.
GdOutputContext* OutputOf(gdIOCtx* io) { return reinterpret_cast<GdOutputContext*>(io); }

int OutputPutBuf(gdIOCtx* io, const void* data, int n) {
    int r = zkProgram_Output(OutputOf(io)->program, static_cast<const char*>(data), n);
    if (r >= 0) OutputOf(io)->written += r;
    if (r != n) OutputOf(io)->failed = 1;
    return r;
}

void OutputPutC(gdIOCtx* io, int c) {
    char byte = static_cast<char>(c);
    OutputPutBuf(io, &byte, 1);
}

}  // namespace

void GdFileInit(GdFileContext* context, zkFile file) {
    std::memset(context, 0, sizeof *context);
    context->io.getC = FileGetC;
    context->io.getBuf = FileGetBuf;
    context->io.putC = FilePutC;
    context->io.putBuf = FilePutBuf;
    context->io.seek = FileSeek;
    context->io.tell = FileTell;
    context->io.gd_free = Nothing;
    context->file = file;
}

void GdAnimationFileFree(zkProgram program, GdAnimationFile* file) {
    WholeFileEnd(&file->save);
    zkProgram_Free(program, file->name);
    zkProgram_Free(program, file);
}

static void InitMemoryCallbacks(GdMemoryContext* context, zkProgram program) {
    std::memset(context, 0, sizeof *context);
    context->io.getC = MemoryGetC;
    context->io.getBuf = MemoryGetBuf;
    context->io.putC = MemoryPutC;
    context->io.putBuf = MemoryPutBuf;
    context->io.seek = MemorySeek;
    context->io.tell = MemoryTell;
    context->io.gd_free = Nothing;
    context->program = program;
}

void GdMemoryInitReader(GdMemoryContext* context, zkProgram program, zkVariable variable) {
    InitMemoryCallbacks(context, program);
    int length = 0;
    char* bytes = zkVariable_Value(variable, &length);
    // buffer points into the variable's storage, and read_only keeps both writes and
    // GdMemoryRelease away from it.
    context->read_only = 1;
    context->buffer = reinterpret_cast<unsigned char*>(bytes);
    // Null bytes give an empty reader.
    context->capacity = bytes ? length : 0;
    context->length = context->capacity;
}

bool GdMemoryInitWriter(GdMemoryContext* context, zkProgram program) {
    InitMemoryCallbacks(context, program);
    context->buffer = static_cast<unsigned char*>(zkProgram_Allocate(program, kBlock));
    if (context->buffer == nullptr) return false;
    std::memset(context->buffer, 0, kBlock);
    context->capacity = kBlock;
    return true;
}

void GdMemoryHandTo(GdMemoryContext* context, zkVariable variable) {
    if (context->read_only) {
        zkVariable_SetValue(variable, reinterpret_cast<char*>(context->buffer), context->length);
        return;
    }
    if (context->buffer == nullptr) return;
    // The host keeps a NUL after every value: leave room for it.
    if (context->length >= context->capacity &&
        !Grow(context, static_cast<int64_t>(context->length) + 1)) {
        // If there is no room for the terminator, the bytes are copied into the variable and the
        // buffer is freed instead.
        zkVariable_SetValue(variable, reinterpret_cast<char*>(context->buffer), context->length);
        GdMemoryRelease(context);
        return;
    }
    context->buffer[context->length] = 0;
    zkVariable_SetValue_Nocopy(variable, reinterpret_cast<char*>(context->buffer), context->length,
                               context->capacity);
    context->buffer = nullptr;
}

void GdMemoryRelease(GdMemoryContext* context) {
    if (!context->read_only && context->buffer != nullptr) {
        zkProgram_Free(context->program, context->buffer);
    }
    context->buffer = nullptr;
}

void GdOutputInit(GdOutputContext* context, zkProgram program) {
    std::memset(context, 0, sizeof *context);
    // getC, getBuf and seek are left null, so this context can only be written.
    context->io.putC = OutputPutC;
    context->io.putBuf = OutputPutBuf;
    context->io.gd_free = Nothing;
    context->program = program;
}
