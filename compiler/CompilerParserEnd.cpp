// The end of the input: what is written after the last file.
#include "compiler/CompilerParser.h"

int CompilerParser::EndOfInput(int had_errors) {
  if (!IncludeStack().empty()) return had_errors;
  if (had_errors == 0) EndOfFileComment();
  return had_errors;
}
