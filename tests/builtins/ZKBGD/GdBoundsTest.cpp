// What one drawing or copying call may cost: lists must hold their elements, absurd arguments
// are refused, and regions, lines and thickness are cut to what can touch the image; what is
// drawn is still libgd's.
#include <gd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "tests/builtins/ZKBGD/GdDrawingTest.h"

namespace {

// Adds nothing to GdDrawingTest. Each test below uses its canvas, reference and comparison
// helpers.
class GdBoundsTest : public GdDrawingTest {};

// The lists must hold all n elements: none is made in the caller's array, whatever n is, and
// nothing is drawn or set.
TEST_F(GdBoundsTest, ListsShorterThanTheirCountAreRefused) {
    // Points 1 and 2 are (5,3) and (10,3), from x = 5 × i. Element 4 is created with no members
    // and element 3 is never made, so any count of 3 or more meets the gap at 3 first.
    Variable* points = Var();
    for (int i = 1; i <= 2; i++) {
        zkVariable point = zkVariable_Array_Element(i, Handle(points), 1);
        zkVariable_SetValue_Integer(zkVariable_Struct_Member("x", 1, point, 1), 5 * i);
        zkVariable_SetValue_Integer(zkVariable_Struct_Member("y", 1, point, 1), 3);
    }
    zkVariable_Array_Element(4, Handle(points), 1);  // a gap at 3
    Variable* style = Var();
    // The style list has colours at 1 and 3 only, so a count of 2 or more stops at colour 2.
    zkVariable_SetValue_Integer(zkVariable_Array_Element(1, Handle(style), 1), 1);
    zkVariable_SetValue_Integer(zkVariable_Array_Element(3, Handle(style), 1), 1);
    // Counts range from exactly reaching the gap up to INT_MAX, and all are expected to fail with
    // the same text. This shows the check walks the list instead of trusting n. An empty list and
    // a plain text value both fail at element 1.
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
        // The polygon builtins take a colour after the count. gdImageSetStyle takes only the
        // image, the list and the count.
        if (std::string(c.row) != "gdImageSetStyle") arguments.push_back(Int(1));
        Result r(host_.Call(program_, host_.FindFunction(c.row, -1), arguments));
        EXPECT_EQ(r.Integer(), -1) << c.row << " " << c.n;
        EXPECT_EQ(StoredError(), c.text) << c.row << " " << c.n;
        // A styled line is drawn after each refusal. Had a refused gdImageSetStyle set a style
        // anyway, this line would differ from the reference, so the comparison also proves nothing
        // was set.
        Run("gdImageLine", im, {"@", "0", "7", "19", "7", "gdStyled"});
        ExpectSame(im, Reference().get(), c.row);
    }
    // The refusals must not have created the missing elements in the caller's arrays.
    EXPECT_EQ(ElementOf(points, 3), nullptr);
    EXPECT_EQ(ElementOf(style, 2), nullptr);
}

// Arguments far beyond the image cost no more than the image: coordinates that cannot be
// walked are refused, and regions, lines and thickness are cut to what can touch the image.
TEST_F(GdBoundsTest, AbsurdArgumentsAreRefusedWithTheirText) {
    const char* out_of_range = "Coordinates out of range";
    const char* too_large = "The region is too large for the image";
    const char* ellipse = "The ellipse is too large for the image";
    // Infinite, NaN and huge destination coordinates for a rotated copy are refused as out of
    // range. Huge copy sizes, ellipse axes and circle sizes get their own size texts.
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
        {"gdImageSquareToCircle", {"D", "3000"}, "The circle is too large for the image"},
        {"gdImageSquareToCircle", {"D", "INT_MAX"}, "The circle is too large for the image"},
        {"gdImageCopyResampled",
         {"D", "S", "0", "0", "0", "0", "60000", "60000", "20", "20"},
         too_large},
    };
    for (const auto& c : cases) {
        int dst = Canvas(true), src = Canvas(true);
        Run("gdImageFilledRectangle", src, {"@", "0", "0", "9", "9", "16711680"});
        std::vector<Variable*> arguments;
        for (const std::string& a : c.arguments) {
            // "D" and "S" become the two image handles and "INT_MAX" an integer. Every other entry
            // is passed as text, so "inf", "nan" and "1e16" reach the builtin as strings for it to
            // parse.
            arguments.push_back(a == "D"         ? Int(dst)
                                : a == "S"       ? Int(src)
                                : a == "INT_MAX" ? Int(INT_MAX)
                                                 : Var(a));
        }
        Result r(host_.Call(program_, host_.FindFunction(c.row, -1), arguments));
        EXPECT_EQ(r.Integer(), -1) << c.row << " " << c.arguments[2] << " " << c.arguments[3];
        EXPECT_EQ(StoredError(), c.text) << c.row;
        // The destination must still match a blank reference, showing that refusal comes before
        // any drawing.
        ExpectSame(dst, Reference(true).get(), c.row);
    }
}

// Each case calls a builtin with sizes or coordinates far past the canvas. It expects no stored
// error and the same pixels as libgd's own call at the sizes given in the reference.
TEST_F(GdBoundsTest, RegionsLinesAndThicknessAreCutToTheImage) {
    const struct {
        const char* what;
        std::function<void(int im, int src)> call;
        std::function<void(gdImagePtr, gdImagePtr)> reference;
    } cases[] = {
        // Beyond its source a copy reads colour 0, as libgd's own shorter copy does.
        {"copy",
         [this](int im, int src) {
             // A 60000 × 60000 copy must leave the same pixels as libgd copying only 40 × 30 from
             // the same corner.
             Call("gdImageCopy",
                  {Int(im), Int(src), Int(-5), Int(2), Int(0), Int(0), Int(60000), Int(60000)});
         },
         [](gdImagePtr d, gdImagePtr s) { gdImageCopy(d, s, -5, 2, 0, 0, 40, 30); }},
        {"merge",
         [this](int im, int src) {
             // INT_MAX width and height must match libgd's merge of 40 × 40 at 60 percent.
             Call("gdImageCopyMerge", {Int(im), Int(src), Int(3), Int(-7), Int(1), Int(0),
                                       Int(INT_MAX), Int(INT_MAX), Int(60)});
         },
         [](gdImagePtr d, gdImagePtr s) { gdImageCopyMerge(d, s, 3, -7, 1, 0, 40, 40, 60); }},
        {"copy from far outside the source",
         [this](int im, int src) {
             // A source x of INT_MAX − 50 plus the width of 200 would pass INT_MAX. The expected
             // pixels are those of a copy of 20 × 5 read from source x 100, placed at the
             // destination's corner.
             Call("gdImageCopy", {Int(im), Int(src), Int(-100), Int(0), Int(INT_MAX - 50), Int(0),
                                  Int(200), Int(5)});
         },
         [](gdImagePtr d, gdImagePtr s) { gdImageCopy(d, s, 0, 0, 100, 0, 20, 5); }},
        {"rotated far away",
         [this](int im, int src) {
             // A centre at 1e9 is accepted, unlike 1e16 above, and draws nothing, so the reference
             // stays blank.
             Call("gdImageCopyRotated", {Int(im), Int(src), Var("1e9"), Var("5"), Int(0), Int(0),
                                         Int(10), Int(10), Int(45)});
         },
         [](gdImagePtr, gdImagePtr) {}},
        {"thick rectangle",
         [this](int im, int) {
             // A thickness of 100000 must paint the whole canvas, which the reference draws as a
             // filled rectangle from 0,0 to 19,19.
             Call("gdImageSetThickness", {Int(im), Int(100000)});
             Call("gdImageRectangle", {Int(im), Int(2), Int(2), Int(10), Int(10), Int(1)});
         },
         [](gdImagePtr d, gdImagePtr) { gdImageFilledRectangle(d, 0, 0, 19, 19, 1); }},
        {"thick rectangle far beyond the image",
         [this](int im, int) {
             Call("gdImageSetThickness", {Int(im), Int(2)});
             // Corners near INT_MIN and INT_MAX make spans like x2 − x1 exceed int. At thickness 2
             // only the top edge at y 5 lands on the canvas, giving the band of rows 4 and 5.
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
             // The reference draws at thickness 1000, not 100000, and the builtin's result must
             // match it pixel for pixel.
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
    // The endpoints span all of int, so there is no libgd reference to compare against. Instead
    // pixels are counted: every set pixel must lie in row 5, with more than 5 and fewer than 20 of
    // them, so dashes and gaps both appear.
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
TEST_F(GdBoundsTest, ThickRectanglesDrawAsLibgdDoes) {
    // The rectangles include reversed corners, a single point, one filling the canvas exactly, and
    // ones running past it on some sides or all.
    const int rectangles[][4] = {{2, 2, 10, 10}, {10, 12, 3, 4}, {-3, 5, 25, 6},
                                 {5, 5, 5, 5},   {0, 0, 19, 19}, {-30, -30, 40, 50}};
    // Both even and odd thicknesses are used, since bands spread around the outline differently
    // for each.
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

// Dashed lines are stepped by the library, only where they can touch the image, with the dash
// counter of the steps before: long lines, either way round and at any slope, keep libgd's
// pixels and dash phase.
TEST_F(GdBoundsTest, DashedLinesDrawAsLibgdDoes) {
    // Lines tens of thousands of pixels long, run in both directions and at shallow and steep
    // slopes. Odd offsets such as −70001 and −70003 shift where the dash count stands on reaching
    // the canvas, so the dash phase must be carried over the skipped steps.
    const struct {
        int x1, y1, x2, y2, thick;
    } lines[] = {
        {0, 5, 19, 5, 1},
        {19, 0, 0, 19, 1},
        {2, 18, 17, 1, 3},
        {5, 0, 7, 19, 2},
        {-70001, 5, 70000, 5, 1},
        {70000, 7, -70003, 7, 1},
        {-70000, -7000, 70000, 7010, 1},
        {70005, 30000, -70000, -30003, 2},
        {3, -80000, 15, 80000, 1},
        {12, 90001, 4, -90000, 4},
        {-65600, -65590, 65600, 65620, 1},
    };
    for (const auto& l : lines) {
        int im = Canvas();
        Call("gdImageSetThickness", {Int(im), Int(l.thick)});
        Call("gdImageDashedLine", {Int(im), Int(l.x1), Int(l.y1), Int(l.x2), Int(l.y2), Int(2)});
        GdImage reference = Reference();
        gdImageSetThickness(reference.get(), l.thick);
        gdImageDashedLine(reference.get(), l.x1, l.y1, l.x2, l.y2, 2);
        ExpectSame(im, reference.get(),
                   std::to_string(l.x1) + "," + std::to_string(l.y1) + " " + std::to_string(l.x2) +
                       "," + std::to_string(l.y2) + " thickness " + std::to_string(l.thick));
    }
}

// FreeType text costs its size in pixels squared per character, wherever it lands: sizes beyond
// the budget or the image, and circle arguments beyond what libgd means by them, are refused
// and nothing is drawn.
TEST_F(GdBoundsTest, TextBeyondItsBoundsIsRefused) {
    // gdImageStringFTCircle's arguments: radius, textRadius, fillPortion, points, top.
    auto Circle = [](const char* radius, const char* text_radius, const char* fill,
                     const char* points, const char* top) {
        // gdImageStringFTCircle's full argument list in order: image, centre 10,10, the three
        // circle values, the font, the point size, the top and bottom texts, and colour 1.
        return std::vector<std::string>{"@",           "10",   "10", radius,   text_radius, fill,
                                        "DejaVu Sans", points, top,  "bottom", "1"};
    };
    std::string letters;
    // 140 printable characters cycling through the 90 codes from '!'. The size cost is counted per
    // character, so 8000 points over this string is far past any budget.
    for (int i = 0; i < 140; i++) letters += static_cast<char>('!' + i % 90);
    const char* large = "The text is too large";
    // 150 points is refused on "Hi" while 90 is accepted. NaN and −inf sizes count as too large,
    // and a NaN angle has its own text. The circle cases push the text radius, the fill portion,
    // the point size with a ten-letter top, and the radius past their bounds, with one ordinary
    // call accepted.
    const struct {
        const char* row;
        std::vector<std::string> arguments;  // "@" the image
        const char* text;                    // null: accepted
    } cases[] = {
        {"gdImageStringFT", {"@", "", "1", "DejaVu Sans", "8000", "0", "0", "10", letters}, large},
        {"gdImageStringFT", {"0", "", "1", "DejaVu Sans", "8000", "0", "0", "10", "A"}, large},
        {"gdImageStringFT", {"@", "", "1", "DejaVu Sans", "150", "0", "0", "10", "Hi"}, large},
        {"gdImageStringFT", {"@", "", "1", "DejaVu Sans", "nan", "0", "0", "10", "Hi"}, large},
        {"gdImageStringFT", {"@", "", "1", "DejaVu Sans", "-inf", "0", "0", "10", "Hi"}, large},
        {"gdImageStringFT",
         {"@", "", "1", "DejaVu Sans", "12", "nan", "0", "10", "Hi"},
         "Invalid angle"},
        {"gdImageStringFT", {"@", "", "1", "DejaVu Sans", "90", "0", "0", "10", "Hi"}, nullptr},
        {"gdImageStringFTCircle", Circle("9", "1e6", "0.9", "8", "top"), large},
        {"gdImageStringFTCircle", Circle("9", "4", "1e6", "8", "top"), large},
        {"gdImageStringFTCircle", Circle("9", "4", "0.9", "300", "ABCDEFGHIJ"), large},
        {"gdImageStringFTCircle", Circle("1e6", "4", "0.9", "8", "top"), large},
        {"gdImageStringFTCircle", Circle("nan", "4", "0.9", "8", "top"), large},
        {"gdImageStringFTCircle", Circle("9", "4", "0.9", "8", "top"), nullptr},
    };
    for (const auto& c : cases) {
        int im = Canvas();
        Result r = Run(c.row, im, c.arguments);
        // Arguments 4 and 5 are the point size and angle for gdImageStringFT, but the text radius
        // and fill portion for the circle.
        std::string what = std::string(c.row) + " " + c.arguments[4] + " " + c.arguments[5];
        if (c.text == nullptr) {
            // An accepted call leaves the result unset. When it does not, the returned text is
            // shown.
            EXPECT_TRUE(r.Unset()) << what << ": " << r.Text();
            continue;
        }
        EXPECT_EQ(r.Integer(), -1) << what;
        EXPECT_EQ(StoredError(), c.text) << what;
        // A refused call must leave the canvas equal to a blank reference.
        ExpectSame(im, Reference().get(), what);
    }
}

}  // namespace
