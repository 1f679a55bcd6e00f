// Creating images, loading them from files and memory, destroying them, encoding them into
// files, script variables and the program output, and GIF animations kept open across calls.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "builtins/WholeFileSave.h"
#include "builtins/ZKBGD/GdBuiltins.h"
#include "builtins/ZKBGD/GdContexts.h"
#include "builtins/ZKBGD/GdImageSize.h"

namespace {

constexpr int kOpenRead = 1;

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

// Refuses, with -1 and a text, an image whose header declares more than kGdPixelLimit pixels
// or kGdRowLimit rows; and, with 0 as libgd would give, a WBMP file too short for its pixels
// and an AVIF or PNG file (of `length` bytes) whose boxes, items or chunks reach past its end.
bool WithinPixelLimit(GdCall& call, GdFormat format, const GdPeek& peek, int64_t length) {
    GdDeclared declared = GdDeclaredSize(format, peek);
    if (!call.SizeFits(declared.pixels, declared.rows)) return false;
    if (format == GdFormat::kWbmp && GdWbmpTooShort(peek)) {
        GdReport(call.Program(), nullptr, "The WBMP data ends before its last pixel");
        call.SetInt(0);
        return false;
    }
    if (format == GdFormat::kAvif && GdAvifReadsPastEnd(peek, length)) {
        GdReport(call.Program(), nullptr,
                 "The AVIF data ends before the boxes or items it declares");
        call.SetInt(0);
        return false;
    }
    if (format == GdFormat::kPng && GdPngReadsPastEnd(peek, length)) {
        GdReport(call.Program(), nullptr, "The PNG data ends before the chunks it declares");
        call.SetInt(0);
        return false;
    }
    return true;
}

void LoadFromFile(GdCall& call, GdFormat format, Loader loader, PartLoader part_loader) {
    HostPath path(call.Program(), call.Parameter(0), call.Parameter(1));
    zkFile file = path.Open(kOpenRead);
    if (file == nullptr) {
        GdReportFileError(call.Program(), call.Result(), "Unable to open input file:");
        return;
    }
    GdPeek peek = [file](int64_t offset, unsigned char* buffer, int n) {
        return zkFile_Seek(file, offset) == offset ? zkFile_Read(file, buffer, n) : 0;
    };
    bool fits = WithinPixelLimit(call, format, peek, zkFile_Length(file));
    if (fits && zkFile_Seek(file, 0) != 0) {
        GdReportFileError(call.Program(), call.Result(), "Unable to read input file:", file);
        fits = false;
    }
    if (!fits) {
        zkFile_Close(file);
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

void LoadFromMemory(GdCall& call, GdFormat format, Loader loader, PartLoader part_loader) {
    GdMemoryContext context;
    GdMemoryInitReader(&context, call.Program(), call.Parameter(0));
    GdPeek peek = [&context](int64_t offset, unsigned char* buffer, int n) {
        if (offset < 0 || offset >= context.length) return 0;
        int available = static_cast<int>(std::min<int64_t>(n, context.length - offset));
        std::memcpy(buffer, context.buffer + offset, static_cast<size_t>(available));
        return available;
    };
    if (!WithinPixelLimit(call, format, peek, context.length)) return;
    gdImagePtr image =
        part_loader ? part_loader(&context.io, call.Int(1), call.Int(2), call.Int(3), call.Int(4))
                    : loader(&context.io);
    call.SetNewImage(image);
}

#define ZK_GD_LOAD_ROWS(file_row, memory_row, function, format)              \
    ZK_GD_ROW(file_row) {                                                    \
        GdCall call(program, parameters, result, cache);                     \
        if (!call.Begin(&GdFunctions::function, #function)) return;          \
        LoadFromFile(call, GdFormat::format, call.Gd().function, nullptr);   \
    }                                                                        \
    ZK_GD_ROW(memory_row) {                                                  \
        GdCall call(program, parameters, result, cache);                     \
        if (!call.Begin(&GdFunctions::function, #function)) return;          \
        LoadFromMemory(call, GdFormat::format, call.Gd().function, nullptr); \
    }

enum class Target { kFile, kMemory, kOutput };

// What the PNG and AVIF rows add to the common checks of a save.
enum class Format { kOther, kPng, kAvif };

constexpr char kNoAvif[] = "The AVIF file type is not supported";

// An encoder that wrote nothing failed: libgd returns no result, but most encoders say why.
// The AVIF rows keep their own text for a libgd that writes no AVIF at all.
void ReportNothingWritten(GdCall& call, Format format) {
    const char* reason = call.LibgdMessage();
    if (format == Format::kAvif && reason == nullptr) {
        GdReport(call.Program(), call.Result(), "%s", kNoAvif);
        return;
    }
    GdReport(call.Program(), call.Result(), "Unable to encode image: %.512s",
             reason ? reason : "the encoder wrote nothing");
}

// The encoding is made in memory first (as large as the pixel limit lets an image be), so that
// a failed encoding never touches the file; only an encoding whole and not empty is saved.
template <typename Write>
void SaveToFile(GdCall& call, gdImagePtr image, int at, Format format, Write write) {
    zkProgram program = call.Program();
    GdMemoryContext encoded;
    if (!GdMemoryInitWriter(&encoded, program)) {
        GdReportNoMemory(program, call.Result());
        return;
    }
    write(image, &encoded.io);
    if (encoded.failed) {
        GdReportNoMemory(program, call.Result());
    } else if (encoded.written == 0) {
        ReportNothingWritten(call, format);
    } else {
        HostPath path(program, call.Parameter(at), call.Parameter(at + 1));
        SaveWholeFile(program, path.location, path.path, path.length, encoded.buffer,
                      encoded.length, SavedFile::kUsual, GdReportFileText, call.Result());
    }
    GdMemoryRelease(&encoded);
}

// A failed encoding leaves the output variable empty.
template <typename Write>
void SaveToMemory(GdCall& call, gdImagePtr image, int at, Format format, Write write) {
    GdMemoryContext context;
    bool ready = GdMemoryInitWriter(&context, call.Program());
    if (ready) write(image, &context.io);
    if (!ready || context.failed) {
        GdReportNoMemory(call.Program(), call.Result());
    } else if (context.written == 0) {
        ReportNothingWritten(call, format);
    } else {
        GdMemoryHandTo(&context, call.Parameter(at));
        GdMemoryRelease(&context);
        return;
    }
    GdMemoryRelease(&context);
    zkVariable_SetValue(call.Parameter(at), "", 0);
}

// What reached the output stays there; a failure is still reported.
template <typename Write>
void SaveToOutput(GdCall& call, gdImagePtr image, Format format, Write write) {
    GdOutputContext context;
    GdOutputInit(&context, call.Program());
    write(image, &context.io);
    if (context.failed) {
        GdReport(call.Program(), call.Result(), "Unable to write the image to the output");
    } else if (context.written == 0) {
        ReportNothingWritten(call, format);
    }
}

// Whether a palette image holds a pixel whose colour is not in its palette: an index at or
// beyond its colour count, or one of a colour given back (an open slot).
bool UsesColoursBeyondPalette(gdImagePtr image) {
    // Without colours libgd refuses the image itself, and says why.
    if (image->colorsTotal == 0) return false;
    bool outside[gdMaxColors];
    bool any = false;
    for (int i = 0; i < gdMaxColors; i++) {
        outside[i] = i >= image->colorsTotal || image->open[i] != 0;
        any = any || outside[i];
    }
    if (!any) return false;
    for (int y = 0; y < image->sy; y++) {
        const unsigned char* row = image->pixels[y];
        for (int x = 0; x < image->sx; x++) {
            if (outside[row[x]]) return true;
        }
    }
    return false;
}

// Looks the image up and writes it to the row's target; `at` is the index of the filename
// (file rows) or of the output variable (memory rows). A save that writes nothing, or not all
// it wrote, fails with -1 and its text.
template <typename Write>
void Save(GdCall& call, Target target, int at, Format format, Write write) {
    gdImagePtr image = call.Image(0);
    if (image == nullptr) return;
    // libgd refuses palette images as AVIF without a word; say so before any file is touched.
    const char* refusal = nullptr;
    if (format == Format::kAvif && !image->trueColor) {
        refusal = "Palette images cannot be written as AVIF";
    } else if (format == Format::kPng && !image->trueColor && UsesColoursBeyondPalette(image)) {
        // libgd writes such pixels past the palette, or through a colour map it never set;
        // libpng may then stop the encoding halfway, the half file was taken as whole, and
        // libgd lost its copy of the rows.
        refusal = "Unable to encode image: a pixel's colour is not in the palette";
    }
    if (refusal != nullptr) {
        GdReport(call.Program(), call.Result(), "%s", refusal);
        if (target == Target::kMemory) zkVariable_SetValue(call.Parameter(at), "", 0);
        return;
    }
    if (target == Target::kFile) {
        SaveToFile(call, image, at, format, write);
    } else if (target == Target::kMemory) {
        SaveToMemory(call, image, at, format, write);
    } else {
        SaveToOutput(call, image, format, write);
    }
}

template <decltype(&::gdImagePngCtx) GdFunctions::*Function>
void SaveWith(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
              const char* name, Target target, int at) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(Function, name)) return;
    auto write = call.Gd().*Function;
    const Format format = Function == &GdFunctions::gdImagePngCtx ? Format::kPng : Format::kOther;
    Save(call, target, at, format, [write](gdImagePtr image, gdIOCtx* io) { write(image, io); });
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
    Save(call, target, 1, Format::kOther,
         [&call, write, quality_at](gdImagePtr image, gdIOCtx* io) {
             write(image, io, call.Int(quality_at));
         });
}

void SaveAvif(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
              Target target) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageAvifCtx, "gdImageAvifCtx")) return;
    int quality_at = target == Target::kFile ? 3 : target == Target::kMemory ? 2 : 1;
    Save(call, target, 1, Format::kAvif, [&call, quality_at](gdImagePtr image, gdIOCtx* io) {
        call.Gd().gdImageAvifCtx(image, io, call.Int(quality_at), call.Int(quality_at + 1));
    });
}

void SaveWbmp(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache,
              Target target) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageWBMPCtx, "gdImageWBMPCtx")) return;
    Save(call, target, 2, Format::kOther, [&call](gdImagePtr image, gdIOCtx* io) {
        call.Gd().gdImageWBMPCtx(image, call.Colour(1), io);
    });
}

}  // namespace

ZK_GD_ROW(bi_gdImageCreate) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageCreate, "gdImageCreate")) return;
    if (!call.NewImageFits(call.Int(0), call.Int(1))) return;
    call.SetNewImage(call.Gd().gdImageCreate(call.Int(0), call.Int(1)));
}

ZK_GD_ROW(bi_gdImageCreateTrueColor) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageCreateTrueColor, "gdImageCreateTrueColor")) return;
    if (!call.NewImageFits(call.Int(0), call.Int(1))) return;
    call.SetNewImage(call.Gd().gdImageCreateTrueColor(call.Int(0), call.Int(1)));
}

ZK_GD_LOAD_ROWS(bi_gdImageCreateFromPng, bi_gdImageCreateFromPngMem, gdImageCreateFromPngCtx, kPng)
ZK_GD_LOAD_ROWS(bi_gdImageCreateFromGif, bi_gdImageCreateFromGifMem, gdImageCreateFromGifCtx, kGif)
ZK_GD_LOAD_ROWS(bi_gdImageCreateFromWBMP, bi_gdImageCreateFromWBMPMem, gdImageCreateFromWBMPCtx,
                kWbmp)
ZK_GD_LOAD_ROWS(bi_gdImageCreateFromJpeg, bi_gdImageCreateFromJpegMem, gdImageCreateFromJpegCtx,
                kJpeg)
ZK_GD_LOAD_ROWS(GdCreateFromWebp, GdCreateFromWebpMem, gdImageCreateFromWebpCtx, kWebp)
ZK_GD_LOAD_ROWS(GdCreateFromAvif, GdCreateFromAvifMem, gdImageCreateFromAvifCtx, kAvif)
ZK_GD_LOAD_ROWS(bi_gdImageCreateFromGd, bi_gdImageCreateFromGdMem, gdImageCreateFromGdCtx, kOther)
ZK_GD_LOAD_ROWS(bi_gdImageCreateFromGd2, bi_gdImageCreateFromGd2Mem, gdImageCreateFromGd2Ctx,
                kOther)

ZK_GD_ROW(bi_gdImageCreateFromGd2Part) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageCreateFromGd2PartCtx, "gdImageCreateFromGd2PartCtx")) {
        return;
    }
    if (!call.NewImageFits(call.Int(4), call.Int(5))) return;
    LoadFromFile(call, GdFormat::kOther, nullptr, call.Gd().gdImageCreateFromGd2PartCtx);
}

ZK_GD_ROW(bi_gdImageCreateFromGd2PartMem) {
    GdCall call(program, parameters, result, cache);
    if (!call.Begin(&GdFunctions::gdImageCreateFromGd2PartCtx, "gdImageCreateFromGd2PartCtx")) {
        return;
    }
    if (!call.NewImageFits(call.Int(3), call.Int(4))) return;
    LoadFromMemory(call, GdFormat::kOther, nullptr, call.Gd().gdImageCreateFromGd2PartCtx);
}

ZK_GD_ROW(bi_gdImageDestroy) {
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

ZK_GD_ROW(bi_gdImagePng) {
    SaveWith<&GdFunctions::gdImagePngCtx>(program, parameters, result, cache, "gdImagePngCtx",
                                          Target::kFile, 1);
}
ZK_GD_ROW(bi_gdImagePngMem) {
    SaveWith<&GdFunctions::gdImagePngCtx>(program, parameters, result, cache, "gdImagePngCtx",
                                          Target::kMemory, 1);
}
ZK_GD_ROW(bi_gdImagePngOutput) {
    SaveWith<&GdFunctions::gdImagePngCtx>(program, parameters, result, cache, "gdImagePngCtx",
                                          Target::kOutput, 0);
}
ZK_GD_ROW(bi_gdImageGif) {
    SaveWith<&GdFunctions::gdImageGifCtx>(program, parameters, result, cache, "gdImageGifCtx",
                                          Target::kFile, 1);
}
ZK_GD_ROW(bi_gdImageGifMem) {
    SaveWith<&GdFunctions::gdImageGifCtx>(program, parameters, result, cache, "gdImageGifCtx",
                                          Target::kMemory, 1);
}
ZK_GD_ROW(bi_gdImageGifOutput) {
    SaveWith<&GdFunctions::gdImageGifCtx>(program, parameters, result, cache, "gdImageGifCtx",
                                          Target::kOutput, 0);
}
ZK_GD_ROW(bi_gdImageWBMP) { SaveWbmp(program, parameters, result, cache, Target::kFile); }
ZK_GD_ROW(bi_gdImageWBMPMem) { SaveWbmp(program, parameters, result, cache, Target::kMemory); }
ZK_GD_ROW(bi_gdImageWBMPOutput) { SaveWbmp(program, parameters, result, cache, Target::kOutput); }
ZK_GD_ROW(bi_gdImageJpeg) {
    SaveWithQuality<&GdFunctions::gdImageJpegCtx>(program, parameters, result, cache,
                                                  "gdImageJpegCtx", Target::kFile);
}
ZK_GD_ROW(bi_gdImageJpegMem) {
    SaveWithQuality<&GdFunctions::gdImageJpegCtx>(program, parameters, result, cache,
                                                  "gdImageJpegCtx", Target::kMemory);
}
ZK_GD_ROW(bi_gdImageJpegOutput) {
    SaveWithQuality<&GdFunctions::gdImageJpegCtx>(program, parameters, result, cache,
                                                  "gdImageJpegCtx", Target::kOutput);
}
ZK_GD_ROW(GdWebp) {
    SaveWithQuality<&GdFunctions::gdImageWebpCtx>(program, parameters, result, cache,
                                                  "gdImageWebpCtx", Target::kFile);
}
ZK_GD_ROW(GdWebpMem) {
    SaveWithQuality<&GdFunctions::gdImageWebpCtx>(program, parameters, result, cache,
                                                  "gdImageWebpCtx", Target::kMemory);
}
ZK_GD_ROW(GdWebpOutput) {
    SaveWithQuality<&GdFunctions::gdImageWebpCtx>(program, parameters, result, cache,
                                                  "gdImageWebpCtx", Target::kOutput);
}
ZK_GD_ROW(GdAvif) { SaveAvif(program, parameters, result, cache, Target::kFile); }
ZK_GD_ROW(GdAvifMem) { SaveAvif(program, parameters, result, cache, Target::kMemory); }
ZK_GD_ROW(GdAvifOutput) { SaveAvif(program, parameters, result, cache, Target::kOutput); }
