// Checks against an independent image reader, ImageMagick: files written here decode there to
// the pixels they decode to here, and files ImageMagick wrote load here with the pixels
// ImageMagick reads from them. The image is a red and a blue square side by side (black and
// white for WBMP, which has one bit a pixel).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/builtins/ZKBGD/GdTest.h"
#include "tests/support/Shell.h"

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 8;

struct Format {
    const char* extension;   // also ImageMagick's name of the format
    const char* save;        // the file row
    std::vector<int> extra;  // quality (and speed)
    const char* load;
    int tolerance;  // per channel, between two decoders of one lossy file
};

const Format kFormats[] = {
    {"png", "gdImagePng", {}, "gdImageCreateFromPng", 0},
    {"gif", "gdImageGif", {}, "gdImageCreateFromGif", 0},
    {"jpg", "gdImageJpeg", {95}, "gdImageCreateFromJpeg", 2},
    {"webp", "gdImageWebp", {95}, "gdImageCreateFromWebp", 4},
    {"avif", "gdImageAvif", {90, 6}, "gdImageCreateFromAvif", 12},
};

class GdInteropTest : public GdTest {
   protected:
    // The file as ImageMagick decodes it: 8-bit red, green and blue a pixel, row by row.
    std::string MagickPixels(const std::string& file) {
        std::string pixels;
        EXPECT_EQ(RunShell("convert " + ShellQuote(file) + " -depth 8 rgb:-", &pixels), 0) << file;
        EXPECT_EQ(pixels.size(), size_t{kWidth * kHeight * 3}) << file;
        return pixels;
    }
    // The image as this library reads it, in the same layout.
    std::string OwnPixels(int im) {
        EXPECT_EQ(Call("gdImageSX", {Int(im)}).Integer(), kWidth);
        EXPECT_EQ(Call("gdImageSY", {Int(im)}).Integer(), kHeight);
        std::string pixels;
        for (int y = 0; y < kHeight; y++) {
            for (int x = 0; x < kWidth; x++) {
                int c = Call("gdImageGetTrueColorPixel", {Int(im), Int(x), Int(y)}).Integer();
                pixels +=
                    {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
            }
        }
        return pixels;
    }
    // Largest difference of one channel between two decodings. Decoders of lossy formats may
    // smooth colour across the squares' edge differently (chroma upsampling): `edge` leaves out
    // the two columns on either side of it.
    static int Distance(const std::string& a, const std::string& b, bool edge = true) {
        if (a.size() != b.size()) return 256;
        int largest = 0;
        for (size_t i = 0; i < a.size(); i++) {
            int x = static_cast<int>(i / 3 % kWidth);
            if (!edge && x >= kWidth / 2 - 2 && x < kWidth / 2 + 2) continue;
            largest = std::max(largest, std::abs(static_cast<unsigned char>(a[i]) -
                                                 static_cast<unsigned char>(b[i])));
        }
        return largest;
    }
    static int Distance(const std::string& pixels, int x, int y, int colour) {
        size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
        return Distance(pixels.substr(at, 3),
                        {static_cast<char>(colour >> 16), static_cast<char>(colour >> 8),
                         static_cast<char>(colour)});
    }
    int Load(const char* row, const std::string& name) {
        return Call(row, {Var(name), Var("data")}).Integer();
    }
};

TEST_F(GdInteropTest, FilesWrittenHereReadTheSameInImageMagick) {
    int im = Create(kWidth, kHeight, true);
    Call("gdImageFilledRectangle", {Int(im), Int(0), Int(0), Int(7), Int(7), Int(0xFF0000)});
    Call("gdImageFilledRectangle", {Int(im), Int(8), Int(0), Int(15), Int(7), Int(0x0000FF)});
    for (const Format& f : kFormats) {
        std::string name = std::string("here.") + f.extension;
        std::vector<Variable*> arguments = {Int(im), Var(name), Var("data")};
        for (int value : f.extra) arguments.push_back(Int(value));
        Result saved(host_.Call(program_, host_.FindFunction(f.save, -1), arguments));
        ASSERT_TRUE(saved.Unset()) << f.save << ": " << StoredError();
        std::string theirs = MagickPixels(data_ / name);
        int loaded = Load(f.load, name);
        ASSERT_GT(loaded, 0) << f.load;
        std::string ours = OwnPixels(loaded);
        EXPECT_LE(Distance(theirs, ours, f.tolerance == 0), f.tolerance) << f.extension;
        EXPECT_LE(Distance(theirs, 3, 3, 0xFF0000), 48) << f.extension;
        EXPECT_LE(Distance(theirs, 12, 4, 0x0000FF), 48) << f.extension;
    }
    // WBMP: the foreground colour is black, everything else white.
    int bits = Create(kWidth, kHeight);
    Call("gdImageColorAllocate", {Int(bits), Int(255), Int(255), Int(255)});
    int black = Call("gdImageColorAllocate", {Int(bits), Int(0), Int(0), Int(0)}).Integer();
    Call("gdImageFilledRectangle", {Int(bits), Int(8), Int(0), Int(15), Int(7), Int(black)});
    ASSERT_TRUE(
        Call("gdImageWBMP", {Int(bits), Int(black), Var("here.wbmp"), Var("data")}).Unset());
    std::string theirs = MagickPixels("wbmp:" + data_ / "here.wbmp");
    EXPECT_EQ(Distance(theirs, 3, 3, 0xFFFFFF), 0);
    EXPECT_EQ(Distance(theirs, 12, 3, 0x000000), 0);
    EXPECT_EQ(theirs, OwnPixels(Load("gdImageCreateFromWBMP", "here.wbmp")));
}

TEST_F(GdInteropTest, FilesImageMagickWroteLoadHereWithItsPixels) {
    std::string ignored;
    for (const Format& f : kFormats) {
        std::string name = std::string("there.") + f.extension;
        ASSERT_EQ(RunShell("cd " + ShellQuote(data_.Path()) +
                               " && convert -size 16x8 xc:red -fill blue " +
                               "-draw 'rectangle 8,0 15,7' -quality 95 " + name,
                           &ignored),
                  0)
            << name;
        int loaded = Load(f.load, name);
        ASSERT_GT(loaded, 0) << f.load << ": " << StoredError();
        EXPECT_LE(Distance(MagickPixels(data_ / name), OwnPixels(loaded), f.tolerance == 0),
                  f.tolerance)
            << f.extension;
    }
    ASSERT_EQ(
        RunShell("cd " + ShellQuote(data_.Path()) + " && convert -size 16x8 xc:white -fill black " +
                     "-draw 'rectangle 8,0 15,7' there.wbmp",
                 &ignored),
        0);
    int loaded = Load("gdImageCreateFromWBMP", "there.wbmp");
    ASSERT_GT(loaded, 0);
    EXPECT_EQ(OwnPixels(loaded), MagickPixels("wbmp:" + data_ / "there.wbmp"));
}

}  // namespace
