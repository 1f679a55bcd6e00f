// Creating images, loading them from files and memory, destroying them, encoding them into
// files, script variables and the program output, and GIF animations kept open across calls.
#include "builtins/ZKBGD/GdBuiltins.h"
#include "builtins/ZKBGD/GdContexts.h"

namespace {

constexpr int kOpenRead = 1;
// Write, create and truncate: a shorter image must not keep the tail of the file it replaces.
constexpr int kOpenReplace = 2 | 4 | 8;

using Loader = decltype(&::gdImageCreateFromPngCtx);
using PartLoader = decltype(&::gdImageCreateFromGd2PartCtx);

// A file of the program's storage named by a filename and a location parameter.
struct HostPath {
    HostPath(zkProgram program, zkVariable name, zkVariable location)
        : program_(program), location(GdLocation(location)) {
        path = zkVariable_Value_NS(name, &length);
        if (path == nullptr) length = 0;
    }
    ~HostPath() { zkProgram_Free(program_, path); }
    HostPath(const HostPath&) = delete;
    HostPath& operator=(const HostPath&) = delete;

    zkFile Open(int mode) const {
        return zkFile_Open(program_, location, path ? path : "", length, mode);
    }

    zkProgram program_;
    int location;
    char* path = nullptr;
    int length = 0;
};

void LoadFromFile(GdCall& call, Loader loader, PartLoader part_loader) {
    HostPath path(call.Program(), call.Parameter(0), call.Parameter(1));
    zkFile file = path.Open(kOpenRead);
    if (file == nullptr) {
        GdReportFileError(call.Program(), call.Result(), "Unable to open input file:");
        return;
    }
    GdFileContext context;
    GdFileInit(&context, file);
    gdImagePtr image =
        part_loader ? part_loader(&context.io, call.Int(2), call.Int(3), call.Int(4), call.Int(5))
                    : loader(&context.io);
    zkFile_Close(file);
    call.SetNewImage(image);
}

void LoadFromMemory(GdCall& call, Loader loader, PartLoader part_loader) {
    GdMemoryContext context;
    GdMemoryInitReader(&context, call.Program(), call.Parameter(0));
    gdImagePtr image =
        part_loader ? part_loader(&context.io, call.Int(1), call.Int(2), call.Int(3), call.Int(4))
                    : loader(&context.io);
    call.SetNewImage(image);
}

#define ZK_GD_LOAD_ROWS(file_row, memory_row, function)             \
    ZK_GD_BUILTIN(file_row) {                                       \
        GdCall call(program, parameters, result, cache);            \
        if (!call.Begin(&GdFunctions::function, #function)) return; \
        LoadFromFile(call, call.Gd().function, nullptr);            \
    }                                                               \
    ZK_GD_BUILTIN(memory_row) {                                     \
        GdCall call(program, parameters, result, cache);            \
        if (!call.Begin(&GdFunctions::function, #function)) return; \
        LoadFromMemory(call, call.Gd().function, nullptr);          \
    }

enum class Target { kFile, kMemory, kOutput };

void ReportNoAvif(GdCall& call) {
    GdReport(call.Program(), call.Result(), "The AVIF file type is not supported");
}

// Looks the image up and writes it to the row's target; `at` is the index of the filename
// (file rows) or of the output variable (memory rows). Only the AVIF rows check that anything
// was written: a libgd without AVIF writes nothing.
template <typename Write>
void Save(GdCall& call, Target target, int at, bool avif, Write write) {
    gdImagePtr image = call.Image(0);
    if (image == nullptr) return;
    if (target == Target::kFile) {
        HostPath path(call.Program(), call.Parameter(at), call.Parameter(at + 1));
        zkFile file = path.Open(kOpenReplace);
        if (file == nullptr) {
            GdReportFileError(call.Program(), call.Result(), "Unable to create output file:");
            return;
        }
        GdFileContext context;
        GdFileInit(&context, file);
        write(image, &context.io);
        zkFile_Close(file);
        if (avif && context.written == 0) {
            zkFile_Delete(call.Program(), path.location, path.path ? path.path : "", path.length);
            ReportNoAvif(call);
        }
    } else if (target == Target::kMemory) {
        GdMemoryContext context;
        if (!GdMemoryInitWriter(&context, call.Program())) return;
        write(image, &context.io);
        GdMemoryHandTo(&context, call.Parameter(at));
        GdMemoryRelease(&context);
        if (avif && context.written == 0) ReportNoAvif(call);
    } else {
        GdOutputContext context;
        GdOutputInit(&context, call.Program());
        write(image, &context.io);
        if (avif && context.written == 0) ReportNoAvif(call);
    }
}

template <decltype(&::gdImagePngCtx) GdFunctions::*Function>
void SaveWith(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
              const char* name, Target target, int at) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(Function, name)) return;
    auto write = call.Gd().*Function;
    Save(call, target, at, false, [write](gdImagePtr image, gdIOCtx* io) { write(image, io); });
}

// With a quality after the target: JPEG and WebP, (im, filename, location, quality),
// (im, output*, quality), (im, quality).
template <decltype(&::gdImageJpegCtx) GdFunctions::*Function>
void SaveWithQuality(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
                     const char* name, Target target) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(Function, name)) return;
    auto write = call.Gd().*Function;
    int quality_at = target == Target::kFile ? 3 : target == Target::kMemory ? 2 : 1;
    Save(call, target, 1, false, [&call, write, quality_at](gdImagePtr image, gdIOCtx* io) {
        write(image, io, call.Int(quality_at));
    });
}

void SaveAvif(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
              Target target) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageAvifCtx, "gdImageAvifCtx")) return;
    int quality_at = target == Target::kFile ? 3 : target == Target::kMemory ? 2 : 1;
    Save(call, target, 1, true, [&call, quality_at](gdImagePtr image, gdIOCtx* io) {
        call.Gd().gdImageAvifCtx(image, io, call.Int(quality_at), call.Int(quality_at + 1));
    });
}

void SaveWbmp(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
              Target target) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageWBMPCtx, "gdImageWBMPCtx")) return;
    Save(call, target, 2, false, [&call](gdImagePtr image, gdIOCtx* io) {
        call.Gd().gdImageWBMPCtx(image, call.Colour(1), io);
    });
}

}  // namespace

ZK_GD_BUILTIN(bi_gdImageCreate) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageCreate, "gdImageCreate")) return;
    call.SetNewImage(call.Gd().gdImageCreate(call.Int(0), call.Int(1)));
}

ZK_GD_BUILTIN(bi_gdImageCreateTrueColor) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageCreateTrueColor, "gdImageCreateTrueColor")) return;
    call.SetNewImage(call.Gd().gdImageCreateTrueColor(call.Int(0), call.Int(1)));
}

ZK_GD_LOAD_ROWS(bi_gdImageCreateFromPng, bi_gdImageCreateFromPngMem, gdImageCreateFromPngCtx)
ZK_GD_LOAD_ROWS(bi_gdImageCreateFromGif, bi_gdImageCreateFromGifMem, gdImageCreateFromGifCtx)
ZK_GD_LOAD_ROWS(bi_gdImageCreateFromWBMP, bi_gdImageCreateFromWBMPMem, gdImageCreateFromWBMPCtx)
ZK_GD_LOAD_ROWS(bi_gdImageCreateFromJpeg, bi_gdImageCreateFromJpegMem, gdImageCreateFromJpegCtx)
ZK_GD_LOAD_ROWS(GdCreateFromWebp, GdCreateFromWebpMem, gdImageCreateFromWebpCtx)
ZK_GD_LOAD_ROWS(GdCreateFromAvif, GdCreateFromAvifMem, gdImageCreateFromAvifCtx)
ZK_GD_LOAD_ROWS(bi_gdImageCreateFromGd, bi_gdImageCreateFromGdMem, gdImageCreateFromGdCtx)
ZK_GD_LOAD_ROWS(bi_gdImageCreateFromGd2, bi_gdImageCreateFromGd2Mem, gdImageCreateFromGd2Ctx)

ZK_GD_BUILTIN(bi_gdImageCreateFromGd2Part) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageCreateFromGd2PartCtx, "gdImageCreateFromGd2PartCtx")) {
        return;
    }
    LoadFromFile(call, nullptr, call.Gd().gdImageCreateFromGd2PartCtx);
}

ZK_GD_BUILTIN(bi_gdImageCreateFromGd2PartMem) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageCreateFromGd2PartCtx, "gdImageCreateFromGd2PartCtx")) {
        return;
    }
    LoadFromMemory(call, nullptr, call.Gd().gdImageCreateFromGd2PartCtx);
}

ZK_GD_BUILTIN(bi_gdImageDestroy) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageDestroy, "gdImageDestroy")) return;
    gdImagePtr image = call.Image(0);
    if (image == nullptr) return;
    // Other images may use this one as their brush or tile; libgd would draw from freed memory.
    GdHandleTable& images = call.State()->images;
    for (int32_t i = 1; i <= images.count; i++) {
        auto* other = static_cast<gdImagePtr>(images.slots[i]);
        if (other == nullptr || other == image) continue;
        if (other->brush == image) other->brush = nullptr;
        if (other->tile == image) other->tile = nullptr;
    }
    call.Gd().gdImageDestroy(image);
    GdReleaseHandle(&images, call.Parameter(0));
}

ZK_GD_BUILTIN(bi_gdImagePng) {
    SaveWith<&GdFunctions::gdImagePngCtx>(program, parameters, result, cache, "gdImagePngCtx",
                                          Target::kFile, 1);
}
ZK_GD_BUILTIN(bi_gdImagePngMem) {
    SaveWith<&GdFunctions::gdImagePngCtx>(program, parameters, result, cache, "gdImagePngCtx",
                                          Target::kMemory, 1);
}
ZK_GD_BUILTIN(bi_gdImagePngOutput) {
    SaveWith<&GdFunctions::gdImagePngCtx>(program, parameters, result, cache, "gdImagePngCtx",
                                          Target::kOutput, 0);
}
ZK_GD_BUILTIN(bi_gdImageGif) {
    SaveWith<&GdFunctions::gdImageGifCtx>(program, parameters, result, cache, "gdImageGifCtx",
                                          Target::kFile, 1);
}
ZK_GD_BUILTIN(bi_gdImageGifMem) {
    SaveWith<&GdFunctions::gdImageGifCtx>(program, parameters, result, cache, "gdImageGifCtx",
                                          Target::kMemory, 1);
}
ZK_GD_BUILTIN(bi_gdImageGifOutput) {
    SaveWith<&GdFunctions::gdImageGifCtx>(program, parameters, result, cache, "gdImageGifCtx",
                                          Target::kOutput, 0);
}
ZK_GD_BUILTIN(bi_gdImageWBMP) { SaveWbmp(program, parameters, result, cache, Target::kFile); }
ZK_GD_BUILTIN(bi_gdImageWBMPMem) { SaveWbmp(program, parameters, result, cache, Target::kMemory); }
ZK_GD_BUILTIN(bi_gdImageWBMPOutput) {
    SaveWbmp(program, parameters, result, cache, Target::kOutput);
}
ZK_GD_BUILTIN(bi_gdImageJpeg) {
    SaveWithQuality<&GdFunctions::gdImageJpegCtx>(program, parameters, result, cache,
                                                  "gdImageJpegCtx", Target::kFile);
}
ZK_GD_BUILTIN(bi_gdImageJpegMem) {
    SaveWithQuality<&GdFunctions::gdImageJpegCtx>(program, parameters, result, cache,
                                                  "gdImageJpegCtx", Target::kMemory);
}
ZK_GD_BUILTIN(bi_gdImageJpegOutput) {
    SaveWithQuality<&GdFunctions::gdImageJpegCtx>(program, parameters, result, cache,
                                                  "gdImageJpegCtx", Target::kOutput);
}
ZK_GD_BUILTIN(GdWebp) {
    SaveWithQuality<&GdFunctions::gdImageWebpCtx>(program, parameters, result, cache,
                                                  "gdImageWebpCtx", Target::kFile);
}
ZK_GD_BUILTIN(GdWebpMem) {
    SaveWithQuality<&GdFunctions::gdImageWebpCtx>(program, parameters, result, cache,
                                                  "gdImageWebpCtx", Target::kMemory);
}
ZK_GD_BUILTIN(GdWebpOutput) {
    SaveWithQuality<&GdFunctions::gdImageWebpCtx>(program, parameters, result, cache,
                                                  "gdImageWebpCtx", Target::kOutput);
}
ZK_GD_BUILTIN(GdAvif) { SaveAvif(program, parameters, result, cache, Target::kFile); }
ZK_GD_BUILTIN(GdAvifMem) { SaveAvif(program, parameters, result, cache, Target::kMemory); }
ZK_GD_BUILTIN(GdAvifOutput) { SaveAvif(program, parameters, result, cache, Target::kOutput); }
