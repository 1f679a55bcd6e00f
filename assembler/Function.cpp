// Parameters are added one by one by the assembler and the template compiler; the parameter
// text form serves callers that declare them from a written list.
#include "assembler/Function.h"

#include "core/String.h"
#include "values/Dictionary.h"
#include "values/TaggedFile.h"

namespace {

// Blanks trimmed from the end of a parameter item: space, tab, carriage return and newline.
bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Adds vertical tab and form feed to the trailing blanks; the first such character ends a
// parameter's name.
bool IsWhitespace(char c) { return IsTrailingBlank(c) || c == '\v' || c == '\f'; }

}  // namespace

// A new function starts with an empty locals table of its own, sized by kLocalsBucketBits and
// kLocalsCapacity, that shares the program's dictionary.
Function::Function(int32_t index, int32_t flags, int32_t name_index, const char* name,
                   int32_t length, int32_t segment, int32_t offset, Dictionary* dictionary)
    : index_(index),
      flags_(flags),
      name_index_(name_index),
      name_(name, length),
      segment_(segment),
      offset_(offset),
      dictionary_(dictionary),
      locals_(std::make_unique<VariableHash>(dictionary, kLocalsBucketBits, kLocalsCapacity, 0)) {}

// A frozen source (null locals) gives a copy with null locals and the same frozen bytes, so the
// copy stays frozen and writes the same locals.
Function::Function(const Function& other, Dictionary* dictionary)
    : index_(other.index_),
      flags_(other.flags_),
      name_index_(other.name_index_),
      name_(other.name_),
      segment_(other.segment_),
      offset_(other.offset_),
      dictionary_(dictionary),
      locals_(other.locals_ == nullptr ? nullptr
                                       : std::make_unique<VariableHash>(
                                             nullptr, dictionary, other.locals_.get(), false)),
      frozen_locals_(other.frozen_locals_) {
    List<FunctionParameter>& parameters = const_cast<Function&>(other).parameters_;
    // Each parameter is rebuilt from its name, by-reference flag and local index, so the copy owns
    // its parameter objects and keeps their order.
    for (FunctionParameter* p = parameters.First(); p != nullptr; p = parameters.Next()) {
        parameters_.Insert(
            new FunctionParameter(p->NameIndex(), p->Name().Text(), p->Name().Length(),
                                  p->ByReference(), p->LocalIndex()),
            ListPosition::kTail);
    }
}

void Function::FreezeLocals() {
    // A second call does nothing; after the first, Locals() must not be called.
    if (locals_ == nullptr) return;
    // The layout is kept before the table is released, because WriteLocals writes these bytes once
    // locals_ is null.
    locals_->AppendLayout(frozen_locals_);
    locals_.reset();
}

bool Function::WriteLocals(TaggedFile& file, String& error) {
    if (locals_ != nullptr) {
        if (locals_->Write(&file)) return true;
        error = locals_->Error();
        return false;
    }
    if (file.WriteExactly(frozen_locals_.data(), static_cast<int32_t>(frozen_locals_.size()))) {
        return true;
    }
    error = file.Error();
    return false;
}

int32_t Function::AddParameter(int32_t by_reference, const char* name, int32_t length) {
    int32_t name_index = dictionary_->Add(name, length);
    // The parameter's local index is whatever the locals table assigns to its name, so this needs
    // unfrozen locals.
    int32_t local_index = locals_->InsertId(name_index);
    parameters_.Insert(new FunctionParameter(name_index, name, length, by_reference, local_index),
                       ListPosition::kTail);
    return local_index;
}

void Function::ParseParameterList(const char* text, int32_t length) {
    // A null or empty text declares no parameters.
    if (text == nullptr || length == 0) return;
    String list(text, length);
    const char* bytes = list.Text();
    int32_t end = list.Length();
    int32_t start = 0;
    // For "a,b var": the first item spans [0,1) and gives "a" by value; the second spans [2,7),
    // its name ends at the blank at 3, and the three bytes from 4 are "var", so "b" is by
    // reference.
    while (start < end) {
        int32_t comma = start;
        while (comma < end && bytes[comma] != ',') ++comma;
        int32_t item_end = comma;
        while (item_end > start && IsTrailingBlank(bytes[item_end - 1])) --item_end;
        int32_t name_end = start;
        while (name_end < item_end && !IsWhitespace(bytes[name_end])) ++name_end;
        int32_t by_reference = 0;
        if (name_end < item_end) {
            int32_t rest = name_end + 1;
            // Only a tail of exactly three characters after the one blank following the name is
            // compared; anything else leaves the parameter by value.
            by_reference = item_end - rest == 3 && CompareNoCase(bytes + rest, "var", 3) == 0;
        }
        AddParameter(by_reference, bytes + start, name_end - start);
        // Stepping past the comma; when the last item has no comma, comma equals end and the loop
        // stops.
        start = comma + 1;
    }
}
