// Every row, called with extreme values of each argument in turn on small images: each call runs
// in a child process of its own, under a memory bound and a generous wall-clock bound, and must
// return without a crash, a sanitizer report, running into the bound or taking memory beyond
// it. The other arguments are ordinary, so that each call reaches as far into libgd as the one
// extreme value lets it.
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/builtins/ZKBGD/GdTest.h"
#include "tests/builtins/support/ChildCalls.h"

namespace {

using GdExtremeArgumentsTest = GdTest;

// Shared state is built once. Then, for each row of the first library's table and each parameter
// of that row, one child call is made per extreme value, with every other argument ordinary.
TEST_F(GdExtremeArgumentsTest, EveryRowReturnsWithinItsBounds) {
    // Small images of both kinds, a brush and tile, a style and an anti-aliasing colour set, and
    // GIF animations open into a file and into memory.
    int palette = Create(16, 16);
    // Four palette colours make indexes 0..3 real, so colour 1 and anti-aliasing colour 2 refer to
    // existing entries.
    for (int c : {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00}) {
        Call("gdImageColorAllocate",
             {Int(palette), Int(c >> 16), Int((c >> 8) & 255), Int(c & 255)});
    }
    int truecolor = Create(16, 16, true);
    // A 4 x 4 truecolor image serves as brush and tile of both images, so gdBrushed and gdTiled
    // have something to draw with.
    int small = Create(4, 4, true);
    for (int im : {palette, truecolor}) {
        Call("gdImageSetBrush", {Int(im), Int(small)});
        Call("gdImageSetTile", {Int(im), Int(small)});
        Call("gdImageSetAntiAliased", {Int(im), Int(2)});
        // A line is drawn so the images are not blank for the rows that read or fill them.
        Call("gdImageLine", {Int(im), Int(0), Int(0), Int(15), Int(9), Int(1)});
    }
    Variable* style = Var();
    for (int i = 1; i <= 3; i++) {
        zkVariable_SetValue_Integer(zkVariable_Array_Element(i, Handle(style), 1), i);
    }
    Call("gdImageSetStyle", {Int(palette), style, Int(3)});
    Call("gdImageSetStyle", {Int(truecolor), style, Int(3)});
    // The PNG encoding of the truecolor image is passed wherever a "data" parameter appears, so
    // rows that decode get a real image.
    std::string png = Png(truecolor);
    // Fonts found and loaded once here, not in every child.
    Call("gdImageStringFT", {Int(truecolor), Var(), Int(1), Var("DejaVu Sans"), Var("8"), Var("0"),
                             Int(1), Int(10), Var("Hi")});
    Result file_animation =
        Call("gdImageGifAnimBegin", {Int(palette), Var("anim.gif"), Var("data"), Int(1), Int(0)});
    // Both animation handles must be positive; the "out" and "ctx" arguments are built from them.
    ASSERT_GT(file_animation.Integer(), 0);
    Result memory_animation = Call("gdImageGifAnimBeginMem", {Int(palette), Int(1), Int(0)});
    ASSERT_GT(memory_animation.Integer(), 0);

    // Ordinary values by parameter name; "4" for any other.
    const std::map<std::string, std::function<Variable*()>> ordinary = {
        {"im", [&] { return Int(palette); }},
        {"im1", [&] { return Int(palette); }},
        {"dst", [&] { return Int(palette); }},
        {"im2", [&] { return Int(truecolor); }},
        {"src", [&] { return Int(truecolor); }},
        {"previm", [&] { return Int(palette); }},
        {"brush", [&] { return Int(small); }},
        {"tile", [&] { return Int(small); }},
        {"out", [&] { return Int(file_animation.Integer()); }},
        {"ctx", [&] { return Int(memory_animation.Integer()); }},
        {"filename", [&] { return Var("sweep.img"); }},
        {"location", [&] { return Var("data"); }},
        {"data", [&] { return Var(png); }},
        {"n", [&] { return Int(3); }},
        {"color", [&] { return Int(1); }},
        {"fg", [&] { return Int(1); }},
        {"fontlist", [&] { return Var("DejaVu Sans"); }},
        {"font", [&] { return Var("DejaVu Sans"); }},
        {"text", [&] { return Var("Hi"); }},
        {"top", [&] { return Var("top"); }},
        {"bottom", [&] { return Var("bottom"); }},
        {"fillPortion", [&] { return Var("0.5"); }},
        {"textRadius", [&] { return Var("2"); }},
        {"angle", [&] { return Var("0"); }},
        {"ptsize", [&] { return Var("8"); }},
        {"points",
         [&] {
             // Four points inside the 16 x 16 images, in 1-based elements with x and y members.
             Variable* points = Var();
             const int xy[][2] = {{1, 1}, {12, 3}, {8, 14}, {2, 9}};
             for (int i = 0; i < 4; i++) {
                 zkVariable point = zkVariable_Array_Element(i + 1, Handle(points), 1);
                 zkVariable_SetValue_Integer(zkVariable_Struct_Member("x", 1, point, 1), xy[i][0]);
                 zkVariable_SetValue_Integer(zkVariable_Struct_Member("y", 1, point, 1), xy[i][1]);
             }
             return points;
         }},
        {"style",
         [&] {
             Variable* list = Var();
             for (int i = 1; i <= 3; i++) {
                 zkVariable_SetValue_Integer(zkVariable_Array_Element(i, Handle(list), 1), i);
             }
             return list;
         }},
        {"rect",
         [&] {
             Variable* rect = Var();
             for (const char* name : {"x", "y", "width", "height"}) {
                 // The rectangle is x = 1, y = 1, width 4 and height 4, which lies wholly inside
                 // the images.
                 zkVariable_SetValue_Integer(
                     zkVariable_Struct_Member(name, static_cast<int>(strlen(name)), Handle(rect),
                                              1),
                     name[0] == 'x' || name[0] == 'y' ? 1 : 4);
             }
             return rect;
         }},
    };
    // The int limits, -1 and 0, then a NaN, both infinities and a huge double, all given as text.
    const std::vector<std::string> extremes = {"-2147483648", "2147483647", "-1",   "0",
                                               "nan",         "inf",        "-inf", "1e300"};
    // Only colour parameters read the keywords; elsewhere they are 0, as "0" is.
    const std::vector<std::string> keywords = {"gdStyled", "gdBrushed",     "gdStyledBrushed",
                                               "gdTiled",  "gdTransparent", "gdAntiAliased"};
    // Parameters with these names also receive the six keywords, so each keyword is tried as a
    // colour.
    const std::set<std::string> colours = {"color", "fg", "border", "c", "dont_blend"};

    // The path prefix carries this process's id, so the children's files from separate test runs
    // do not share names.
    ChildCalls children(data_.Path() + "/../sweep-" + std::to_string(getpid()) + "-");
    const BuiltinFunctionTable* table = host_.Libraries().front()->table;
    int calls = 0;
    // The table ends at the first entry with no name.
    for (const BuiltinFunctionEntry* row = table->functions; row->name; row++) {
        std::string name(row->name, row->name_length);
        // By value: a child that goes on after a failed call runs these after the loop moved on.
        auto argument = [&, row](uint32_t i) {
            std::string parameter(row->parameters[i].name, row->parameters[i].name_length);
            auto found = ordinary.find(parameter);
            return found != ordinary.end() ? found->second() : Var("4");
        };
        // Each parameter in turn takes the extreme values while all the others stay ordinary.
        for (uint32_t at = 0; at < row->parameter_count; at++) {
            std::string parameter(row->parameters[at].name, row->parameters[at].name_length);
            std::vector<std::string> values = extremes;
            if (colours.count(parameter))
                values.insert(values.end(), keywords.begin(), keywords.end());
            std::vector<std::string> labels;
            for (const std::string& value : values) {
                labels.push_back(name + " with " + parameter + " = " + value);
            }
            // Each label names one value. The callback receives that value's index and builds the
            // full argument list inside the child.
            children.Run(labels, [&, row, at, values, argument](size_t v) {
                std::vector<Variable*> arguments;
                for (uint32_t i = 0; i < row->parameter_count; i++) {
                    arguments.push_back(i == at ? Var(values[v]) : argument(i));
                }
                Result(host_.Call(program_, row, arguments));
            });
            // The count tracks the child calls requested, for the check after the loop.
            calls += static_cast<int>(values.size());
        }
    }
    // Finish yields one text per failed child call, and each is reported as its own failure.
    for (const std::string& failure : children.Finish()) ADD_FAILURE() << failure;
    // More than 1000 calls shows the sweep walked a full table rather than stopping early.
    EXPECT_GT(calls, 1000);
}

// Calls that libgd would never finish: each runs first in a child under the bounds, then, when
// that returned, here, where its result is checked against libgd.
constexpr gdPoint kSquare[] = {{-3, 2}, {40, 5}, {12, 30}, {1, 9}};

TEST_F(GdExtremeArgumentsTest, CallsLibgdWouldNeverFinishReturn) {
    // The same three-colour palette as the drawing fixture, at 16 x 16.
    auto palette = [this] {
        int im = Create(16, 16);
        for (int c : {0xFFFFFF, 0x000000, 0xFF0000}) {
            Call("gdImageColorAllocate",
                 {Int(im), Int(c >> 16), Int((c >> 8) & 255), Int(c & 255)});
        }
        return im;
    };
    auto reference = [] {
        GdImage im(gdImageCreate(16, 16));
        gdImageColorAllocate(im.get(), 255, 255, 255);
        gdImageColorAllocate(im.get(), 0, 0, 0);
        gdImageColorAllocate(im.get(), 255, 0, 0);
        return im;
    };
    auto same = [this](int im, gdImagePtr expected, const std::string& what) {
        GdImage drawn = Snapshot(im);
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(gdImageCompare(drawn.get(), expected) & GD_CMP_IMAGE, 0) << what;
    };
    const struct {
        const char* what;
        std::function<void(int im)> calls;
        std::function<void(gdImagePtr)> expected;
        const char* text;  // the last-error text after the calls, or null for none
    } cases[] = {
        {"fill with the anti-aliasing colour, the seed's",
         [this](int im) {
             // No anti-aliasing colour has been set, and the expected image is untouched with no
             // error text.
             Call("gdImageFill", {Int(im), Int(0), Int(0), Var("gdAntiAliased")});
         },
         [](gdImagePtr) {}, nullptr},
        {"fill with the anti-aliasing colour",
         [this](int im) {
             Call("gdImageSetAntiAliased", {Int(im), Int(2)});
             // With anti-aliasing colour 2 set, the fill must match a plain libgd fill with index
             // 2.
             Call("gdImageFill", {Int(im), Int(0), Int(0), Var("gdAntiAliased")});
         },
         [](gdImagePtr d) { gdImageFill(d, 0, 0, 2); }, nullptr},
        {"fill with a style",
         [this](int im) {
             // A fill with gdStyled is refused with the error text and leaves the image untouched.
             Call("gdImageFill", {Int(im), Int(0), Int(0), Var("gdStyled")});
         },
         [](gdImagePtr) {}, "Invalid fill colour"},
        {"fill with a colour whose low byte is the seed's",
         [this](int im) {
             // -256 has a low byte of 0, the index of the seed pixel. The fill must return leaving
             // the image as it was, with no error.
             Call("gdImageFill", {Int(im), Int(0), Int(0), Int(-256)});
         },
         [](gdImagePtr) {}, nullptr},
        {"anti-aliasing colour of itself",
         [this](int im) {
             // Setting gdAntiAliased as its own anti-aliasing colour is refused with the error
             // text. The pixel drawn next must match libgd setting (3,3) to index 0.
             Call("gdImageSetAntiAliased", {Int(im), Var("gdAntiAliased")});
             Call("gdImageSetPixel", {Int(im), Int(3), Int(3), Var("gdAntiAliased")});
         },
         [](gdImagePtr d) { gdImageSetPixel(d, 3, 3, 0); }, "Invalid anti-aliasing colour"},
        {"line of thickness 1900000000",
         [this](int im) {
             // The expected image is libgd's line drawn at thickness 68, so the huge thickness
             // must draw exactly as that one does.
             Call("gdImageSetThickness", {Int(im), Int(1900000000)});
             Call("gdImageLine", {Int(im), Int(0), Int(0), Int(15), Int(15), Int(1)});
         },
         [](gdImagePtr d) {
             gdImageSetThickness(d, 68);
             gdImageLine(d, 0, 0, 15, 15, 1);
         },
         nullptr},
        {"polygon of thickness 1900000000",
         [this](int im) {
             // Some of the kSquare points lie outside the 16 x 16 image, so the thick open polygon
             // is clipped.
             Variable* points = Var();
             for (int i = 0; i < 4; i++) {
                 zkVariable point = zkVariable_Array_Element(i + 1, Handle(points), 1);
                 zkVariable_SetValue_Integer(zkVariable_Struct_Member("x", 1, point, 1),
                                             kSquare[i].x);
                 zkVariable_SetValue_Integer(zkVariable_Struct_Member("y", 1, point, 1),
                                             kSquare[i].y);
             }
             Call("gdImageSetThickness", {Int(im), Int(1900000000)});
             Call("gdImageOpenPolygon", {Int(im), points, Int(4), Int(2)});
         },
         [](gdImagePtr d) {
             gdPoint square[4];
             // A copy is needed because gdImageOpenPolygon takes a non-const point pointer, while
             // kSquare is constexpr.
             std::copy(std::begin(kSquare), std::end(kSquare), square);
             gdImageSetThickness(d, 68);
             gdImageOpenPolygon(d, square, 4, 2);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        // A fresh canvas for each case, so one case's calls never affect the next.
        int im = palette();
        ChildCalls child(data_.Path() + "/../bounded-" + std::to_string(getpid()) + "-");
        // The calls run once in a child under the bounds, before they are made in this process.
        child.Run({c.what}, [&](size_t) { c.calls(im); });
        std::vector<std::string> failures = child.Finish();
        // If the child failed, the calls are not repeated here, so a hang or crash stays in the
        // child.
        if (!failures.empty()) {
            ADD_FAILURE() << failures.front();
            continue;
        }
        // Clearing the last error first means StoredError reflects only this case's calls.
        Call("gdClearLastError", {});
        c.calls(im);
        // A null text in the case means no error is expected, which reads back as the empty
        // string.
        EXPECT_EQ(StoredError(), c.text ? c.text : "") << c.what;
        GdImage expected = reference();
        c.expected(expected.get());
        same(im, expected.get(), c.what);
    }
}

}  // namespace
