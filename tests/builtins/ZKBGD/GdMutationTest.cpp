// Damaged files: a small image encoded in each format here, then loaded again after thousands
// of seeded mutations (bytes changed, bits flipped, the file cut short, a piece repeated). Every
// load must return cleanly (an image, 0 or -1) and nothing may reach standard error; the
// sanitizer build watches the memory.
#include <random>
#include <string>
#include <vector>

#include "tests/builtins/ZKBGD/GdTest.h"

namespace {

constexpr int kMutantsPerFormat = 2000;
// libgd 2.3.3 leaves some of libavif's memory behind for each AVIF file it refuses, which the
// sanitizer build keeps: fewer AVIF mutants keep the test's memory small.
constexpr int kAvifMutants = 500;

// Changes a copy of the bytes in one of four ways, chosen by the generator.
std::string Mutate(const std::string& original, std::mt19937& random) {
    std::string bytes = original;
    auto pick = [&random](size_t n) {
        return std::uniform_int_distribution<size_t>(0, n == 0 ? 0 : n - 1)(random);
    };
    static const unsigned char kTelling[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    switch (pick(4)) {
        case 0:  // a few bytes replaced, often by values that sit on a boundary
            for (size_t n = 1 + pick(4); n > 0; n--) {
                bytes[pick(bytes.size())] =
                    static_cast<char>(pick(2) == 0 ? kTelling[pick(sizeof kTelling)] : pick(256));
            }
            break;
        case 1:  // bits flipped
            for (size_t n = 1 + pick(8); n > 0; n--) {
                bytes[pick(bytes.size())] ^= static_cast<char>(1 << pick(8));
            }
            break;
        case 2:  // cut short
            bytes.resize(pick(bytes.size()));
            break;
        default: {  // a piece repeated in place
            size_t from = pick(bytes.size()), length = 1 + pick(64);
            bytes.insert(pick(bytes.size()), bytes.substr(from, length));
            break;
        }
    }
    return bytes;
}

class GdMutationTest : public GdTest {};

TEST_F(GdMutationTest, DamagedFilesOfEveryFormatLoadCleanly) {
    // An image with some structure: a gradient with a circle.
    int im = Create(12, 10, true);
    for (int y = 0; y < 10; y++) {
        for (int x = 0; x < 12; x++) {
            Call("gdImageSetPixel", {Int(im), Int(x), Int(y), Int(x * 0x150000 + y * 0x1900)});
        }
    }
    Call("gdImageFilledEllipse", {Int(im), Int(6), Int(5), Int(6), Int(6), Int(0x0000FF)});
    // libpng's warnings and those of the AV1 decoder under libavif are printed by those
    // libraries themselves, out of libgd's reach; libgd's own reach the last-error text.
    const struct {
        const char* save;
        std::vector<int> extra;
        const char* load;
        int mutants;
        bool quiet;
    } formats[] = {
        {"gdImagePngMem", {}, "gdImageCreateFromPngMem", kMutantsPerFormat, false},
        {"gdImageGifMem", {}, "gdImageCreateFromGifMem", kMutantsPerFormat, true},
        {"gdImageJpegMem", {80}, "gdImageCreateFromJpegMem", kMutantsPerFormat, true},
        {"gdImageWebpMem", {80}, "gdImageCreateFromWebpMem", kMutantsPerFormat, true},
        {"gdImageAvifMem", {60, 10}, "gdImageCreateFromAvifMem", kAvifMutants, false},
        {"gdImageWBMPMem", {0x0000FF}, "gdImageCreateFromWBMPMem", kMutantsPerFormat, true},
    };
    std::mt19937 random(20261212);
    for (const auto& f : formats) {
        Variable* encoded = Var();
        std::vector<Variable*> arguments = {Int(im), encoded};
        for (int value : f.extra) arguments.push_back(Int(value));
        if (std::string(f.save) == "gdImageWBMPMem") arguments = {Int(im), Int(0x0000FF), encoded};
        Result(host_.Call(program_, host_.FindFunction(f.save, -1), arguments));
        std::string seed = Text(encoded);
        ASSERT_GT(seed.size(), 8u) << f.save;
        const BuiltinFunctionEntry* load = host_.FindFunction(f.load, -1);
        int loaded = 0, refused = 0;
        testing::internal::CaptureStderr();
        for (int i = 0; i < f.mutants; i++) {
            Variable* data = Var(Mutate(seed, random));
            int handle = Result(host_.Call(program_, load, {data})).Integer();
            ASSERT_GE(handle, -1) << f.load << " mutant " << i;
            if (handle > 0) {
                loaded++;
                Call("gdImageDestroy", {Int(handle)});
            } else {
                refused++;
            }
        }
        std::string printed = testing::internal::GetCapturedStderr();
        if (f.quiet) {
            EXPECT_EQ(printed, "") << f.load;
        }
        // The mutants are not all fatal, nor all harmless.
        EXPECT_GT(loaded, 0) << f.load;
        EXPECT_GT(refused, 0) << f.load;
    }
}

}  // namespace
