// A placeholder keeps its own copy of the name, so the text it came from may go.
#include "assembler/ResolvablePlaceHolder.h"

#include <cstring>

ResolvablePlaceHolder::ResolvablePlaceHolder(const char* name, int32_t length, int32_t value,
                                             FunctionContext* context, int32_t opcode,
                                             int32_t operand_number)
    : name_(new char[static_cast<size_t>(length) + 1]),
      length_(length),
      value_(value),
      context_(context),
      opcode_(opcode),
      operand_number_(operand_number) {
    std::memcpy(name_, name, static_cast<size_t>(length));
    name_[length] = '\0';
}

ResolvablePlaceHolder::~ResolvablePlaceHolder() { delete[] name_; }

int ResolvablePlaceHolderTree::Compare(const char* key, const ResolvablePlaceHolder* item) const {
    int order = std::strcmp(key, item->Name());  // strcmp compares as unsigned bytes
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
