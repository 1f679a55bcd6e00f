// zkc1: compiles tag-language sources into assembly text.
#include "compiler/Win32CompilerApplication.h"
#include "core/DecimalContext.h"

int main(int argc, char** argv) {
  SetDecimalContext64();
  Win32CompilerApplication application(argc, argv);
  return application.Run();
}
