// One call of an image builtin: the shape every row follows. Begin checks the program, gets the
// state and binds the libgd function the row calls; the image handles are then looked up in
// parameter order (the first bad one ends the call with -1), and the other parameters converted.
//
//   GdCall call(program, parameters, result, cache);
//   if (!call.Begin(&GdFunctions::gdImageLine, "gdImageLine")) return;
//   gdImagePtr im = call.Image(0);
//   if (im == nullptr) return;
//   call.Gd().gdImageLine(im, call.Int(1), ...);
#pragma once

#include <cstdint>

#include "builtins/ZKBGD/GdMessages.h"
#include "builtins/ZKBGD/GdState.h"

#define ZK_GD_BUILTIN(name) \
    void name(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache)

// Defines a row's entry: the body that follows runs under GdGuard, so no exception leaves it.
#define ZK_GD_ROW(name)                                                                    \
    static void name##Row(zkProgram program, zkVariableHash parameters, zkVariable result, \
                          void** cache);                                                   \
    ZK_GD_BUILTIN(name) {                                                                  \
        GdGuard(program, result, [&] { name##Row(program, parameters, result, cache); });  \
    }                                                                                      \
    static void name##Row(zkProgram program, zkVariableHash parameters, zkVariable result, \
                          void** cache)

// The failure of a row whose body threw: "Out of memory" for an allocation failure (of the
// host's or of this library's), else "Unexpected failure in the image library"; -1.
void GdReportException(zkProgram program, zkVariable result) noexcept;

template <typename Body>
void GdGuard(zkProgram program, zkVariable result, Body body) noexcept {
    try {
        body();
    } catch (...) {
        GdReportException(program, result);
    }
}

// The opening lines of a row that calls one libgd function: `call` and `gd` in scope.
#define ZK_GD_BEGIN(function)                                   \
    GdCall call(program, parameters, result, cache);            \
    if (!call.Begin(&GdFunctions::function, #function)) return; \
    const GdFunctions& gd = call.Gd()

// Looks an image handle parameter up into `name`; a bad handle ends the row.
#define ZK_GD_IMAGE(name, index)         \
    gdImagePtr name = call.Image(index); \
    if (name == nullptr) return

class GdCall {
   public:
    GdCall(zkProgram program, zkVariableHash parameters, zkVariable result, void** cache)
        : program_(program),
          parameters_(parameters),
          result_(result),
          cache_(cache),
          messages_(program) {}

    // False when the row stops: no program, no state (reported, -1) or no function (reported).
    template <typename F>
    bool Begin(F GdFunctions::*function, const char* name) {
        return BeginState() && GdBind(program_, state_, &(state_->gd.*function), name, result_);
    }
    bool BeginState() {
        if (program_ == nullptr) return false;
        state_ = GdStateAccess(program_, cache_, result_);
        return state_ != nullptr;
    }

    zkVariable Parameter(int index) const { return zkVariableHash_Index(parameters_, index); }
    int Int(int index) const { return zkVariable_Value_Integer(Parameter(index)); }
    double Real(int index) const { return zkVariable_Value_Double(Parameter(index)); }
    int Colour(int index) const { return GdColour(Parameter(index)); }
    // The image of a handle parameter; null with -1 and the message.
    gdImagePtr Image(int index) const {
        return static_cast<gdImagePtr>(
            GdLookupHandle(program_, state_, GdTable::kImages, Parameter(index), result_));
    }
    // The same, leaving the return variable alone.
    gdImagePtr ImageQuietly(int index) const {
        return static_cast<gdImagePtr>(
            GdLookupHandle(program_, state_, GdTable::kImages, Parameter(index), nullptr));
    }
    // Whether libgd may make an image of width x height: no more than kGdPixelLimit pixels and
    // kGdRowLimit rows; -1 and "The image has more than 67108864 pixels" (or "... 1048576
    // rows") otherwise. Sizes of 0 or less libgd answers on its own.
    bool NewImageFits(int64_t width, int64_t height) const;
    // The same for an image of so many pixels and rows.
    bool SizeFits(uint64_t pixels, uint64_t rows) const;
    // A new image under a new handle as the result; 0 when libgd gave none.
    void SetNewImage(gdImagePtr image) const;
    void SetInt(int value) const { zkVariable_SetValue_Integer(result_, value); }
    // The failure result of the rows that refuse without truecolor support; false then.
    bool RequireTrueColor() const;

    const GdFunctions& Gd() const { return state_->gd; }
    GdState* State() const { return state_; }
    zkProgram Program() const { return program_; }
    zkVariable Result() const { return result_; }
    // The first warning or error libgd gave during the call (it is also the last-error text
    // unless a later one replaced it), or null.
    const char* LibgdMessage() const { return messages_.First(); }

   private:
    zkProgram program_;
    zkVariableHash parameters_;
    zkVariable result_;
    void** cache_;
    GdState* state_ = nullptr;
    GdMessageScope messages_;
};
