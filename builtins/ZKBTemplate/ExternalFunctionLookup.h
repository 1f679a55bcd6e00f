// ExternalFunctionLookup: the builtin functions a template calls, learnt from the engine. A
// function table whose Find asks the host (zkProgram_Lookup_ExternalFunction) for a name it does
// not hold yet and declares what the host describes: the descriptor's own name, flags external,
// the descriptor's parameters in order. A name the host does not know is asked for again next
// time. The functions are never written to a file; the compiled file has its own table.
#pragma once

#include <cstdint>

#include "assembler/FunctionManager.h"
#include "hostbinding/HostTypes.h"

class ExternalFunctionLookup : public FunctionManager {
   public:
    ExternalFunctionLookup(zkProgram program, Dictionary* dictionary);
    ~ExternalFunctionLookup() override = default;

    Function* Find(const char* name, int32_t length) const override;

   private:
    Function* Fetch(const char* name, int32_t length);

    zkProgram program_;
};
