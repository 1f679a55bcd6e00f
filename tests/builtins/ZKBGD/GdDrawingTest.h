// The fixture of the drawing tests: canvases drawn through the library beside references drawn
// on libgd directly.
#pragma once

#include <gd.h>

#include <string>
#include <vector>

#include "tests/builtins/ZKBGD/GdTest.h"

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
