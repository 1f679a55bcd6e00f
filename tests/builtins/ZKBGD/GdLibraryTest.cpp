// The image library as a host sees it: its table and exports, the state and its failures, the
// last-error text, the handle tables and the keyword converters.
#include <climits>
#include <set>
#include <string>

#include "tests/builtins/ZKBGD/GdTest.h"
#include "tests/hostbinding/DynamicSymbols.h"

namespace {

// Rows whose bi_ symbol the library does not export; TableAndExports expects "bi_" plus the name
// for every other row, so these 14 names are left out of that set.
const std::set<std::string> kUnexported = {"gdImageCreateFromWebp", "gdImageCreateFromWebpMem",
                                           "gdImageCreateFromAvif", "gdImageCreateFromAvifMem",
                                           "gdImageWebp",           "gdImageWebpMem",
                                           "gdImageWebpOutput",     "gdImageAvif",
                                           "gdImageAvifMem",        "gdImageAvifOutput",
                                           "gdImageCrop",           "gdImageCropAuto",
                                           "gdImageCropThreshold",  "gdVersionString"};

using GdLibraryTest = GdTest;

TEST_F(GdLibraryTest, TableAndExports) {
    const BuiltinFunctionTable* table = host_.Libraries().front()->table;
    EXPECT_EQ(table->version, 1u);
    std::set<std::string> names;
    std::set<std::string> expected = {"zirk_register_library", "zirk_function_table"};
    int rows = 0;
    // The table ends at the first row with a null name, and each name is read with its stored
    // length rather than up to a terminator.
    for (const BuiltinFunctionEntry* row = table->functions; row->name; row++, rows++) {
        std::string name(row->name, row->name_length);
        names.insert(name);
        if (!kUnexported.count(name)) expected.insert("bi_" + name);
    }
    // The row count and the count of distinct names must agree, so no name appears in two rows.
    EXPECT_EQ(rows, 122);
    EXPECT_EQ(names.size(), 122u);
    std::set<std::string> exported;
    std::string error;
    ASSERT_TRUE(ReadExportedSymbols(ZKB_GD_LIBRARY, &exported, &error)) << error;
    EXPECT_EQ(exported, expected);
    // 122 rows minus the 14 unexported names, plus the two registration symbols, gives 110.
    EXPECT_EQ(expected.size(), 110u);
    // Builds each parameter's name, followed by "*" when it is passed by reference, then a space,
    // so a row with no parameters gives "".
    auto describe = [this](const char* name) {
        const BuiltinFunctionEntry* row = host_.FindFunction(name, -1);
        std::string text;
        for (uint32_t i = 0; i < row->parameter_count; i++) {
            text += std::string(row->parameters[i].name, row->parameters[i].name_length);
            if (row->parameters[i].flags & BuiltinParameterEntry::kByReference) text += "*";
            text += " ";
        }
        return text;
    };
    EXPECT_EQ(describe("gdImageCreateFromPngMem"), "data* ");
    EXPECT_EQ(describe("gdImageGetClip"), "im x1P* y1P* x2P* y2P* ");
    EXPECT_EQ(describe("gdImageArc"), "im cx cy w h s e color ");
    EXPECT_EQ(describe("gdImageFilledArc"), "im cx cy w h s e color style ");
    EXPECT_EQ(describe("gdImageStringFT"), "im brect* fg fontlist ptsize angle x y string ");
    EXPECT_EQ(describe("gdImageAvifMem"), "im output* quality speed ");
    EXPECT_EQ(describe("gdImageGifAnimEndOutput"), "");
}

// Each failure must make the first row return -1, store its own text, and leave no persistent
// state under "Zirk-LibGD".
TEST_F(GdLibraryTest, WithoutLibgdEveryRowFailsAndTheNextCallTriesAgain) {
    const struct {
        const char* library;  // null: nothing registered
        const char* text;
        bool retry;  // the host loads a library once; only a failed load can be retried
    } cases[] = {
        {nullptr, "System library \"GD\" is not registered", true},
        {"/nonexistent/libgd.so", "Failed to load system library \"GD\"", true},
        {LIBCRYPTO_PATH, "Unable to load function 'gdFree'", false},
    };
    // A fresh program for each case, so one case's load attempt cannot affect the next.
    for (const auto& c : cases) {
        TestProgram* program = host_.StartProgram(scripts_.Path(), data_.Path());
        if (c.library) program->RegisterSystemLibrary("GD", c.library);
        BuiltinCall calls(&host_, program);
        EXPECT_EQ(calls("gdImageCreate", {calls.Int(1), calls.Int(1)}).Integer(), -1);
        EXPECT_EQ(calls("gdLastError", {}).Text(), c.text);
        EXPECT_EQ(calls("gdImageSX", {calls.Int(1)}).Integer(), -1);
        // The key is passed with its length, 10, matching "Zirk-LibGD".
        EXPECT_EQ(
            zkProgram_Lookup_Persistent(reinterpret_cast<zkProgram>(program), "Zirk-LibGD", 10),
            nullptr);
        // Registering the real library on the same program afterwards must succeed, and the first
        // handle is still 1.
        if (c.retry) {
            program->RegisterSystemLibrary("GD", LIBGD_PATH);
            EXPECT_EQ(calls("gdImageCreate", {calls.Int(1), calls.Int(1)}).Integer(), 1);
        }
        host_.EndProgram(program);
    }
}

TEST_F(GdLibraryTest, LastErrorIsKeptUntilReplacedOrCleared) {
    EXPECT_TRUE(Call("gdLastError", {}).Unset());
    EXPECT_EQ(Call("gdImageSX", {Int(0)}).Integer(), -1);
    EXPECT_EQ(Call("gdLastError", {}).Text(), "Invalid gdImage reference");
    int im = Create(10, 10);
    EXPECT_EQ(Call("gdImageSX", {Int(im)}).Integer(), 10);
    // A successful call leaves the earlier error text in place.
    EXPECT_EQ(Call("gdLastError", {}).Text(), "Invalid gdImage reference");
    EXPECT_TRUE(Call("gdClearLastError", {}).Unset());
    Result cleared = Call("gdLastError", {});
    EXPECT_FALSE(cleared.Unset());
    // After clearing, the text is set but empty, unlike the unset result before any error.
    EXPECT_EQ(cleared.Text(), "");
    EXPECT_EQ(Call("gdVersionString", {}).Text(), "2.3.3");
}

// Handles start at 1 and the first 15 fit before the table has to grow.
TEST_F(GdLibraryTest, HandlesRiseUntilTheTableIsFullThenReuseTheLowestFree) {
    for (int expected = 1; expected <= 15; expected++) ASSERT_EQ(Create(1, 1), expected);
    Call("gdImageDestroy", {Int(3)});
    Call("gdImageDestroy", {Int(7)});
    // The lowest freed handle comes back first: 3 before 7.
    EXPECT_EQ(Create(1, 1), 3);
    EXPECT_EQ(Create(1, 1), 7);
    EXPECT_EQ(Create(1, 1), 16);  // the table grows to 32 slots
    // Zero, negative, far-off handles and 32 are all refused with -1.
    for (int handle : {0, -1, 7 + 100, 32}) {
        EXPECT_EQ(Call("gdImageSX", {Int(handle)}).Integer(), -1) << handle;
    }
    Call("gdImageDestroy", {Int(5)});
    EXPECT_EQ(Call("gdImageSY", {Int(5)}).Integer(), -1);
    EXPECT_EQ(StoredError(), "Invalid gdImage reference");
    EXPECT_EQ(Create(1, 1), 17);  // below capacity - 1, numbers keep rising
}

// Only the exact keywords are recognised: a change of case or a trailing space gives 0, and number
// text is read as its value. For example, gdBrushed gives blue 253, the low byte of -3.
TEST_F(GdLibraryTest, ColourKeywordsAreExactWords) {
    // A truecolor image's blue part of a colour value is its low byte: -2 gives 254.
    int im = Create(1, 1, true);
    const struct {
        const char* colour;
        int blue;
    } cases[] = {{"gdStyled", 254}, {"gdBrushed", 253},     {"gdStyledBrushed", 252},
                 {"gdTiled", 251},  {"gdTransparent", 250}, {"gdAntiAliased", 249},
                 {"gdtiled", 0},    {"gdTiled ", 0},        {"200", 200}};
    for (const auto& c : cases) {
        EXPECT_EQ(Call("gdImageBlue", {Int(im), Var(c.colour)}).Integer(), c.blue) << c.colour;
    }
    // 255 << 16 plus 128 << 8 is 16711680 + 32768 = 16744448, and alpha 127 << 24 is 2130706432.
    EXPECT_EQ(Call("gdTrueColor", {Int(255), Int(128), Int(0)}).Integer(), 16744448);
    EXPECT_EQ(Call("gdTrueColorAlpha", {Int(0), Int(0), Int(0), Int(127)}).Integer(), 2130706432);
}

// Parts beyond a byte wrap in 32 bits instead of overflowing int.
TEST_F(GdLibraryTest, TrueColorPartsOutOfRangeWrap) {
    // Worked case: 32767 << 16 is 0x7FFF0000, plus 32767 << 8 (0x007FFF00), gives 0x807EFF00. With
    // r of -1 and alpha 127, 0xFFFF0000 + 0x7F000000 wraps to 0x7EFF0000.
    const struct {
        int r, g, b, a;
        int colour, with_alpha;
    } cases[] = {
        {255, 128, 0, 0, 16744448, 16744448},
        {32767, 32767, 0, 0, static_cast<int>(0x807EFF00u), static_cast<int>(0x807EFF00u)},
        {255, 255, 255, 255, 0xFFFFFF, -1},
        {-1, 0, 0, 127, static_cast<int>(0xFFFF0000u), static_cast<int>(0x7EFF0000u)},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, static_cast<int>(0x7FFEFEFFu),
         static_cast<int>(0x7EFEFEFFu)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call("gdTrueColor", {Int(c.r), Int(c.g), Int(c.b)}).Integer(), c.colour) << c.r;
        EXPECT_EQ(Call("gdTrueColorAlpha", {Int(c.r), Int(c.g), Int(c.b), Int(c.a)}).Integer(),
                  c.with_alpha)
            << c.r;
    }
}

// When program memory runs out, every row that needed it fails with -1 and "Out of memory",
// even when the text itself finds no memory.
TEST_F(GdLibraryTest, AllocationFailuresAreReported) {
    // Handle 1 is the image that every case below draws on or encodes.
    EXPECT_EQ(Call("gdImageCreate", {Int(1), Int(1)}).Integer(), 1);
    // A three-point array whose members x and y both equal the point's index, used as polygon
    // points and as a style list.
    Variable* points = Var();
    for (int i = 1; i <= 3; i++) {
        zkVariable point = zkVariable_Array_Element(i, Handle(points), 1);
        zkVariable_SetValue_Integer(zkVariable_Struct_Member("x", 1, point, 1), i);
        zkVariable_SetValue_Integer(zkVariable_Struct_Member("y", 1, point, 1), i);
    }
    // Starts as "old", so the check after the loop shows a failed PngMem clears the output.
    Variable* output = Var("old");
    const struct {
        const char* row;
        std::initializer_list<Variable*> arguments;
    } cases[] = {
        {"gdImagePngMem", {Int(1), output}},
        {"gdImagePolygon", {Int(1), points, Int(3), Int(1)}},
        {"gdImageSetStyle", {Int(1), points, Int(3)}},
        {"gdImageGifAnimBeginMem", {Int(1), Int(1), Int(0)}},
        {"gdImageGifAnimBegin", {Int(1), Var("a.gif"), Var("data"), Int(1), Int(0)}},
        {"gdImageStringFT",
         {Int(1), Var(), Int(1), Var("DejaVu Sans"), Var("12"), Var("0"), Int(0), Int(0),
          Var("Hi")}},
    };
    for (const auto& c : cases) {
        Call("gdClearLastError", {});
        // With no allocations left, every allocation inside the row fails; the limit is lifted
        // again before the stored error is read.
        program_->allocations_left = 0;
        EXPECT_EQ(Call(c.row, c.arguments).Integer(), -1) << c.row;
        program_->allocations_left = -1;
        EXPECT_EQ(StoredError(), "Out of memory") << c.row;
    }
    EXPECT_EQ(Text(output), "");
    // The failed gdImageGifAnimBegin must not leave its file open.
    EXPECT_EQ(program_->OpenFiles(), 0);
    // A full handle table that cannot grow: the new image goes again.
    for (int i = 2; i <= 15; i++) EXPECT_EQ(Call("gdImageCreate", {Int(1), Int(1)}).Integer(), i);
    // Handles 1 to 15 are taken, so the next image needs the table to grow, and that growth is
    // what fails here.
    program_->allocations_left = 0;
    EXPECT_EQ(Call("gdImageCreate", {Int(1), Int(1)}).Integer(), -1);
    program_->allocations_left = -1;
    EXPECT_EQ(StoredError(), "Out of memory");
}

// The first call must allocate the program's library state; when that fails, the next call with
// memory succeeds and still gets handle 1.
TEST_F(GdLibraryTest, AProgramWithoutMemoryForItsStateIsTold) {
    program_->allocations_left = 0;
    EXPECT_EQ(Call("gdImageCreate", {Int(1), Int(1)}).Integer(), -1);
    program_->allocations_left = -1;
    EXPECT_EQ(StoredError(), "Out of memory");
    EXPECT_EQ(Call("gdImageCreate", {Int(1), Int(1)}).Integer(), 1);
}

// Styles are comma-separated words, with surrounding whitespace and empty items ignored and
// repeats harmless; number text gives no flags. With libgd's gdChord = 1, gdNoFill = 2 and gdEdged
// = 4, " gdChord , gdEdged " gives 5.
TEST_F(GdLibraryTest, ArcStylesAreListsOfWords) {
    // Each style drawn through the row must match libgd's drawing with the expected flags.
    const struct {
        const char* style;
        int flags;
    } cases[] = {{" gdChord , gdEdged ", 5},
                 {"gdNoFill,gdNoFill", 2},
                 {"3", 0},
                 {"", 0},
                 {"gdChord,,\tgdNoFill\n", 3}};
    for (const auto& c : cases) {
        int im = Create(40, 40);
        Call("gdImageColorAllocate", {Int(im), Int(255), Int(255), Int(255)});
        int red = Call("gdImageColorAllocate", {Int(im), Int(255), Int(0), Int(0)}).Integer();
        Call("gdImageFilledArc", {Int(im), Int(20), Int(20), Int(30), Int(30), Int(0), Int(270),
                                  Int(red), Var(c.style)});
        // The reference allocates the same colours in the same order, so palette indices match the
        // image drawn through the row.
        GdImage reference(gdImageCreate(40, 40));
        gdImageColorAllocate(reference.get(), 255, 255, 255);
        int reference_red = gdImageColorAllocate(reference.get(), 255, 0, 0);
        gdImageFilledArc(reference.get(), 20, 20, 30, 30, 0, 270, reference_red, c.flags);
        GdImage drawn = Snapshot(im);
        // The GD_CMP_IMAGE bit is set only when the pixels differ.
        EXPECT_EQ(gdImageCompare(drawn.get(), reference.get()) & GD_CMP_IMAGE, 0) << c.style;
    }
}

}  // namespace
