// The drawing, colour, copying, query and text rows: each row's effect compared with the same
// call made on libgd directly, or its result checked against the image record.
#include <gd.h>
#include <gdfx.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "tests/builtins/ZKBGD/GdTest.h"

namespace {

// Palette images of 20 x 20 with white (0), black (1) and red (2), made the same way through the
// library and on libgd directly.
class GdDrawingTest : public GdTest {
   protected:
    int Canvas(bool truecolor = false) {
        int im = Create(20, 20, truecolor);
        if (!truecolor) {
            for (int c : {0xFFFFFF, 0x000000, 0xFF0000}) {
                Call("gdImageColorAllocate",
                     {Int(im), Int(c >> 16), Int((c >> 8) & 255), Int(c & 255)});
            }
        }
        return im;
    }
    static GdImage Reference(bool truecolor = false) {
        GdImage im(truecolor ? gdImageCreateTrueColor(20, 20) : gdImageCreate(20, 20));
        if (!truecolor) {
            gdImageColorAllocate(im.get(), 255, 255, 255);
            gdImageColorAllocate(im.get(), 0, 0, 0);
            gdImageColorAllocate(im.get(), 255, 0, 0);
        }
        return im;
    }
    // Calls the row with the arguments, "@" standing for the image's handle.
    Result Run(const std::string& row, int im, const std::vector<std::string>& arguments) {
        std::vector<Variable*> variables;
        for (const std::string& argument : arguments) {
            variables.push_back(argument == "@" ? Int(im) : Var(argument));
        }
        const BuiltinFunctionEntry* entry = host_.FindFunction(row.c_str(), -1);
        EXPECT_NE(entry, nullptr) << row;
        return Result(host_.Call(program_, entry, variables));
    }
    void ExpectSame(int im, gdImagePtr reference, const std::string& what) {
        GdImage drawn = Snapshot(im);
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(gdImageCompare(drawn.get(), reference) & GD_CMP_IMAGE, 0) << what;
    }
};

TEST_F(GdDrawingTest, DrawingRowsDrawAsLibgdDoes) {
    const struct {
        const char* row;
        std::vector<std::string> arguments;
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
        int im = Canvas();
        EXPECT_TRUE(Run(c.row, im, c.arguments).Unset()) << c.row;
        GdImage reference = Reference();
        c.draw(reference.get());
        ExpectSame(im, reference.get(), c.row);
    }
}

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
        Run(c.row, im, c.arguments);
        Run("gdImageLine", im, {"@", "0", "0", "19", "12", "gdAntiAliased"});
        Run("gdImageLine", im, {"@", "0", "19", "19", "0", "1"});
        GdImage reference = Reference();
        c.set(reference.get());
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
    EXPECT_TRUE(Call("gdImageGetClip", {Int(im), x1, y1, x2, y2}).Unset());
    EXPECT_EQ(Text(x1) + Text(y1) + Text(x2) + Text(y2), "2389");
    EXPECT_EQ(Run("gdImageBoundsSafe", im, {"@", "2", "3"}).Integer(), 1);
    EXPECT_EQ(Run("gdImageBoundsSafe", im, {"@", "1", "3"}).Integer(), 0);
}

TEST_F(GdDrawingTest, PolygonsAndStylesReadLists) {
    for (const char* row : {"gdImagePolygon", "gdImageOpenPolygon", "gdImageFilledPolygon"}) {
        int im = Canvas();
        Variable* points = Var();
        const int xy[][2] = {{2, 2}, {15, 4}};
        for (int i = 0; i < 2; i++) {
            Variable* point = VariableOf(zkVariable_Array_Element(i + 1, Handle(points), 1));
            zkVariable_SetValue_Integer(zkVariable_Struct_Member("x", 1, Handle(point), 1),
                                        xy[i][0]);
            zkVariable_SetValue_Integer(zkVariable_Struct_Member("y", 1, Handle(point), 1),
                                        xy[i][1]);
        }
        // A third point given without members is read as (0, 0).
        zkVariable_Array_Element(3, Handle(points), 1);
        EXPECT_TRUE(Call(row, {Int(im), points, Int(3), Int(1)}).Unset());
        GdImage reference = Reference();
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
    zkVariable_SetValue_Integer(zkVariable_Array_Element(1, Handle(style), 1), 1);
    zkVariable_SetValue(zkVariable_Array_Element(2, Handle(style), 1), "gdTransparent", -1);
    zkVariable_Array_Element(3, Handle(style), 1);
    EXPECT_TRUE(Call("gdImageSetStyle", {Int(im), style, Int(3)}).Unset());
    Run("gdImageLine", im, {"@", "0", "7", "19", "7", "gdStyled"});
    GdImage reference = Reference();
    int pattern[] = {1, gdTransparent, 0};
    gdImageSetStyle(reference.get(), pattern, 3);
    gdImageLine(reference.get(), 0, 7, 19, 7, gdStyled);
    ExpectSame(im, reference.get(), "gdImageSetStyle");
}

// The lists must hold all n elements: none is made in the caller's array, whatever n is, and
// nothing is drawn or set.
TEST_F(GdDrawingTest, ListsShorterThanTheirCountAreRefused) {
    Variable* points = Var();
    for (int i = 1; i <= 2; i++) {
        zkVariable point = zkVariable_Array_Element(i, Handle(points), 1);
        zkVariable_SetValue_Integer(zkVariable_Struct_Member("x", 1, point, 1), 5 * i);
        zkVariable_SetValue_Integer(zkVariable_Struct_Member("y", 1, point, 1), 3);
    }
    zkVariable_Array_Element(4, Handle(points), 1);  // a gap at 3
    Variable* style = Var();
    zkVariable_SetValue_Integer(zkVariable_Array_Element(1, Handle(style), 1), 1);
    zkVariable_SetValue_Integer(zkVariable_Array_Element(3, Handle(style), 1), 1);
    const struct {
        const char* row;
        Variable* list;
        int n;
        const char* text;
    } cases[] = {
        {"gdImagePolygon", points, 3, "Point 3 is missing from the list"},
        {"gdImageOpenPolygon", points, 4, "Point 3 is missing from the list"},
        {"gdImageFilledPolygon", points, 1000000, "Point 3 is missing from the list"},
        {"gdImagePolygon", points, 400000000, "Point 3 is missing from the list"},
        {"gdImageFilledPolygon", points, INT_MAX, "Point 3 is missing from the list"},
        {"gdImagePolygon", Var(), 2, "Point 1 is missing from the list"},
        {"gdImagePolygon", Var("12"), 1, "Point 1 is missing from the list"},
        {"gdImageSetStyle", style, 2, "Colour 2 is missing from the style list"},
        {"gdImageSetStyle", style, INT_MAX, "Colour 2 is missing from the style list"},
    };
    for (const auto& c : cases) {
        int im = Canvas();
        std::vector<Variable*> arguments = {Int(im), c.list, Int(c.n)};
        if (std::string(c.row) != "gdImageSetStyle") arguments.push_back(Int(1));
        Result r(host_.Call(program_, host_.FindFunction(c.row, -1), arguments));
        EXPECT_EQ(r.Integer(), -1) << c.row << " " << c.n;
        EXPECT_EQ(StoredError(), c.text) << c.row << " " << c.n;
        Run("gdImageLine", im, {"@", "0", "7", "19", "7", "gdStyled"});
        ExpectSame(im, Reference().get(), c.row);
    }
    EXPECT_EQ(ElementOf(points, 3), nullptr);
    EXPECT_EQ(ElementOf(style, 2), nullptr);
}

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
        int dst = Canvas(true), src = Canvas(true);
        Run("gdImageFilledRectangle", src, {"@", "0", "0", "4", "9", "16711680"});
        std::vector<Variable*> arguments;
        for (const std::string& a : c.arguments) {
            arguments.push_back(a == "D" ? Int(dst) : a == "S" ? Int(src) : Var(a));
        }
        EXPECT_TRUE(Result(host_.Call(program_, host_.FindFunction(c.row, -1), arguments)).Unset());
        GdImage d = Reference(true), s = Reference(true);
        gdImageFilledRectangle(s.get(), 0, 0, 4, 9, 0xFF0000);
        c.copy(d.get(), s.get());
        ExpectSame(dst, d.get(), c.row);
    }
    int dst = Canvas();
    EXPECT_EQ(
        Call("gdImageCopy", {Int(dst), Int(99), Int(0), Int(0), Int(0), Int(0), Int(1), Int(1)})
            .Integer(),
        -1);
}

// Arguments far beyond the image cost no more than the image: coordinates that cannot be
// walked are refused, and regions, lines and thickness are cut to what can touch the image.
TEST_F(GdDrawingTest, AbsurdArgumentsAreRefusedWithTheirText) {
    const char* out_of_range = "Coordinates out of range";
    const char* too_large = "The region is too large for the image";
    const char* ellipse = "The ellipse is too large for the image";
    const struct {
        const char* row;
        std::vector<std::string> arguments;
        const char* text;
    } cases[] = {
        {"gdImageCopyRotated", {"D", "S", "inf", "5", "0", "0", "4", "4", "30"}, out_of_range},
        {"gdImageCopyRotated", {"D", "S", "5", "-inf", "0", "0", "4", "4", "30"}, out_of_range},
        {"gdImageCopyRotated", {"D", "S", "nan", "5", "0", "0", "4", "4", "30"}, out_of_range},
        {"gdImageCopyRotated", {"D", "S", "1e16", "5", "0", "0", "4", "4", "30"}, out_of_range},
        {"gdImageCopyRotated", {"D", "S", "5", "-3e17", "0", "0", "4", "4", "30"}, out_of_range},
        {"gdImageCopyRotated", {"D", "S", "5", "5", "0", "0", "100000", "4", "30"}, too_large},
        {"gdImageCopyRotated", {"D", "S", "5", "5", "0", "0", "30000", "30000", "0"}, too_large},
        {"gdImageCopyResized",
         {"D", "S", "0", "0", "0", "0", "20", "20", "60000", "60000"},
         too_large},
        {"gdImageFilledEllipse", {"D", "10", "10", "100000", "100000", "1"}, ellipse},
        {"gdImageEllipse", {"D", "10", "10", "5", "INT_MAX", "1"}, ellipse},
        {"gdImageCopyResampled",
         {"D", "S", "0", "0", "0", "0", "60000", "60000", "20", "20"},
         too_large},
    };
    for (const auto& c : cases) {
        int dst = Canvas(true), src = Canvas(true);
        Run("gdImageFilledRectangle", src, {"@", "0", "0", "9", "9", "16711680"});
        std::vector<Variable*> arguments;
        for (const std::string& a : c.arguments) {
            arguments.push_back(a == "D"         ? Int(dst)
                                : a == "S"       ? Int(src)
                                : a == "INT_MAX" ? Int(INT_MAX)
                                                 : Var(a));
        }
        Result r(host_.Call(program_, host_.FindFunction(c.row, -1), arguments));
        EXPECT_EQ(r.Integer(), -1) << c.row << " " << c.arguments[2] << " " << c.arguments[3];
        EXPECT_EQ(StoredError(), c.text) << c.row;
        ExpectSame(dst, Reference(true).get(), c.row);
    }
}

TEST_F(GdDrawingTest, RegionsLinesAndThicknessAreCutToTheImage) {
    const struct {
        const char* what;
        std::function<void(int im, int src)> call;
        std::function<void(gdImagePtr, gdImagePtr)> reference;
    } cases[] = {
        // Beyond its source a copy reads colour 0, as libgd's own shorter copy does.
        {"copy",
         [this](int im, int src) {
             Call("gdImageCopy",
                  {Int(im), Int(src), Int(-5), Int(2), Int(0), Int(0), Int(60000), Int(60000)});
         },
         [](gdImagePtr d, gdImagePtr s) { gdImageCopy(d, s, -5, 2, 0, 0, 40, 30); }},
        {"merge",
         [this](int im, int src) {
             Call("gdImageCopyMerge", {Int(im), Int(src), Int(3), Int(-7), Int(1), Int(0),
                                       Int(INT_MAX), Int(INT_MAX), Int(60)});
         },
         [](gdImagePtr d, gdImagePtr s) { gdImageCopyMerge(d, s, 3, -7, 1, 0, 40, 40, 60); }},
        {"copy from far outside the source",
         [this](int im, int src) {
             Call("gdImageCopy", {Int(im), Int(src), Int(-100), Int(0), Int(INT_MAX - 50), Int(0),
                                  Int(200), Int(5)});
         },
         [](gdImagePtr d, gdImagePtr s) { gdImageCopy(d, s, 0, 0, 100, 0, 20, 5); }},
        {"rotated far away",
         [this](int im, int src) {
             Call("gdImageCopyRotated", {Int(im), Int(src), Var("1e9"), Var("5"), Int(0), Int(0),
                                         Int(10), Int(10), Int(45)});
         },
         [](gdImagePtr, gdImagePtr) {}},
        {"thick rectangle",
         [this](int im, int) {
             Call("gdImageSetThickness", {Int(im), Int(100000)});
             Call("gdImageRectangle", {Int(im), Int(2), Int(2), Int(10), Int(10), Int(1)});
         },
         [](gdImagePtr d, gdImagePtr) { gdImageFilledRectangle(d, 0, 0, 19, 19, 1); }},
        {"thick rectangle far beyond the image",
         [this](int im, int) {
             Call("gdImageSetThickness", {Int(im), Int(2)});
             Call("gdImageRectangle",
                  {Int(im), Int(INT_MIN + 1), Int(5), Int(INT_MAX - 1), Int(INT_MAX - 1), Int(1)});
         },
         [](gdImagePtr d, gdImagePtr) { gdImageFilledRectangle(d, 0, 4, 19, 5, 1); }},
        {"thick dashed line",
         [this](int im, int) {
             Call("gdImageSetThickness", {Int(im), Int(100000)});
             Call("gdImageDashedLine", {Int(im), Int(0), Int(5), Int(19), Int(5), Int(1)});
         },
         [](gdImagePtr d, gdImagePtr) {
             gdImageSetThickness(d, 1000);
             gdImageDashedLine(d, 0, 5, 19, 5, 1);
         }},
    };
    for (const auto& c : cases) {
        int im = Canvas(), src = Canvas();
        Run("gdImageFilledRectangle", src, {"@", "0", "0", "9", "9", "2"});
        c.call(im, src);
        EXPECT_FALSE(HasStoredError()) << c.what << ": " << StoredError();
        GdImage reference = Reference(), source = Reference();
        gdImageFilledRectangle(source.get(), 0, 0, 9, 9, 2);
        c.reference(reference.get(), source.get());
        ExpectSame(im, reference.get(), c.what);
    }
    // A dashed line across the whole range of int keeps to its row.
    int im = Canvas();
    Call("gdImageDashedLine", {Int(im), Int(INT_MIN), Int(5), Int(INT_MAX), Int(5), Int(1)});
    GdImage drawn = Snapshot(im);
    int in_row = 0, elsewhere = 0;
    for (int y = 0; y < 20; y++) {
        for (int x = 0; x < 20; x++) {
            if (gdImagePalettePixel(drawn.get(), x, y) == 1) (y == 5 ? in_row : elsewhere)++;
        }
    }
    EXPECT_GT(in_row, 5);
    EXPECT_LT(in_row, 20);
    EXPECT_EQ(elsewhere, 0);
}

// The outline of a thick rectangle, drawn in bands, is libgd's own.
TEST_F(GdDrawingTest, ThickRectanglesDrawAsLibgdDoes) {
    const int rectangles[][4] = {{2, 2, 10, 10}, {10, 12, 3, 4}, {-3, 5, 25, 6},
                                 {5, 5, 5, 5},   {0, 0, 19, 19}, {-30, -30, 40, 50}};
    for (int thick : {2, 3, 4, 7, 12}) {
        for (const auto& r : rectangles) {
            int im = Canvas();
            Call("gdImageSetThickness", {Int(im), Int(thick)});
            Call("gdImageRectangle", {Int(im), Int(r[0]), Int(r[1]), Int(r[2]), Int(r[3]), Int(2)});
            GdImage reference = Reference();
            gdImageSetThickness(reference.get(), thick);
            gdImageRectangle(reference.get(), r[0], r[1], r[2], r[3], 2);
            ExpectSame(im, reference.get(), "thickness " + std::to_string(thick));
        }
    }
}

TEST_F(GdDrawingTest, ColourRows) {
    int im = Canvas();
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
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.row, im, c.arguments).Integer(), c.expected) << c.row;
    }
    Run("gdImageColorTransparent", im, {"@", "2"});
    Run("gdImageInterlace", im, {"@", "1"});
    EXPECT_EQ(Run("gdImageGetTransparent", im, {"@"}).Integer(), 2);
    EXPECT_EQ(Run("gdImageGetInterlaced", im, {"@"}).Integer(), 1);
    // Palette indexes outside the tables, the keyword colours among them, are refused.
    for (const char* c : {"256", "-1", "gdTiled"}) {
        EXPECT_EQ(Run("gdImageRed", im, {"@", c}).Integer(), -1) << c;
        EXPECT_EQ(StoredError(), "Invalid color index");
    }
    int truecolor = Canvas(true);
    EXPECT_EQ(Run("gdImageRed", truecolor, {"@", "16744448"}).Integer(), 255);
    EXPECT_EQ(Run("gdImageGreen", truecolor, {"@", "16744448"}).Integer(), 128);
    EXPECT_EQ(Run("gdImageAlpha", truecolor, {"@", "2130706432"}).Integer(), 127);
    EXPECT_EQ(Run("gdImageTrueColor", truecolor, {"@"}).Integer(), 1);
}

TEST_F(GdDrawingTest, PixelQueries) {
    int palette = Canvas();
    int truecolor = Canvas(true);
    Run("gdImageSetPixel", palette, {"@", "3", "4", "2"});
    Run("gdImageSetPixel", truecolor, {"@", "3", "4", "123456"});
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
    EXPECT_EQ(Call("gdImageCompare", {Int(palette), Int(palette)}).Integer(), 0);
    EXPECT_NE(Call("gdImageCompare", {Int(palette), Int(truecolor)}).Integer(), 0);
}

TEST_F(GdDrawingTest, RowsThatMakeNewImages) {
    int truecolor = Canvas(true);
    Run("gdImageFilledRectangle", truecolor, {"@", "5", "5", "14", "14", "16711680"});
    Variable* rectangle = Var();
    zkVariable_SetValue_Integer(zkVariable_Struct_Member("x", 1, Handle(rectangle), 1), 2);
    zkVariable_SetValue_Integer(zkVariable_Struct_Member("width", 5, Handle(rectangle), 1), 7);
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
        if (c.height == 0) {
            EXPECT_EQ(im, 0);  // a zero-height crop gives no image
            continue;
        }
        ASSERT_GT(im, 0);
        EXPECT_EQ(Call("gdImageSX", {Int(im)}).Integer(), c.width);
        EXPECT_EQ(Call("gdImageSY", {Int(im)}).Integer(), c.height);
    }
    EXPECT_EQ(Call("gdImageSX", {Int(truecolor)}).Integer(), 20);  // the source is unchanged
    Run("gdImageTrueColorToPalette", truecolor, {"@", "0", "8"});
    EXPECT_EQ(Call("gdImageTrueColor", {Int(truecolor)}).Integer(), 0);
    int other = Canvas();
    Run("gdImagePaletteCopy", other, {"@", std::to_string(truecolor)});
    EXPECT_EQ(Call("gdImageColorsTotal", {Int(other)}).Integer(),
              Call("gdImageColorsTotal", {Int(truecolor)}).Integer());
}

TEST_F(GdDrawingTest, ABrushOrTileThatIsDestroyedIsNoLongerUsed) {
    int im = Canvas(true);
    int brush = Canvas(true);
    int tile = Canvas(true);
    Run("gdImageSetBrush", im, {"@", std::to_string(brush)});
    Run("gdImageSetTile", im, {"@", std::to_string(tile)});
    Call("gdImageDestroy", {Int(brush)});
    Call("gdImageDestroy", {Int(tile)});
    // libgd draws nothing with a brush or tile it does not have.
    Run("gdImageLine", im, {"@", "0", "0", "19", "19", "gdBrushed"});
    Run("gdImageFilledRectangle", im, {"@", "0", "0", "19", "19", "gdTiled"});
    ExpectSame(im, Reference(true).get(), "destroyed brush and tile");
}

TEST_F(GdDrawingTest, FreeTypeText) {
    int im = Canvas(true);
    Variable* box = Var();
    Result drawn = Call("gdImageStringFT", {Int(im), box, Int(0xFFFFFF), Var("DejaVu Sans"),
                                            Var("12"), Var("0"), Int(2), Int(15), Var("Hi")});
    EXPECT_TRUE(drawn.Unset()) << drawn.Text();
    EXPECT_NE(ElementOf(box, 8), nullptr);
    int width = ElementOf(box, 3)->ValueInteger() - ElementOf(box, 1)->ValueInteger();
    EXPECT_GT(width, 5);
    // No image: libgd measures only; the message stays, the return variable is left alone.
    Variable* measured = Var();
    Result alone = Call("gdImageStringFT", {Int(0), measured, Int(1), Var("DejaVu Sans"), Var("12"),
                                            Var("0"), Int(0), Int(0), Var("Hi")});
    EXPECT_TRUE(alone.Unset());
    EXPECT_EQ(StoredError(), "Invalid gdImage reference");
    EXPECT_EQ(ElementOf(measured, 3)->ValueInteger() - ElementOf(measured, 1)->ValueInteger(),
              width);
    Result circle = Call("gdImageStringFTCircle",
                         {Int(im), Int(10), Int(10), Var("9"), Var("4"), Var("0.9"),
                          Var("DejaVu Sans"), Var("8"), Var("top"), Var("bottom"), Int(1)});
    EXPECT_TRUE(circle.Unset()) << circle.Text();
    EXPECT_EQ(Call("gdImageStringFTCircle", {Int(0)}).Integer(), -1);
}

}  // namespace
