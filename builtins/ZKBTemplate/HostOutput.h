// HostOutput: the running program's page as an Output. Everything written goes to the engine
// with zkProgram_Output, which appends it to the page the program produces.
#pragma once

#include "core/Output.h"
#include "hostbinding/HostTypes.h"

class HostOutput : public Output {
   public:
    explicit HostOutput(zkProgram program) : program_(program) {}
    // The count the host wrote; 0 when it failed.
    int Write(const char* data, int length) override;
    int Flush() override { return 0; }
    int OutputKind() override { return 0; }

   private:
    zkProgram program_;
};
