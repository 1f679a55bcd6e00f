#include "compiler/CompilerOutput.h"

#include <cstring>
#include <string>

int CompilerOutput::WriteLowercase(const char* text, int length) {
  if (length == -1) length = static_cast<int>(strlen(text));
  std::string lowered(text, length);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return Write(lowered.data(), length);
}
