#include "compiler/ExternalCallManager.h"

bool ExternalCallManager::LoadLibrary(const char*) {
  error_ = "Builtin libraries are not supported by this build";
  return false;
}
