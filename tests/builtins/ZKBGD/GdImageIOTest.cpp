// Images created, loaded and saved through files, memory and the program output in every
// format, GIF animations across calls, and the file and AVIF failures.
#include <gd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/builtins/ZKBGD/GdTest.h"
#include "tests/builtins/support/FileSizeLimit.h"
#include "tests/builtins/support/HostFileModes.h"

namespace {

// Gives `file` to the user nobody (65534), where this process may, and nobody is another user.
bool GiveToNobody(const std::string& file) {
    return geteuid() != 65534 && chown(file.c_str(), 65534, 65534) == 0;
}

class GdImageIOTest : public GdTest {
   protected:
    // A red 4 x 3 truecolor image.
    int Sample() {
        int im = Create(4, 3, true);
        Call("gdImageFilledRectangle", {Int(im), Int(0), Int(0), Int(3), Int(2), Int(0xFF0000)});
        return im;
    }
    int Load(const char* row, std::initializer_list<Variable*> arguments) {
        return Call(row, arguments).Integer();
    }
    // The file row and its memory row both give no image (0) for `data`, with `text`.
    void ExpectNoImage(const std::string& row, const std::string& data, const std::string& text) {
        EXPECT_EQ(Load((row + "Mem").c_str(), {Var(data)}), 0) << row;
        EXPECT_EQ(StoredError(), text) << row;
        Call("gdClearLastError", {});
        data_.Write("cut.img", data);
        EXPECT_EQ(Load(row.c_str(), {Var("cut.img"), Var("data")}), 0) << row;
        EXPECT_EQ(StoredError(), text) << row;
        Call("gdClearLastError", {});
    }
};

TEST_F(GdImageIOTest, EveryFormatRoundTripsThroughMemory) {
    const struct {
        const char* save;
        const char* load;
        std::string magic;
        bool exact;
        int extra;  // quality (and speed) arguments, -1 for none
    } cases[] = {
        {"gdImagePngMem", "gdImageCreateFromPngMem", "\x89PNG\r\n\x1a\n", true, -1},
        {"gdImageGifMem", "gdImageCreateFromGifMem", "GIF8", false, -1},  // 256 colours
        {"gdImageJpegMem", "gdImageCreateFromJpegMem", "\xff\xd8\xff", false, 90},
        {"gdImageWebpMem", "gdImageCreateFromWebpMem", "RIFF", false, 100},
        {"gdImageAvifMem", "gdImageCreateFromAvifMem", std::string("\0\0\0", 3), false, 90},
    };
    int im = Sample();
    for (const auto& c : cases) {
        Variable* output = Var();
        Result saved = c.extra < 0 ? Call(c.save, {Int(im), output})
                                   : Call(c.save, {Int(im), output, Int(c.extra), Int(10)});
        EXPECT_TRUE(saved.Unset()) << c.save;
        EXPECT_EQ(Text(output).substr(0, c.magic.size()), c.magic) << c.save;
        int loaded = Load(c.load, {output});
        ASSERT_GT(loaded, 0) << c.load;
        EXPECT_EQ(Call("gdImageSX", {Int(loaded)}).Integer(), 4);
        EXPECT_EQ(Call("gdImageSY", {Int(loaded)}).Integer(), 3);
        int pixel = Call("gdImageGetTrueColorPixel", {Int(loaded), Int(1), Int(2)}).Integer();
        if (c.exact) {
            EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000) << c.load;
        }
        EXPECT_GT((pixel >> 16) & 0xFF, 0x80) << c.load;
    }
    // WBMP is one bit deep: the foreground colour becomes black.
    Variable* wbmp = Var();
    Call("gdImageWBMPMem", {Int(im), Int(0xFF0000), wbmp});
    int loaded = Load("gdImageCreateFromWBMPMem", {wbmp});
    ASSERT_GT(loaded, 0);
    EXPECT_EQ(Call("gdImageSX", {Int(loaded)}).Integer(), 4);
    // A reader over nothing gives no image, and no message.
    EXPECT_EQ(Load("gdImageCreateFromPngMem", {Var("")}), 0);
    EXPECT_EQ(Load("gdImageCreateFromPngMem", {Var("not an image")}), 0);
    EXPECT_FALSE(HasStoredError());
}

// A few bytes can declare an image of gigabytes: headers above the pixel limit are refused
// before libgd allocates anything, from memory and from files alike.
TEST_F(GdImageIOTest, ImagesAboveThePixelLimitAreRefused) {
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    auto le16 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    std::string gif = "GIF89a" + le16(46000) + le16(46000) + std::string("\0\0\0", 3) + "," +
                      le16(0) + le16(0) + le16(46000) + le16(46000) +
                      std::string("\0\2\2\4\1\0;", 7);
    gif.resize(48, '\0');
    // Type 0, header 0, width 4, height 101,000,000 in seven-bit groups, then some pixels.
    std::string wbmp = std::string("\0\0\4", 3) + "\xB0\x94\xB5\x40" + std::string(28, '\xAA');
    std::string png = "\x89PNG\r\n\x1a\n" + be32(13) + "IHDR" + be32(100000) + be32(100000) +
                      std::string("\x08\x02\0\0\0", 5) + be32(0);
    std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string("\0\x10JFIF", 6) +
                       std::string(10, '\0') + "\xFF\xC0" + std::string("\0\x11\x08", 3) +
                       "\xFD\xE8\xFD\xE8" + std::string("\x03\x01\x11\0\x02\x11\0\x03\x11\0", 10);
    std::string webp_lossless = "RIFF" + std::string("\x20\0\0\0", 4) + "WEBPVP8L" +
                                std::string("\x10\0\0\0\x2f", 5) + "\xff\xff\xff\x0f" +
                                std::string(12, '\0');
    // Found by fuzzing: a bare lossless bitstream in the container, with no chunk around it.
    std::string webp_bare = "RIFF" + std::string("\x5c\0\0\0", 4) + "WEBP" +
                            "\x2f\xff\xff\xff\x0f" + std::string(18, '\0');
    // The same, cut after the bitstream's header: shorter than a chunk's header would be.
    std::string webp_bare_short = webp_bare.substr(0, 17);
    std::string webp_extended = "RIFF" + std::string("\x20\0\0\0", 4) + "WEBPVP8X" +
                                std::string("\x0a\0\0\0\0\0\0\0", 8) +
                                std::string("\x1f\x4e\0\x1f\x4e\0", 6) + std::string(8, '\0');
    std::string avif = be32(24) + "ftypavif" + std::string(12, '\0') + be32(20) + "ispe" + be32(0) +
                       be32(30000) + be32(30000) + std::string(16, '\0');
    const struct {
        const char* load;
        std::string data;
    } cases[] = {
        {"gdImageCreateFromGif", gif},
        {"gdImageCreateFromWBMP", wbmp},
        {"gdImageCreateFromPng", png},
        {"gdImageCreateFromJpeg", jpeg},
        {"gdImageCreateFromWebp", webp_lossless},
        {"gdImageCreateFromWebp", webp_extended},
        {"gdImageCreateFromWebp", webp_bare},
        {"gdImageCreateFromWebp", webp_bare_short},
        {"gdImageCreateFromAvif", avif},
    };
    const std::string text = "The image has more than 67108864 pixels";
    for (const auto& c : cases) {
        std::string memory_row = std::string(c.load) + "Mem";
        EXPECT_EQ(Load(memory_row.c_str(), {Var(c.data)}), -1) << memory_row;
        EXPECT_EQ(StoredError(), text) << memory_row;
        Call("gdClearLastError", {});
        data_.Write("bomb", c.data);
        EXPECT_EQ(Load(c.load, {Var("bomb"), Var("data")}), -1) << c.load;
        EXPECT_EQ(StoredError(), text) << c.load;
        Call("gdClearLastError", {});
    }
    EXPECT_EQ(program_->OpenFiles(), 0);
    EXPECT_EQ(Load("gdImageCreate", {Int(46000), Int(46000)}), -1);
    EXPECT_EQ(StoredError(), text);
    EXPECT_EQ(Load("gdImageCreateTrueColor", {Int(8193), Int(8192)}), -1);
    EXPECT_EQ(Load("gdImageCreateTrueColor", {Int(1), Int(INT_MAX)}), -1);
    // Below the limit a WBMP file must still hold its pixels (a byte a row here): libgd would
    // allocate them all before it found the end.
    std::string short_wbmp = std::string("\0\0\4\x87\x68", 5) + std::string(999, '\x0F');
    EXPECT_EQ(Load("gdImageCreateFromWBMPMem", {Var(short_wbmp)}), 0);
    EXPECT_EQ(StoredError(), "The WBMP data ends before its last pixel");
    int whole = Load("gdImageCreateFromWBMPMem", {Var(short_wbmp + "\x0F")});
    EXPECT_GT(whole, 0);
    EXPECT_EQ(Call("gdImageSY", {Int(whole)}).Integer(), 1000);
}

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(GD_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Headers that libjpeg and libwebp read past a plain scan: bytes before a JPEG frame header
// that libjpeg skips, however many segments come first, and a WebP bitstream without its
// container. And every row that makes a new image keeps the limit.
TEST_F(GdImageIOTest, EveryPathToANewImageKeepsThePixelLimit) {
    std::string plain = Fixture("jpeg-10000-plain.jpg");
    ASSERT_EQ(plain.size(), 204u);
    size_t frame = plain.find("\xFF\xC0");
    std::string segments = plain.substr(0, frame);
    for (int i = 0; i < 5000; i++) segments += std::string("\xFF\xFE\0\x02", 4);
    segments += plain.substr(frame);
    const struct {
        const char* what;
        std::string data;
        const char* row;
    } cases[] = {
        {"plain", plain, "gdImageCreateFromJpeg"},
        {"stray byte", Fixture("jpeg-10000-stray-byte.jpg"), "gdImageCreateFromJpeg"},
        {"FF 00", Fixture("jpeg-10000-ff00.jpg"), "gdImageCreateFromJpeg"},
        {"5000 segments", segments, "gdImageCreateFromJpeg"},
        {"fill bytes and restart markers",
         plain.substr(0, frame) + "\xFF\xFF\xFF\xD3\x01\xFF\x01" + plain.substr(frame),
         "gdImageCreateFromJpeg"},
        {"raw lossless WebP", Fixture("webp-raw-vp8l-16384.webp"), "gdImageCreateFromWebp"},
        {"lossless WebP", Fixture("webp-riff-vp8l-16384.webp"), "gdImageCreateFromWebp"},
    };
    const std::string text = "The image has more than 67108864 pixels";
    for (const auto& c : cases) {
        std::string memory_row = std::string(c.row) + "Mem";
        EXPECT_EQ(Load(memory_row.c_str(), {Var(c.data)}), -1) << c.what;
        EXPECT_EQ(StoredError(), text) << c.what;
        Call("gdClearLastError", {});
        data_.Write("bomb", c.data);
        EXPECT_EQ(Load(c.row, {Var("bomb"), Var("data")}), -1) << c.what;
        EXPECT_EQ(StoredError(), text) << c.what;
        Call("gdClearLastError", {});
    }
    // The same layout at 16 x 16 loads.
    int control = Load("gdImageCreateFromJpegMem", {Var(Fixture("jpeg-16-control.jpg"))});
    ASSERT_GT(control, 0);
    EXPECT_EQ(Call("gdImageSX", {Int(control)}).Integer(), 16);
    // Rows that make an image from another.
    int small = Create(1, 1, true);
    Variable* rectangle = Var();
    for (auto [name, value] : {std::pair{"x", 0}, {"y", 0}, {"width", 12000}, {"height", 12000}}) {
        zkVariable_SetValue_Integer(
            zkVariable_Struct_Member(name, static_cast<int>(strlen(name)), Handle(rectangle), 1),
            value);
    }
    EXPECT_EQ(Call("gdImageCrop", {Int(small), rectangle}).Integer(), -1);
    EXPECT_EQ(StoredError(), text);
    Call("gdClearLastError", {});
    EXPECT_EQ(Call("gdImageCreateFromGd2PartMem",
                   {Var("gd2 data"), Int(0), Int(0), Int(10000), Int(10000)})
                  .Integer(),
              -1);
    EXPECT_EQ(StoredError(), text);
}

TEST_F(GdImageIOTest, GdFormatRowsReachLibgd) {
    // Debian's libgd is built without its own GD and GD2 formats: every loader answers 0, which
    // the rows pass on with libgd's warning as the last-error text (and nothing on standard
    // error). A missing file is still the host's failure.
    data_.Write("image.gd2", "gd2\0not really");
    const char* gd = "GD image support has been disabled";
    const char* gd2 = "GD2 image support has been disabled";
    const struct {
        const char* row;
        std::initializer_list<Variable*> arguments;
        const char* text;
    } cases[] = {
        {"gdImageCreateFromGdMem", {Var("gd data")}, gd},
        {"gdImageCreateFromGd2Mem", {Var("gd2 data")}, gd2},
        {"gdImageCreateFromGd2PartMem", {Var("gd2 data"), Int(0), Int(0), Int(2), Int(2)}, gd2},
        {"gdImageCreateFromGd", {Var("image.gd2"), Var("data")}, gd},
        {"gdImageCreateFromGd2", {Var("image.gd2"), Var("data")}, gd2},
        {"gdImageCreateFromGd2Part",
         {Var("image.gd2"), Var("data"), Int(0), Int(0), Int(2), Int(2)},
         gd2},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Call(c.row, c.arguments).Integer(), 0) << c.row;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.row;
        EXPECT_EQ(StoredError(), c.text) << c.row;
    }
    EXPECT_EQ(Call("gdImageCreateFromGd2Part",
                   {Var("missing.gd2"), Var("data"), Int(0), Int(0), Int(2), Int(2)})
                  .Integer(),
              -1);
}

TEST_F(GdImageIOTest, FilesInEitherDirectory) {
    int im = Sample();
    const struct {
        const char* save;
        const char* load;
        const char* location;
        TempDir* directory;
    } cases[] = {
        {"gdImagePng", "gdImageCreateFromPng", "data", &data_},
        {"gdImageGif", "gdImageCreateFromGif", "SCRIPT", &scripts_},
        {"gdImagePng", "gdImageCreateFromPng", "scripts", &data_},
        {"gdImagePng", "gdImageCreateFromPng", "", &data_},
    };
    for (const auto& c : cases) {
        // A longer file in place: nothing of it may remain after the image.
        c.directory->Write("out.img", std::string(50000, '#'));
        EXPECT_TRUE(Call(c.save, {Int(im), Var("out.img"), Var(c.location)}).Unset());
        std::string written = TempDir::Read(*c.directory / "out.img");
        EXPECT_LT(written.size(), 50000u) << c.location;
        int loaded = Load(c.load, {Var("out.img"), Var(c.location)});
        EXPECT_GT(loaded, 0) << c.location;
    }
    Variable* jpeg_quality = Int(50);
    EXPECT_TRUE(Call("gdImageJpeg", {Int(im), Var("a.jpg"), Var("data"), jpeg_quality}).Unset());
    EXPECT_GT(Load("gdImageCreateFromJpeg", {Var("a.jpg"), Var("data")}), 0);
    EXPECT_TRUE(Call("gdImageWBMP", {Int(im), Int(0), Var("a.wbmp"), Var("data")}).Unset());
    EXPECT_GT(Load("gdImageCreateFromWBMP", {Var("a.wbmp"), Var("data")}), 0);
}

TEST_F(GdImageIOTest, FileFailuresCarryTheHostsText) {
    Result missing = Call("gdImageCreateFromPng", {Var("missing.png"), Var("data")});
    EXPECT_EQ(missing.Integer(), -1);
    EXPECT_EQ(StoredError().rfind("Unable to open input file: ", 0), 0u) << StoredError();
    EXPECT_GT(StoredError().size(), std::string("Unable to open input file: ").size());
    int im = Sample();
    for (const char* name : {"no/such/dir/x.png", ""}) {
        Result unwritable = Call("gdImagePng", {Int(im), Var(name), Var("data")});
        EXPECT_EQ(unwritable.Integer(), -1) << name;
        EXPECT_EQ(StoredError().rfind("Unable to create output file: ", 0), 0u) << StoredError();
    }
    EXPECT_TRUE(std::filesystem::is_empty(data_.Path()));
    EXPECT_EQ(program_->OpenFiles(), 0);
    EXPECT_EQ(Call("gdImagePng", {Int(99), Var("x.png"), Var("data")}).Integer(), -1);
    EXPECT_EQ(StoredError(), "Invalid gdImage reference");
}

TEST_F(GdImageIOTest, OutputRowsWriteToTheProgramOutput) {
    int im = Sample();
    EXPECT_TRUE(Call("gdImagePngOutput", {Int(im)}).Unset());
    std::string png = program_->Page();
    EXPECT_EQ(png, Png(im));
    program_->Page().clear();
    Call("gdImageJpegOutput", {Int(im), Int(80)});
    EXPECT_EQ(program_->Page().substr(0, 3), "\xff\xd8\xff");
}

TEST_F(GdImageIOTest, LargeEncodingsGrowTheMemoryWriter) {
    // Noise does not compress: the PNG is several times the writer's first 1024 bytes.
    int im = Create(48, 48, true);
    unsigned int seed = 12345;
    auto next = [&seed] {
        return static_cast<int>((seed = seed * 1103515245u + 12345u) >> 8) & 0xFFFFFF;
    };
    int last = 0;
    for (int y = 0; y < 48; y++) {
        for (int x = 0; x < 48; x++) {
            last = next();
            Call("gdImageSetPixel", {Int(im), Int(x), Int(y), Int(last)});
        }
    }
    std::string png = Png(im);
    EXPECT_GT(png.size(), 5000u);
    GdImage copy(gdImageCreateFromPngPtr(static_cast<int>(png.size()), png.data()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(gdImageTrueColorPixel(copy.get(), 47, 47), last);
}

// The writer cannot grow halfway through an encoding: the save fails whole.
TEST_F(GdImageIOTest, AWriterOutOfMemoryFailsTheSaveWhole) {
    // Noise, so that the encodings outgrow the writer's first block.
    int im = Create(64, 64, true);
    unsigned int seed = 4321;
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            seed = seed * 1103515245u + 12345u;
            Call("gdImageSetPixel", {Int(im), Int(x), Int(y), Int((seed >> 8) & 0xFFFFFF)});
        }
    }
    for (const char* row : {"gdImagePngMem", "gdImageGifMem"}) {
        Variable* output = Var("old");
        program_->allocations_left = 1;
        Result saved = Call(row, {Int(im), output});
        program_->allocations_left = -1;
        EXPECT_EQ(saved.Integer(), -1) << row;
        EXPECT_EQ(StoredError(), "Out of memory") << row;
        EXPECT_EQ(Text(output), "") << row;
    }
    EXPECT_EQ(Png(im).substr(0, 4), "\x89PNG");
}

TEST_F(GdImageIOTest, AvifWithoutSupportLeavesNoFile) {
    program_->RegisterSystemLibrary("GD", NO_AVIF_GD_PATH);
    int im = Sample();
    const char* text = "The AVIF file type is not supported";
    EXPECT_EQ(Call("gdImageAvif", {Int(im), Var("a.avif"), Var("data"), Int(50), Int(6)}).Integer(),
              -1);
    EXPECT_EQ(StoredError(), text);
    EXPECT_FALSE(TempDir::Exists(data_ / "a.avif"));
    Variable* output = Var("old");
    EXPECT_EQ(Call("gdImageAvifMem", {Int(im), output, Int(50), Int(6)}).Integer(), -1);
    EXPECT_EQ(Text(output), "");
    EXPECT_EQ(Call("gdImageAvifOutput", {Int(im), Int(50), Int(6)}).Integer(), -1);
    EXPECT_EQ(program_->Page(), "");
    // A file already there stays as it was.
    data_.Write("a.avif", "old image");
    EXPECT_EQ(Call("gdImageAvif", {Int(im), Var("a.avif"), Var("data"), Int(50), Int(6)}).Integer(),
              -1);
    EXPECT_EQ(TempDir::Read(data_ / "a.avif"), "old image");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data_.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// Encoders that write nothing: WebP refuses palette images and images wider than 16383 pixels,
// PNG a palette image without colours, AVIF palette images; PNG is not tried for a palette
// image with a pixel whose colour is not in the palette (libgd would lose memory and write half
// a file). Each fails in every target, and a file in the way keeps its old bytes.
TEST_F(GdImageIOTest, AFailedSaveKeepsTheOldFileAndReportsTheFailure) {
    int palette = Create(4, 3);
    Call("gdImageColorAllocate", {Int(palette), Int(255), Int(0), Int(0)});
    int no_colours = Create(4, 3);
    int wide = Create(17000, 1, true);
    int beyond = Create(4, 3);
    Call("gdImageColorAllocate", {Int(beyond), Int(255), Int(0), Int(0)});
    Call("gdImageColorAllocate", {Int(beyond), Int(0), Int(0), Int(255)});
    Call("gdImageSetPixel", {Int(beyond), Int(1), Int(1), Int(200)});
    int given_back = Create(4, 3);
    for (int i = 0; i < 3; i++) {
        Call("gdImageColorAllocate", {Int(given_back), Int(i * 100), Int(0), Int(0)});
    }
    Call("gdImageFilledRectangle", {Int(given_back), Int(0), Int(0), Int(3), Int(2), Int(1)});
    Call("gdImageColorDeallocate", {Int(given_back), Int(1)});
    const struct {
        const char* row;  // the file row; the memory and output rows add "Mem" and "Output"
        int image;
        std::vector<int> extra;  // quality (and speed)
        const char* text;        // with libgd's first warning of the call
    } cases[] = {
        {"gdImageWebp",
         palette,
         {80},
         "Unable to encode image: Palette image not supported by webp"},
        {"gdImageWebp", wide, {80}, "Unable to encode image: gd-webp encoding failed"},
        {"gdImagePng",
         no_colours,
         {},
         "Unable to encode image: gd-png error: no colors in palette"},
        {"gdImageAvif", palette, {50, 6}, "Palette images cannot be written as AVIF"},
        {"gdImagePng",
         beyond,
         {},
         "Unable to encode image: a pixel's colour is not in the palette"},
        {"gdImagePng",
         given_back,
         {},
         "Unable to encode image: a pixel's colour is not in the palette"},
    };
    for (const auto& c : cases) {
        std::string row = c.row;
        std::string old = data_.Write("old.img", "a good image");
        std::vector<Variable*> file = {Int(c.image), Var("old.img"), Var("data")};
        std::vector<Variable*> memory = {Int(c.image), Var("old bytes")};
        std::vector<Variable*> output = {Int(c.image)};
        for (int value : c.extra) {
            for (auto* arguments : {&file, &memory, &output}) arguments->push_back(Int(value));
        }
        const BuiltinFunctionEntry* file_row = host_.FindFunction(row.c_str(), -1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Result(host_.Call(program_, file_row, file)).Integer(), -1) << row;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << row;
        EXPECT_EQ(StoredError(), c.text) << row;
        EXPECT_EQ(TempDir::Read(old), "a good image") << row;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data_.Path()),
                                std::filesystem::directory_iterator()),
                  1)
            << row << ": a temporary file was left";
        EXPECT_EQ(program_->OpenFiles(), 0);
        Call("gdClearLastError", {});
        const BuiltinFunctionEntry* memory_row = host_.FindFunction((row + "Mem").c_str(), -1);
        EXPECT_EQ(Result(host_.Call(program_, memory_row, memory)).Integer(), -1) << row;
        EXPECT_EQ(StoredError(), c.text) << row;
        EXPECT_EQ(Text(memory[1]), "") << row;
        Call("gdClearLastError", {});
        const BuiltinFunctionEntry* output_row = host_.FindFunction((row + "Output").c_str(), -1);
        EXPECT_EQ(Result(host_.Call(program_, output_row, output)).Integer(), -1) << row;
        EXPECT_EQ(StoredError(), c.text) << row;
        EXPECT_EQ(program_->Page(), "") << row;
    }
}

// Images saved under our host and under a plain one.
class GdImageSaveTest : public GdImageIOTest, public testing::WithParamInterface<HostFileModes> {
   protected:
    HostFileModesScope modes_{GetParam()};
};
INSTANTIATE_FOR_EVERY_HOST(GdImageSaveTest);

// A save keeps what the file it replaces is: its mode, its owner, a link's target; and saves
// where nothing can be made beside the file. Nothing is left behind.
TEST_P(GdImageSaveTest, ASaveKeepsTheModeOwnerAndLinkOfTheFile) {
    int im = Sample();
    std::string png = Png(im);
    auto mode = [](const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    mode_t mask = umask(0);
    umask(mask);
    const int fresh = 0666 & ~static_cast<int>(mask);
    const std::string dir = data_.Path() + "/";
    const std::string long_name = std::string(251, 'n') + ".png";  // 255 bytes
    const struct {
        const char* what;
        std::string name;    // saved through this name
        std::string target;  // the file that takes the image
        int before;          // its mode before, -1 for none
        int after;
    } cases[] = {
        {"private file", "private.png", "private.png", 0600, 0600},
        {"group file", "group.png", "group.png", 0640, 0640},
        // Bits the umask would take from a new file are kept as well.
        {"shared file", "shared.png", "shared.png", 0666, 0666},
        {"new file", "new.png", "new.png", -1, fresh},
        {"link inside the storage", "link.png", "real.png", 0600, 0600},
        {"name of 255 bytes", long_name, long_name, 0600, 0600},
    };
    const std::string old = "an old image, longer than the new one may be";
    // A plain host that tells no permission bits refuses a save over a file.
    const bool refused = ModedSavesRefused(GetParam());
    for (const auto& c : cases) {
        if (c.before >= 0) {
            data_.Write(c.target, old);
            chmod((dir + c.target).c_str(), static_cast<mode_t>(c.before));
        }
        if (c.name != c.target) symlink(c.target.c_str(), (dir + c.name).c_str());
        if (refused && c.before >= 0) {
            EXPECT_EQ(Call("gdImagePng", {Int(im), Var(c.name), Var("data")}).Integer(), -1);
            EXPECT_EQ(StoredError(), std::string("Unable to create output file: ") + kNoModeText);
            EXPECT_EQ(TempDir::Read(dir + c.target), old) << c.what;
        } else {
            EXPECT_TRUE(Call("gdImagePng", {Int(im), Var(c.name), Var("data")}).Unset())
                << c.what << ": " << StoredError();
            EXPECT_EQ(TempDir::Read(dir + c.target), png) << c.what;
        }
        EXPECT_EQ(mode(dir + c.target), c.before >= 0 ? c.before : c.after) << c.what;
        if (c.name != c.target) {
            EXPECT_TRUE(std::filesystem::is_symlink(dir + c.name)) << c.what;
        }
        size_t entries = std::distance(std::filesystem::directory_iterator(data_.Path()),
                                       std::filesystem::directory_iterator());
        EXPECT_EQ(entries, c.name != c.target ? 2u : 1u) << c.what << ": something was left";
        for (const auto& entry : std::filesystem::directory_iterator(data_.Path())) {
            std::filesystem::remove_all(entry.path());
        }
    }
    EXPECT_EQ(program_->OpenFiles(), 0);
    // A writable file in a directory that takes no new entry is refused before it is touched:
    // no work file can be made beside it (a process that may write any directory cannot show
    // it).
    std::filesystem::create_directory(dir + "fixed");
    std::string fixed = data_.Write("fixed/image.png", "old");
    chmod((dir + "fixed").c_str(), 0555);
    if (access((dir + "fixed").c_str(), W_OK) != 0) {
        EXPECT_EQ(Call("gdImagePng", {Int(im), Var("fixed/image.png"), Var("data")}).Integer(), -1);
        EXPECT_EQ(StoredError().rfind("Unable to create output file: ", 0), 0u) << StoredError();
        EXPECT_EQ(TempDir::Read(fixed), "old");
    }
    chmod((dir + "fixed").c_str(), 0755);
    // A file of another owner keeps its owner, where this process may give it one.
    std::string other = data_.Write("other.png", "old");
    if (GiveToNobody(other)) {
        auto answer = Call("gdImagePng", {Int(im), Var("other.png"), Var("data")});
        EXPECT_TRUE(refused ? answer.Integer() == -1 : answer.Unset());
        struct stat st;
        ASSERT_EQ(stat(other.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(TempDir::Read(other), refused ? "old" : png);
    } else {
        std::cout << "file of another owner: skipped: giving a file another owner needs root\n";
    }
}

// A save that fails for want of room (a file-size limit stands for a full disk) leaves the file
// as it was, or no file under a name that was free, also for a name as long as a name can be.
TEST_P(GdImageSaveTest, ASaveWithoutRoomLeavesTheOldFileOrNone) {
    int im = Sample();
    const std::string png = Png(im);
    const std::string old = "an old image";
    const std::string dir = data_.Path() + "/";
    const std::string long_name = std::string(251, 'n') + ".png";  // 255 bytes
    const rlim_t limit = png.size() / 2;
    ASSERT_GT(limit, old.size());
    const struct {
        const char* what;
        std::string name;    // saved through this name
        std::string target;  // the file that takes the image
        bool other_owner;    // the target belongs to another (where it may be given one)
        const char* after;   // the target's bytes afterwards; null: it does not exist
    } cases[] = {
        {"existing file", "old.png", "old.png", false, "an old image"},
        {"new name", "new.png", "new.png", false, nullptr},
        {"link to a file", "link.png", "real.png", false, "an old image"},
        {"file of another owner", "other.png", "other.png", true, "an old image"},
        {"existing name of 255 bytes", long_name, long_name, false, "an old image"},
        {"new name of 254 bytes", std::string(250, 'm') + ".png", std::string(250, 'm') + ".png",
         false, nullptr},
    };
    // One case; the caller empties the folder after each, whichever way it ended.
    auto save = [&](const auto& c) {
        if (c.after != nullptr) data_.Write(c.target, old);
        if (c.other_owner && !GiveToNobody(dir + c.target)) {
            std::cout << c.what << ": skipped: giving a file another owner needs root\n";
            return;
        }
        if (c.name != c.target) symlink(c.target.c_str(), (dir + c.name).c_str());
        const std::string expected =
            c.after != nullptr && ModedSavesRefused(GetParam())
                ? std::string("Unable to create output file: ") + kNoModeText
                : "Unable to write output file: File too large";
        int answer = CallWithFileSizeLimit(limit, [&] {
            bool failed = Call("gdImagePng", {Int(im), Var(c.name), Var("data")}).Integer() == -1;
            return failed && StoredError() == expected ? 1 : 0;
        });
        EXPECT_EQ(answer, 1) << c.what << ": not the failure with \"" << expected << "\"";
        if (c.after != nullptr) {
            EXPECT_EQ(TempDir::Read(dir + c.target), c.after) << c.what;
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir + c.target)) << c.what;
        }
        size_t entries = std::distance(std::filesystem::directory_iterator(data_.Path()),
                                       std::filesystem::directory_iterator());
        size_t kept = (c.after != nullptr ? 1u : 0u) + (c.name != c.target ? 1u : 0u);
        EXPECT_EQ(entries, kept) << c.what << ": something was left";
    };
    for (const auto& c : cases) {
        save(c);
        for (const auto& entry : std::filesystem::directory_iterator(data_.Path())) {
            std::filesystem::remove_all(entry.path());
        }
    }
}

class GdAnimationTest : public GdImageIOTest {
   protected:
    void SetUp() override {
        GdImageIOTest::SetUp();
        for (int i = 0; i < 3; i++) {
            frames_[i] = Create(6, 6);
            Call("gdImageColorAllocate", {Int(frames_[i]), Int(0), Int(0), Int(0)});
            int colour =
                Call("gdImageColorAllocate", {Int(frames_[i]), Int(80 * i), Int(255), Int(0)})
                    .Integer();
            Call("gdImageSetPixel", {Int(frames_[i]), Int(i), Int(i), Int(colour)});
        }
    }
    int frames_[3] = {0, 0, 0};
};

TEST_F(GdAnimationTest, TheSameAnimationThroughFileMemoryAndOutput) {
    int file =
        Call("gdImageGifAnimBegin", {Int(frames_[0]), Var("anim.gif"), Var("data"), Int(1), Int(0)})
            .Integer();
    int memory = Call("gdImageGifAnimBeginMem", {Int(frames_[0]), Int(1), Int(0)}).Integer();
    EXPECT_EQ(file, 1);
    EXPECT_EQ(memory, 1);
    EXPECT_TRUE(Call("gdImageGifAnimBeginOutput", {Int(frames_[0]), Int(1), Int(0)}).Unset());
    for (int i = 0; i < 3; i++) {
        Variable* previous = Int(i == 0 ? 0 : frames_[i - 1]);
        Result a = Call("gdImageGifAnimAdd", {Int(frames_[i]), Int(file), Int(1), Int(0), Int(0),
                                              Int(10), Var("gdDisposalNone"), previous});
        Result b = Call("gdImageGifAnimAddMem", {Int(frames_[i]), Int(memory), Int(1), Int(0),
                                                 Int(0), Int(10), Int(1), previous});
        Result c = Call("gdImageGifAnimAddOutput", {Int(frames_[i]), Int(1), Int(0), Int(0),
                                                    Int(10), Var("gdDisposalNone"), previous});
        EXPECT_TRUE(a.Unset() && b.Unset() && c.Unset());
    }
    // previm 0 passes no previous frame and leaves its message.
    EXPECT_EQ(StoredError(), "Invalid gdImage reference");
    Variable* bytes = Var();
    EXPECT_TRUE(Call("gdImageGifAnimEnd", {Int(file)}).Unset());
    EXPECT_TRUE(Call("gdImageGifAnimEndMem", {Int(memory), bytes}).Unset());
    EXPECT_TRUE(Call("gdImageGifAnimEndOutput", {}).Unset());
    std::string from_file = TempDir::Read(data_ / "anim.gif");
    ASSERT_FALSE(from_file.empty());
    EXPECT_EQ(from_file.substr(0, 6), "GIF89a");
    EXPECT_EQ(Text(bytes), from_file);
    EXPECT_EQ(program_->Page(), from_file);
    EXPECT_EQ(from_file.back(), ';');  // the trailer
    EXPECT_EQ(program_->OpenFiles(), 0);
    // Ended handles are gone.
    EXPECT_EQ(Call("gdImageGifAnimEnd", {Int(file)}).Integer(), -1);
    EXPECT_EQ(StoredError(), "Invalid GIF animation context reference");
    EXPECT_EQ(Call("gdImageGifAnimEndMem", {Int(memory), Var()}).Integer(), -1);
}

TEST_F(GdAnimationTest, AnInvalidPreviousFrameIsLeftOutWithItsMessage) {
    int memory = Call("gdImageGifAnimBeginMem", {Int(frames_[0]), Int(1), Int(0)}).Integer();
    Result r = Call("gdImageGifAnimAddMem", {Int(frames_[0]), Int(memory), Int(1), Int(0), Int(0),
                                             Int(10), Int(1), Int(0)});
    EXPECT_TRUE(r.Unset());
    EXPECT_EQ(StoredError(), "Invalid gdImage reference");
    EXPECT_EQ(Call("gdImageGifAnimAddMem",
                   {Int(frames_[0]), Int(9), Int(1), Int(0), Int(0), Int(10), Int(1), Int(0)})
                  .Integer(),
              -1);
    EXPECT_EQ(StoredError(), "Invalid GIF animation context reference");
}

// A frame whose bytes find no memory breaks the animation: that call and the end give -1 and
// "Out of memory", and the output gets nothing.
TEST_F(GdAnimationTest, AnAnimationThatRunsOutOfMemoryFails) {
    int memory = Call("gdImageGifAnimBeginMem", {Int(frames_[0]), Int(1), Int(0)}).Integer();
    ASSERT_EQ(memory, 1);
    int large = Create(200, 200);
    Call("gdImageColorAllocate", {Int(large), Int(0), Int(0), Int(0)});
    for (int i = 1; i < 200; i++) {
        int c =
            Call("gdImageColorAllocate", {Int(large), Int(i), Int(255 - i), Int(i / 2)}).Integer();
        Call("gdImageLine", {Int(large), Int(0), Int(i), Int(199), Int(199 - i), Int(c)});
    }
    program_->allocations_left = 0;
    Result added = Call("gdImageGifAnimAddMem",
                        {Int(large), Int(memory), Int(1), Int(0), Int(0), Int(10), Int(1), Int(0)});
    program_->allocations_left = -1;
    EXPECT_EQ(added.Integer(), -1);
    EXPECT_EQ(StoredError(), "Out of memory");
    Variable* bytes = Var("old");
    EXPECT_EQ(Call("gdImageGifAnimEndMem", {Int(memory), bytes}).Integer(), -1);
    EXPECT_EQ(StoredError(), "Out of memory");
    EXPECT_EQ(Text(bytes), "");
}

// An animation is saved whole when it ends: until then its name shows the file that was there
// (or nothing), and the end of the program closes an animation never ended without putting a
// part of it under the name.
TEST_F(GdAnimationTest, ProgramEndClosesOpenAnimationsWithoutTouchingTheirFiles) {
    data_.Write("old.gif", "an old image");
    Call("gdImageGifAnimBegin", {Int(frames_[0]), Var("open.gif"), Var("data"), Int(1), Int(0)});
    int over_old =
        Call("gdImageGifAnimBegin", {Int(frames_[0]), Var("old.gif"), Var("data"), Int(1), Int(0)})
            .Integer();
    Call("gdImageGifAnimAdd", {Int(frames_[1]), Int(over_old), Int(1), Int(0), Int(0), Int(10),
                               Var("gdDisposalNone"), Int(0)});
    Call("gdImageGifAnimBeginMem", {Int(frames_[0]), Int(1), Int(0)});
    EXPECT_EQ(program_->OpenFiles(), 2);
    EXPECT_FALSE(TempDir::Exists(data_ / "open.gif"));
    EXPECT_EQ(TempDir::Read(data_ / "old.gif"), "an old image");
    host_.EndProgram(program_);
    program_ = nullptr;
    calls_.reset();
    EXPECT_FALSE(TempDir::Exists(data_ / "open.gif"));
    EXPECT_EQ(TempDir::Read(data_ / "old.gif"), "an old image");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data_.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

// libgd allocates each row on its own, with a pointer to it: a tall image of few pixels still
// costs its rows, so rows have a limit of their own on every path to a new image.
TEST_F(GdImageIOTest, ImagesOfTooManyRowsAreRefused) {
    const std::string text = "The image has more than 1048576 rows";
    EXPECT_EQ(Load("gdImageCreateTrueColor", {Int(1), Int(1048577)}), -1);
    EXPECT_EQ(StoredError(), text);
    Call("gdClearLastError", {});
    EXPECT_EQ(Load("gdImageCreate", {Int(3), Int(2000000)}), -1);
    EXPECT_EQ(StoredError(), text);
    Call("gdClearLastError", {});
    // A WebP canvas of 3 x 7,312,378 (22 million pixels, within the pixel limit) in 268 bytes:
    // libgd made seven million rows before it found no picture to decode.
    std::string webp = Fixture("webp-vp8x-3x7312378.webp");
    ASSERT_EQ(webp.size(), 268u);
    std::string png = "\x89PNG\r\n\x1a\n" +
                      std::string("\0\0\0\x0dIHDR\0\0\0\x02\0\x1e\x84\x80", 16) +
                      std::string("\x08\x02\0\0\0", 5) + std::string(4, '\0');
    for (const auto& [row, data] :
         {std::pair{"gdImageCreateFromWebp", webp}, {"gdImageCreateFromPng", png}}) {
        EXPECT_EQ(Load((std::string(row) + "Mem").c_str(), {Var(data)}), -1) << row;
        EXPECT_EQ(StoredError(), text) << row;
        Call("gdClearLastError", {});
        data_.Write("tall", data);
        EXPECT_EQ(Load(row, {Var("tall"), Var("data")}), -1) << row;
        EXPECT_EQ(StoredError(), text) << row;
        Call("gdClearLastError", {});
    }
    EXPECT_EQ(program_->OpenFiles(), 0);
}

// libgd reads AVIF through a reader that allocates each read whole before it reads: a box or
// an item's extent that reaches past the end of the data is refused before libgd sees it.
TEST_F(GdImageIOTest, AvifBoxesAndItemsMustLieWithinTheData) {
    const std::string text = "The AVIF data ends before the boxes or items it declares";
    int im = Sample();
    Variable* output = Var();
    Call("gdImageAvifMem", {Int(im), output, Int(90), Int(10)});
    const std::string avif = Text(output);
    ASSERT_GT(Load("gdImageCreateFromAvifMem", {Var(avif)}), 0);
    // libavif writes its item locations as version 0 with 32-bit offsets and lengths: the
    // first item's first extent length lies 22 bytes after the box type.
    size_t iloc = avif.find("iloc");
    ASSERT_NE(iloc, std::string::npos);
    ASSERT_EQ(avif.substr(iloc + 4, 6), std::string("\0\0\0\0\x44\0", 6));
    std::string long_extent = avif;
    long_extent.replace(iloc + 22, 4, "\x7F\xFF\xFF\xFF");
    // Found by fuzzing: a meta box of 1.9 GB in 275 bytes took 3.7 GB and a minute.
    std::string meta = Fixture("avif-meta-1.9g.avif");
    ASSERT_EQ(meta.size(), 275u);
    for (const std::string& data : {long_extent, meta, avif.substr(0, avif.size() - 1)}) {
        ExpectNoImage("gdImageCreateFromAvif", data, text);
    }
    EXPECT_EQ(program_->OpenFiles(), 0);
}

// libpng allocates and clears a chunk's declared length before it finds the data short.
TEST_F(GdImageIOTest, PngChunksMustLieWithinTheData) {
    const std::string text = "The PNG data ends before the chunks it declares";
    const std::string png = Png(Sample());
    ASSERT_GT(Load("gdImageCreateFromPngMem", {Var(png)}), 0);
    // Bytes after the last chunk are not read.
    ASSERT_GT(Load("gdImageCreateFromPngMem", {Var(png + "trailing bytes")}), 0);
    // A text chunk of 2 GB - 1 right after the header chunk (8 + 25 bytes).
    std::string long_text = png;
    long_text.insert(33, std::string("\x7F\xFF\xFF\xFFtEXtComment", 15));
    // Found by fuzzing: a text chunk of 1.5 GB in 285 bytes took 1.5 GB and 9 s.
    std::string found = Fixture("png-text-1.5g.png");
    ASSERT_EQ(found.size(), 285u);
    for (const std::string& data : {long_text, found, png.substr(0, png.size() - 1)}) {
        ExpectNoImage("gdImageCreateFromPng", data, text);
    }
    EXPECT_EQ(program_->OpenFiles(), 0);
}

}  // namespace
