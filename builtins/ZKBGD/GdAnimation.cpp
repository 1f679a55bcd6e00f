// GIF animations: begun, continued and ended in separate calls through a handle of the
// GIF-animation file table or the memory-context table, or written straight to the output.
#include "builtins/ZKBGD/GdBuiltins.h"
#include "builtins/ZKBGD/GdContexts.h"

namespace {

// The add rows: (im, [context,] LocalCM, LeftOfs, TopOfs, Delay, Disposal, previm), with the
// integers from `first` on.
void AddFrame(GdCall& call, gdImagePtr image, gdIOCtx* io, int first) {
    // The add rows put the image at 0. The file and memory rows keep their handle at 1 and pass
    // first = 2, while the output rows pass 1. For a file row, Delay is parameter 5, the disposal
    // 6 and previm 7.
    gdImagePtr previous = call.ImageQuietly(first + 5);
    call.Gd().gdImageGifAnimAddCtx(image, io, call.Int(first), call.Int(first + 1),
                                   call.Int(first + 2), call.Int(first + 3),
                                   GdDisposal(call.Parameter(first + 4)), previous);
}

// An animation whose bytes did not all arrive is broken for good: the call that broke it and
// every later one give -1 and the text. False then.
bool Intact(GdCall& call, const GdFileContext& context) {
    // The libgd GIF animation calls return nothing, so the context's failed flag is the only sign
    // that bytes were lost. Each row checks it after its libgd call.
    if (!context.failed) return true;
    GdReportFileError(call.Program(), call.Result(), "Unable to write output file:", context.file);
    return false;
}
bool Intact(GdCall& call, const GdMemoryContext& context) {
    if (!context.failed) return true;
    GdReportNoMemory(call.Program(), call.Result());
    return false;
}
bool Intact(GdCall& call, const GdOutputContext& context) {
    if (!context.failed) return true;
    GdReport(call.Program(), call.Result(), "Unable to write the image to the output");
    return false;
}

}  // namespace

// Checks that the libgd entry is present, reads the image and path, allocates the record, opens
// the work file, wraps it in a context and writes the GIF header. Only then does it issue a
// handle. Each failure frees what exists so far and reports, so no handle is left behind.
ZK_GD_ROW(bi_gdImageGifAnimBegin) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageGifAnimBeginCtx, "gdImageGifAnimBeginCtx")) return;
    gdImagePtr image = call.Image(0);
    if (image == nullptr) return;
    int length = 0;
    char* path = zkVariable_Value_NS(call.Parameter(1), &length);
    auto* file =
        static_cast<GdAnimationFile*>(zkProgram_Allocate(program, sizeof(GdAnimationFile)));
    // No record exists yet to own the path, so it is freed here.
    if (file == nullptr) {
        zkProgram_Free(program, path);
        GdReportNoMemory(program, result);
        return;
    }
    file->save = WholeFileWork{};
    // From here on the record holds the path, and each later failure frees the record alone.
    file->name = path;
    // Written whole into a work file beside the name, which takes its place when the animation
    // ends: until then the name shows the old file, and an animation never ended leaves it so.
    if (!WholeFileBegin(program, GdLocation(call.Parameter(2)), path ? path : "", length,
                        SavedFile::kUsual, GdReportFileText, result, &file->save)) {
        GdAnimationFileFree(program, file);
        return;
    }
    GdFileInit(&file->context, file->save.file);
    // Parameters 3 and 4 go to libgd as GlobalCM and Loops.
    call.Gd().gdImageGifAnimBeginCtx(image, &file->context.io, call.Int(3), call.Int(4));
    if (!Intact(call, file->context)) {
        GdAnimationFileFree(program, file);
        return;
    }
    // When no handle can be issued, the started animation is freed and no-memory is reported, so
    // the script is never given a handle to it.
    if (!GdIssueHandle(program, &call.State()->files, file, result)) {
        GdAnimationFileFree(program, file);
        GdReportNoMemory(program, result);
    }
}

ZK_GD_ROW(bi_gdImageGifAnimBeginMem) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageGifAnimBeginCtx, "gdImageGifAnimBeginCtx")) return;
    gdImagePtr image = call.Image(0);
    if (image == nullptr) return;
    auto* context =
        static_cast<GdMemoryContext*>(zkProgram_Allocate(program, sizeof(GdMemoryContext)));
    // The context's memory is released only once its writer has started; a failed
    // GdMemoryInitWriter just frees the bare block.
    if (context == nullptr || !GdMemoryInitWriter(context, program)) {
        zkProgram_Free(program, context);
        GdReportNoMemory(program, result);
        return;
    }
    // Parameters 1 and 2 are GlobalCM and Loops; this row takes no file name or location.
    call.Gd().gdImageGifAnimBeginCtx(image, &context->io, call.Int(1), call.Int(2));
    if (!Intact(call, *context)) {
        GdMemoryRelease(context);
        zkProgram_Free(program, context);
        return;
    }
    if (!GdIssueHandle(program, &call.State()->memories, context, result)) {
        GdMemoryRelease(context);
        zkProgram_Free(program, context);
        GdReportNoMemory(program, result);
    }
}

// The context lives on the stack and writes straight to the program's output. Begin, add and end
// each build a fresh one and share no state, so a failure marks only its own call and no handle is
// issued.
ZK_GD_ROW(bi_gdImageGifAnimBeginOutput) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageGifAnimBeginCtx, "gdImageGifAnimBeginCtx")) return;
    gdImagePtr image = call.Image(0);
    if (image == nullptr) return;
    GdOutputContext context;
    GdOutputInit(&context, program);
    call.Gd().gdImageGifAnimBeginCtx(image, &context.io, call.Int(1), call.Int(2));
    Intact(call, context);
}

ZK_GD_ROW(bi_gdImageGifAnimAdd) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageGifAnimAddCtx, "gdImageGifAnimAddCtx")) return;
    gdImagePtr image = call.Image(0);
    if (image == nullptr) return;
    auto* file = static_cast<GdAnimationFile*>(
        GdLookupHandle(program, call.State(), GdTable::kFiles, call.Parameter(1), result));
    if (file == nullptr) return;
    // The frame is written even to a context that is already broken; Intact then reports the
    // failure again.
    AddFrame(call, image, &file->context.io, 2);
    Intact(call, file->context);
}

ZK_GD_ROW(bi_gdImageGifAnimAddMem) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageGifAnimAddCtx, "gdImageGifAnimAddCtx")) return;
    gdImagePtr image = call.Image(0);
    if (image == nullptr) return;
    auto* context = static_cast<GdMemoryContext*>(
        GdLookupHandle(program, call.State(), GdTable::kMemories, call.Parameter(1), result));
    if (context == nullptr) return;
    // Same layout as the file row, with the memory handle at 1.
    AddFrame(call, image, &context->io, 2);
    Intact(call, *context);
}

ZK_GD_ROW(bi_gdImageGifAnimAddOutput) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageGifAnimAddCtx, "gdImageGifAnimAddCtx")) return;
    gdImagePtr image = call.Image(0);
    if (image == nullptr) return;
    GdOutputContext context;
    GdOutputInit(&context, program);
    // There is no handle here, so the frame's integers start at 1.
    AddFrame(call, image, &context.io, 1);
    Intact(call, context);
}

ZK_GD_ROW(bi_gdImageGifAnimEnd) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageGifAnimEndCtx, "gdImageGifAnimEndCtx")) return;
    auto* file = static_cast<GdAnimationFile*>(
        GdLookupHandle(program, call.State(), GdTable::kFiles, call.Parameter(0), result));
    if (file == nullptr) return;
    // The trailer is written and the handle released before the outcome is checked. The handle is
    // gone whether or not the animation is intact, so it cannot be ended twice.
    call.Gd().gdImageGifAnimEndCtx(&file->context.io);
    GdReleaseHandle(&call.State()->files, call.Parameter(0));
    // Only an intact animation is committed to take the name's place; the record is freed in
    // either case.
    if (Intact(call, file->context)) WholeFileCommit(&file->save, GdReportFileText, result);
    GdAnimationFileFree(program, file);
}

ZK_GD_ROW(bi_gdImageGifAnimEndMem) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageGifAnimEndCtx, "gdImageGifAnimEndCtx")) return;
    auto* context = static_cast<GdMemoryContext*>(
        GdLookupHandle(program, call.State(), GdTable::kMemories, call.Parameter(0), result));
    if (context == nullptr) return;
    call.Gd().gdImageGifAnimEndCtx(&context->io);
    GdReleaseHandle(&call.State()->memories, call.Parameter(0));
    if (!Intact(call, *context)) {
        // A broken animation leaves the data parameter empty rather than holding partial bytes.
        zkVariable_SetValue(call.Parameter(1), "", 0);
        GdMemoryRelease(context);
        zkProgram_Free(program, context);
        return;
    }
    // Parameter 1 receives the finished bytes before the context's buffer is released.
    GdMemoryHandTo(context, call.Parameter(1));
    GdMemoryRelease(context);
    zkProgram_Free(program, context);
}

ZK_GD_ROW(bi_gdImageGifAnimEndOutput) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageGifAnimEndCtx, "gdImageGifAnimEndCtx")) return;
    GdOutputContext context;
    GdOutputInit(&context, program);
    // Writes only the GIF trailer to the output; no handle or earlier state is involved.
    call.Gd().gdImageGifAnimEndCtx(&context.io);
    Intact(call, context);
}
