// The drawing, colour, copying, query and text rows: each row's effect compared with the same
// call made on libgd directly, or its result checked against the image record.
#include "tests/builtins/ZKBGD/GdDrawingTest.h"

#include <gd.h>
#include <gdfx.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each case pairs a row, called with its arguments as text, with the same drawing made on libgd
// directly. Every case gets a fresh canvas and a fresh reference, so no case's pixels carry into
// the next.
TEST_F(GdDrawingTest, DrawingRowsDrawAsLibgdDoes) {
    const struct {
        const char* row;
        std::vector<std::string> arguments;
        // The libgd call the row must match, applied to a reference that holds the same white,
        // black and red palette as the canvas.
        std::function<void(gdImagePtr)> draw;
    } cases[] = {
        {"gdImageSetPixel",
         {"@", "3", "4", "1"},
         [](gdImagePtr im) { gdImageSetPixel(im, 3, 4, 1); }},
        {"gdImageLine",
         {"@", "0", "0", "19", "12", "1"},
         [](gdImagePtr im) { gdImageLine(im, 0, 0, 19, 12, 1); }},
        {"gdImageDashedLine",
         {"@", "0", "5", "19", "5", "1"},
         [](gdImagePtr im) { gdImageDashedLine(im, 0, 5, 19, 5, 1); }},
        {"gdImageRectangle",
         {"@", "2", "2", "10", "10", "2"},
         [](gdImagePtr im) { gdImageRectangle(im, 2, 2, 10, 10, 2); }},
        {"gdImageFilledRectangle",
         {"@", "2", "2", "10", "10", "2"},
         [](gdImagePtr im) { gdImageFilledRectangle(im, 2, 2, 10, 10, 2); }},
        {"gdImageArc",
         {"@", "10", "10", "12", "8", "0", "180", "1"},
         [](gdImagePtr im) { gdImageArc(im, 10, 10, 12, 8, 0, 180, 1); }},
        {"gdImageFilledArc",
         {"@", "10", "10", "12", "8", "0", "180", "1", "gdChord"},
         [](gdImagePtr im) { gdImageFilledArc(im, 10, 10, 12, 8, 0, 180, 1, gdChord); }},
        {"gdImageEllipse",
         {"@", "10", "10", "12", "8", "1"},
         [](gdImagePtr im) { gdImageEllipse(im, 10, 10, 12, 8, 1); }},
        {"gdImageFilledEllipse",
         {"@", "10", "10", "12", "8", "2"},
         [](gdImagePtr im) { gdImageFilledEllipse(im, 10, 10, 12, 8, 2); }},
        {"gdImageFill", {"@", "0", "0", "2"}, [](gdImagePtr im) { gdImageFill(im, 0, 0, 2); }},
        {"gdImageFillToBorder",
         {"@", "5", "5", "1", "2"},
         [](gdImagePtr im) { gdImageFillToBorder(im, 5, 5, 1, 2); }},
        {"gdImageColorDeallocate",
         {"@", "2"},
         [](gdImagePtr im) { gdImageColorDeallocate(im, 2); }},
        {"gdImageSharpen", {"@", "50"}, [](gdImagePtr im) { gdImageSharpen(im, 50); }},
    };
    for (const auto& c : cases) {
        // A new 20 x 20 palette canvas for each case, so each comparison sees only this row's
        // drawing.
        int im = Canvas();
        // A drawing row returns nothing, so an unset result is the success value; the row name is
        // streamed so that a failure names its case.
        EXPECT_TRUE(Run(c.row, im, c.arguments).Unset()) << c.row;
        GdImage reference = Reference();
        c.draw(reference.get());
        // Only the GD_CMP_IMAGE bit of gdImageCompare is checked, so the case fails on differing
        // pixels and not on other compared fields.
        ExpectSame(im, reference.get(), c.row);
    }
}

// A setting row changes no pixels by itself, so each case draws the same two lines after it on
// both sides and compares the results.
TEST_F(GdDrawingTest, SettingsChangeLaterDrawing) {
    const struct {
        const char* row;
        std::vector<std::string> arguments;
        std::function<void(gdImagePtr)> set;
    } cases[] = {
        {"gdImageSetThickness", {"@", "3"}, [](gdImagePtr im) { gdImageSetThickness(im, 3); }},
        {"gdImageSetClip",
         {"@", "0", "0", "9", "9"},
         [](gdImagePtr im) { gdImageSetClip(im, 0, 0, 9, 9); }},
        {"gdImageSetAntiAliased", {"@", "1"}, [](gdImagePtr im) { gdImageSetAntiAliased(im, 1); }},
        {"gdImageSetAntiAliasedDontBlend",
         {"@", "1", "0"},
         [](gdImagePtr im) { gdImageSetAntiAliasedDontBlend(im, 1, 0); }},
    };
    for (const auto& c : cases) {
        int im = Canvas();
        // The setting row's result is not checked; only its effect on the lines drawn afterwards
        // is compared.
        Run(c.row, im, c.arguments);
        // The first line is drawn with the gdAntiAliased keyword, so the anti-aliasing settings
        // show in its pixels. The second line uses plain black, index 1, so the thickness and clip
        // settings show there too.
        Run("gdImageLine", im, {"@", "0", "0", "19", "12", "gdAntiAliased"});
        Run("gdImageLine", im, {"@", "0", "19", "19", "0", "1"});
        GdImage reference = Reference();
        c.set(reference.get());
        // The reference draws the same two lines in the same order, after the same setting, so any
        // difference comes from how the row applied the setting.
        gdImageLine(reference.get(), 0, 0, 19, 12, gdAntiAliased);
        gdImageLine(reference.get(), 0, 19, 19, 0, 1);
        ExpectSame(im, reference.get(), c.row);
    }
}

TEST_F(GdDrawingTest, ClipAndBounds) {
    int im = Canvas();
    Run("gdImageSetClip", im, {"@", "2", "3", "8", "9"});
    Variable* x1 = Var();
    Variable* y1 = Var();
    Variable* x2 = Var();
    Variable* y2 = Var();
    // gdImageGetClip writes the clip rectangle into the four variables it is given and returns
    // nothing.
    EXPECT_TRUE(Call("gdImageGetClip", {Int(im), x1, y1, x2, y2}).Unset());
    // Joining the four texts gives "2389", which is the corners (2,3) and (8,9) set just above.
    EXPECT_EQ(Text(x1) + Text(y1) + Text(x2) + Text(y2), "2389");
    // (2,3) is the clip's top-left corner, so it counts as inside and the result is 1.
    EXPECT_EQ(Run("gdImageBoundsSafe", im, {"@", "2", "3"}).Integer(), 1);
    // (1,3) is one column left of the clip, so the point is outside and the result is 0, even
    // though it lies within the image.
    EXPECT_EQ(Run("gdImageBoundsSafe", im, {"@", "1", "3"}).Integer(), 0);
}

TEST_F(GdDrawingTest, PolygonsAndStylesReadLists) {
    // The three polygon rows take the same list, count and colour, so one body checks all of them.
    for (const char* row : {"gdImagePolygon", "gdImageOpenPolygon", "gdImageFilledPolygon"}) {
        int im = Canvas();
        Variable* points = Var();
        const int xy[][2] = {{2, 2}, {15, 4}};
        for (int i = 0; i < 2; i++) {
            // List elements are numbered from 1: element i + 1 holds point i. Its x and y members
            // are created as they are first named.
            Variable* point = VariableOf(zkVariable_Array_Element(i + 1, Handle(points), 1));
            zkVariable_SetValue_Integer(zkVariable_Struct_Member("x", 1, Handle(point), 1),
                                        xy[i][0]);
            zkVariable_SetValue_Integer(zkVariable_Struct_Member("y", 1, Handle(point), 1),
                                        xy[i][1]);
        }
        // A third point given without members is read as (0, 0).
        zkVariable_Array_Element(3, Handle(points), 1);
        // The arguments are the image, the point list, a count of 3 and colour 1 (black).
        EXPECT_TRUE(Call(row, {Int(im), points, Int(3), Int(1)}).Unset());
        GdImage reference = Reference();
        // The expected points match the list, including the memberless third point read as (0, 0).
        gdPoint p[] = {{2, 2}, {15, 4}, {0, 0}};
        if (std::string(row) == "gdImagePolygon") gdImagePolygon(reference.get(), p, 3, 1);
        if (std::string(row) == "gdImageOpenPolygon") gdImageOpenPolygon(reference.get(), p, 3, 1);
        if (std::string(row) == "gdImageFilledPolygon") {
            gdImageFilledPolygon(reference.get(), p, 3, 1);
        }
        ExpectSame(im, reference.get(), row);
        // n of 0 draws nothing and sets nothing.
        EXPECT_TRUE(Call(row, {Int(im), Var(), Int(0), Int(2)}).Unset());
        ExpectSame(im, reference.get(), row);
    }
    int im = Canvas();
    Variable* style = Var();
    // The style list is built from 1-based elements: first black (1), then the gdTransparent
    // keyword given as text.
    zkVariable_SetValue_Integer(zkVariable_Array_Element(1, Handle(style), 1), 1);
    zkVariable_SetValue(zkVariable_Array_Element(2, Handle(style), 1), "gdTransparent", -1);
    // The third element is created but left empty and reads as 0. The expected pattern is
    // therefore {1, gdTransparent, 0}.
    zkVariable_Array_Element(3, Handle(style), 1);
    EXPECT_TRUE(Call("gdImageSetStyle", {Int(im), style, Int(3)}).Unset());
    // A line drawn with gdStyled uses the pattern just set, so the pattern is visible along row 7.
    Run("gdImageLine", im, {"@", "0", "7", "19", "7", "gdStyled"});
    GdImage reference = Reference();
    int pattern[] = {1, gdTransparent, 0};
    gdImageSetStyle(reference.get(), pattern, 3);
    gdImageLine(reference.get(), 0, 7, 19, 7, gdStyled);
    ExpectSame(im, reference.get(), "gdImageSetStyle");
}

// In each case's arguments, "D" stands for the destination handle and "S" for the source handle;
// every other entry is passed as text.
TEST_F(GdDrawingTest, CopyRows) {
    const struct {
        const char* row;
        std::vector<std::string> arguments;
        std::function<void(gdImagePtr, gdImagePtr)> copy;
    } cases[] = {
        {"gdImageCopy",
         {"D", "S", "1", "2", "0", "0", "8", "8"},
         [](gdImagePtr d, gdImagePtr s) { gdImageCopy(d, s, 1, 2, 0, 0, 8, 8); }},
        {"gdImageCopyMerge",
         {"D", "S", "1", "2", "0", "0", "8", "8", "50"},
         [](gdImagePtr d, gdImagePtr s) { gdImageCopyMerge(d, s, 1, 2, 0, 0, 8, 8, 50); }},
        {"gdImageCopyMergeGray",
         {"D", "S", "1", "2", "0", "0", "8", "8", "50"},
         [](gdImagePtr d, gdImagePtr s) { gdImageCopyMergeGray(d, s, 1, 2, 0, 0, 8, 8, 50); }},
        {"gdImageCopyResized",
         {"D", "S", "0", "0", "0", "0", "20", "20", "10", "10"},
         [](gdImagePtr d, gdImagePtr s) { gdImageCopyResized(d, s, 0, 0, 0, 0, 20, 20, 10, 10); }},
        {"gdImageCopyResampled",
         {"D", "S", "0", "0", "0", "0", "20", "20", "10", "10"},
         [](gdImagePtr d, gdImagePtr s) {
             gdImageCopyResampled(d, s, 0, 0, 0, 0, 20, 20, 10, 10);
         }},
        {"gdImageCopyRotated",
         {"D", "S", "10.5", "10.5", "0", "0", "10", "10", "90"},
         [](gdImagePtr d, gdImagePtr s) {
             gdImageCopyRotated(d, s, 10.5, 10.5, 0, 0, 10, 10, 90);
         }},
    };
    for (const auto& c : cases) {
        // Both images are truecolor, so colours are RGB values rather than palette indexes.
        int dst = Canvas(true), src = Canvas(true);
        // 16711680 is 0xFF0000. It paints x 0..4, y 0..9 of the source red, so each copy moves a
        // shape whose placement, scaling and rotation can be seen.
        Run("gdImageFilledRectangle", src, {"@", "0", "0", "4", "9", "16711680"});
        std::vector<Variable*> arguments;
        for (const std::string& a : c.arguments) {
            arguments.push_back(a == "D" ? Int(dst) : a == "S" ? Int(src) : Var(a));
        }
        // The row is called through the host directly because it needs two handles, while Run
        // substitutes only one.
        EXPECT_TRUE(Result(host_.Call(program_, host_.FindFunction(c.row, -1), arguments)).Unset());
        GdImage d = Reference(true), s = Reference(true);
        gdImageFilledRectangle(s.get(), 0, 0, 4, 9, 0xFF0000);
        c.copy(d.get(), s.get());
        ExpectSame(dst, d.get(), c.row);
    }
    // The last check: handle 99 was never created, so gdImageCopy refuses the call and returns -1
    // instead of copying.
    int dst = Canvas();
    EXPECT_EQ(
        Call("gdImageCopy", {Int(dst), Int(99), Int(0), Int(0), Int(0), Int(0), Int(1), Int(1)})
            .Integer(),
        -1);
}

TEST_F(GdDrawingTest, ColourRows) {
    int im = Canvas();
    // The cases run in order on one canvas, so later cases depend on earlier ones.
    // gdImageColorAllocate returns 3 after the canvas's white, black and red,
    // gdImageColorAllocateAlpha returns 4, and gdImageColorResolveAlpha finds no exact 9,9,9,9 and
    // adds it as 5. That makes gdImageColorsTotal 6, and gdImageGreen of 4 and gdImageBlue of 3
    // read back the colours just added.
    const struct {
        const char* row;
        std::vector<std::string> arguments;
        int expected;
    } cases[] = {
        {"gdImageColorExact", {"@", "255", "0", "0"}, 2},
        {"gdImageColorExact", {"@", "1", "2", "3"}, -1},
        {"gdImageColorExactAlpha", {"@", "0", "0", "0", "0"}, 1},
        {"gdImageColorClosest", {"@", "250", "10", "10"}, 2},
        {"gdImageColorClosestAlpha", {"@", "5", "5", "5", "0"}, 1},
        {"gdImageColorClosestHWB", {"@", "240", "240", "240"}, 0},
        {"gdImageColorResolve", {"@", "255", "0", "0"}, 2},
        {"gdImageColorAllocate", {"@", "0", "0", "255"}, 3},
        {"gdImageColorAllocateAlpha", {"@", "0", "255", "0", "64"}, 4},
        {"gdImageColorResolveAlpha", {"@", "9", "9", "9", "9"}, 5},
        {"gdImageColorsTotal", {"@"}, 6},
        {"gdImageRed", {"@", "2"}, 255},
        {"gdImageGreen", {"@", "4"}, 255},
        {"gdImageBlue", {"@", "3"}, 255},
        {"gdImageAlpha", {"@", "4"}, 64},
        {"gdImageGetTransparent", {"@"}, -1},
        {"gdImageGetInterlaced", {"@"}, 0},
        {"gdImageTrueColor", {"@"}, 0},
        {"gdImageSX", {"@"}, 20},
        {"gdImageSY", {"@"}, 20},
    };
    // Streaming the row name identifies the failing case, since several rows appear more than once
    // in the table.
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.row, im, c.arguments).Integer(), c.expected) << c.row;
    }
    // Setting index 2 as transparent and turning interlacing on changes the two getters that
    // returned -1 and 0 in the table above.
    Run("gdImageColorTransparent", im, {"@", "2"});
    Run("gdImageInterlace", im, {"@", "1"});
    EXPECT_EQ(Run("gdImageGetTransparent", im, {"@"}).Integer(), 2);
    EXPECT_EQ(Run("gdImageGetInterlaced", im, {"@"}).Integer(), 1);
    // Palette indexes outside the tables, the keyword colours among them, are refused.
    for (const char* c : {"256", "-1", "gdTiled"}) {
        EXPECT_EQ(Run("gdImageRed", im, {"@", c}).Integer(), -1) << c;
        // Each refused index leaves the same last-error text, checked right after the call.
        EXPECT_EQ(StoredError(), "Invalid color index");
    }
    int truecolor = Canvas(true);
    // A truecolor colour is a packed value, not an index. 16744448 is 0xFF8000, whose red byte is
    // 255 and green byte is 128.
    EXPECT_EQ(Run("gdImageRed", truecolor, {"@", "16744448"}).Integer(), 255);
    EXPECT_EQ(Run("gdImageGreen", truecolor, {"@", "16744448"}).Integer(), 128);
    // 2130706432 is 0x7F000000, whose alpha is 127.
    EXPECT_EQ(Run("gdImageAlpha", truecolor, {"@", "2130706432"}).Integer(), 127);
    EXPECT_EQ(Run("gdImageTrueColor", truecolor, {"@"}).Integer(), 1);
}

TEST_F(GdDrawingTest, PixelQueries) {
    int palette = Canvas();
    int truecolor = Canvas(true);
    Run("gdImageSetPixel", palette, {"@", "3", "4", "2"});
    Run("gdImageSetPixel", truecolor, {"@", "3", "4", "123456"});
    // 20 is one past the last row or column of a 20-pixel image, and -1 is before the first, so
    // those cases return -1. Asking a truecolor image for a palette pixel, or the reverse, also
    // returns -1.
    const struct {
        const char* row;
        int im;
        int x, y, expected;
    } cases[] = {
        {"gdImagePalettePixel", palette, 3, 4, 2},
        {"gdImagePalettePixel", palette, 20, 4, -1},
        {"gdImagePalettePixel", palette, 3, -1, -1},
        {"gdImagePalettePixel", truecolor, 3, 4, -1},
        {"gdImageTrueColorPixel", truecolor, 3, 4, 123456},
        {"gdImageTrueColorPixel", truecolor, 3, 20, -1},
        {"gdImageTrueColorPixel", palette, 3, 4, -1},
        {"gdImageGetPixel", palette, 3, 4, 2},
        {"gdImageGetPixel", truecolor, 3, 4, 123456},
        {"gdImageGetTrueColorPixel", palette, 3, 4, 0xFF0000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.row, {Int(c.im), Int(c.x), Int(c.y)}).Integer(), c.expected)
            << c.row << " " << c.x << "," << c.y;
    }
    // An image compared with itself gives 0. A palette image compared with a truecolor one gives a
    // nonzero mask.
    EXPECT_EQ(Call("gdImageCompare", {Int(palette), Int(palette)}).Integer(), 0);
    EXPECT_NE(Call("gdImageCompare", {Int(palette), Int(truecolor)}).Integer(), 0);
}

TEST_F(GdDrawingTest, RowsThatMakeNewImages) {
    int truecolor = Canvas(true);
    Run("gdImageFilledRectangle", truecolor, {"@", "5", "5", "14", "14", "16711680"});
    // Only x = 2 and width = 7 are set. The y and height members are never created, so the crop
    // has height 0.
    Variable* rectangle = Var();
    zkVariable_SetValue_Integer(zkVariable_Struct_Member("x", 1, Handle(rectangle), 1), 2);
    zkVariable_SetValue_Integer(zkVariable_Struct_Member("width", 5, Handle(rectangle), 1), 7);
    // Every call runs while this array is initialised, in order and before the loop, and each
    // reads the same unchanged truecolor source.
    const struct {
        Result result;
        int width, height;
    } cases[] = {
        {Call("gdImageCrop", {Int(truecolor), rectangle}), 7, 0},
        {Call("gdImageCropAuto", {Int(truecolor), Var("GD_CROP_SIDES")}), 10, 10},
        {Call("gdImageCropThreshold", {Int(truecolor), Int(0), Var("0.5")}), 10, 10},
        {Call("gdImageSquareToCircle", {Int(truecolor), Int(8)}), 16, 16},
        {Call("gdImageCreatePaletteFromTrueColor", {Int(truecolor), Int(0), Int(16)}), 20, 20},
    };
    for (const auto& c : cases) {
        int im = c.result.Integer();
        // A height of 0 marks the zero-height crop, whose result must be no image rather than a
        // handle.
        if (c.height == 0) {
            EXPECT_EQ(im, 0);  // a zero-height crop gives no image
            continue;
        }
        ASSERT_GT(im, 0);
        EXPECT_EQ(Call("gdImageSX", {Int(im)}).Integer(), c.width);
        EXPECT_EQ(Call("gdImageSY", {Int(im)}).Integer(), c.height);
    }
    EXPECT_EQ(Call("gdImageSX", {Int(truecolor)}).Integer(), 20);  // the source is unchanged
    // gdImageTrueColorToPalette converts the image in place, so gdImageTrueColor then reports 0.
    Run("gdImageTrueColorToPalette", truecolor, {"@", "0", "8"});
    EXPECT_EQ(Call("gdImageTrueColor", {Int(truecolor)}).Integer(), 0);
    int other = Canvas();
    // The converted image's palette is copied into a fresh canvas, so both report the same number
    // of colours.
    Run("gdImagePaletteCopy", other, {"@", std::to_string(truecolor)});
    EXPECT_EQ(Call("gdImageColorsTotal", {Int(other)}).Integer(),
              Call("gdImageColorsTotal", {Int(truecolor)}).Integer());
}

TEST_F(GdDrawingTest, ABrushOrTileThatIsDestroyedIsNoLongerUsed) {
    int im = Canvas(true);
    int brush = Canvas(true);
    int tile = Canvas(true);
    // The brush and tile are set while they exist, and both are destroyed right after.
    Run("gdImageSetBrush", im, {"@", std::to_string(brush)});
    Run("gdImageSetTile", im, {"@", std::to_string(tile)});
    Call("gdImageDestroy", {Int(brush)});
    Call("gdImageDestroy", {Int(tile)});
    // libgd draws nothing with a brush or tile it does not have.
    Run("gdImageLine", im, {"@", "0", "0", "19", "19", "gdBrushed"});
    Run("gdImageFilledRectangle", im, {"@", "0", "0", "19", "19", "gdTiled"});
    // A blank truecolor reference shows that neither the brushed line nor the tiled rectangle left
    // any pixel.
    ExpectSame(im, Reference(true).get(), "destroyed brush and tile");
}

TEST_F(GdDrawingTest, FreeTypeText) {
    int im = Canvas(true);
    Variable* box = Var();
    // The box variable receives the eight corner coordinates of the drawn text. The text is "Hi"
    // in white at 12 points, angle 0, placed at (2,15).
    Result drawn = Call("gdImageStringFT", {Int(im), box, Int(0xFFFFFF), Var("DejaVu Sans"),
                                            Var("12"), Var("0"), Int(2), Int(15), Var("Hi")});
    EXPECT_TRUE(drawn.Unset()) << drawn.Text();
    // Element 8 existing shows that all eight coordinates were written.
    EXPECT_NE(ElementOf(box, 8), nullptr);
    // Elements are numbered from 1, so elements 1 and 3 are libgd's lower-left and lower-right x.
    // Their difference is the text's width in pixels.
    int width = ElementOf(box, 3)->ValueInteger() - ElementOf(box, 1)->ValueInteger();
    EXPECT_GT(width, 5);
    // No image: libgd measures only; the message stays, the return variable is left alone.
    Variable* measured = Var();
    // Handle 0 is no image, yet the same font, size and text are measured. The call leaves its
    // result unset and records the error text.
    Result alone = Call("gdImageStringFT", {Int(0), measured, Int(1), Var("DejaVu Sans"), Var("12"),
                                            Var("0"), Int(0), Int(0), Var("Hi")});
    EXPECT_TRUE(alone.Unset());
    EXPECT_EQ(StoredError(), "Invalid gdImage reference");
    // The measured width equals the drawn one, because measuring does not depend on any image.
    EXPECT_EQ(ElementOf(measured, 3)->ValueInteger() - ElementOf(measured, 1)->ValueInteger(),
              width);
    // The arguments are the image, the centre (10,10), the radii 9 and 4, the fill portion 0.9,
    // the font, the size 8, the top and bottom texts, and colour 1.
    Result circle = Call("gdImageStringFTCircle",
                         {Int(im), Int(10), Int(10), Var("9"), Var("4"), Var("0.9"),
                          Var("DejaVu Sans"), Var("8"), Var("top"), Var("bottom"), Int(1)});
    EXPECT_TRUE(circle.Unset()) << circle.Text();
    // Handle 0 alone gives -1 instead of a drawing.
    EXPECT_EQ(Call("gdImageStringFTCircle", {Int(0)}).Integer(), -1);
}

}  // namespace
