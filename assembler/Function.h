// Function: one function of a compiled program, internal (code in a segment of its own) or
// external (declared only; segment and offset -1), with its qualifier flags, its parameters
// in declaration order and its table of parameters and local variables. The names live in the
// program's dictionary, which the function does not own. Once a function is complete, its
// locals table may be frozen: kept only as the bytes it is written as.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assembler/FunctionParameter.h"
#include "core/List.h"
#include "core/String.h"
#include "values/VariableHash.h"

class Dictionary;
class TaggedFile;

// Qualifier flags of a function.
constexpr int32_t kFunctionExternal = 0x01;
constexpr int32_t kFunctionCompressWhitespace = 0x02;
constexpr int32_t kFunctionErrorOutputLevelOn = 0x04;
constexpr int32_t kFunctionErrorOutputLevelOff = 0x08;
constexpr int32_t kFunctionStdoutInherit = 0x10;
constexpr int32_t kFunctionPrivate = 0x20;

class Function {
   public:
    static constexpr int32_t kLocalsBucketBits = 8;
    static constexpr int32_t kLocalsCapacity = 64;

    Function(int32_t index, int32_t flags, int32_t name_index, const char* name, int32_t length,
             int32_t segment, int32_t offset, Dictionary* dictionary);
    // A copy with its own parameters and a copy of the locals table's layout, referring to
    // `dictionary`, which gives the same indexes as the other's.
    Function(const Function& other, Dictionary* dictionary);
    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;
    virtual ~Function() = default;

    // Adds the name to the dictionary and to the locals table; returns the local index.
    // Parameter names are not checked for duplicates here.
    int32_t AddParameter(int32_t by_reference, const char* name, int32_t length);
    // Declares the parameters of a text such as "a, b var": items split at ',', each a name,
    // optionally followed by a blank and "var" (any case) for a by-reference parameter.
    void ParseParameterList(const char* text, int32_t length);

    int32_t Index() const { return index_; }
    int32_t Flags() const { return flags_; }
    int32_t NameIndex() const { return name_index_; }
    const String& Name() const { return name_; }
    int32_t Segment() const { return segment_; }
    int32_t Offset() const { return offset_; }
    List<FunctionParameter>& Parameters() { return parameters_; }
    // REQUIRES: the locals are not frozen.
    VariableHash& Locals() { return *locals_; }

    // Keeps the locals table as the bytes it is written as and gives back its memory; the
    // locals can then be written, no longer looked up or added to.
    void FreezeLocals();
    bool LocalsFrozen() const { return locals_ == nullptr; }
    // Writes the locals table; false with the error in `error`.
    bool WriteLocals(TaggedFile& file, String& error);

   private:
    int32_t index_;
    int32_t flags_;
    int32_t name_index_;
    String name_;
    List<FunctionParameter> parameters_{1};
    int32_t segment_;
    int32_t offset_;
    Dictionary* dictionary_;
    std::unique_ptr<VariableHash> locals_;  // null once frozen
    std::string frozen_locals_;
};
