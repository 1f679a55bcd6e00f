#include "compiler/ExternalCallManager.h"

#include "core/BuiltinFunctionTable.h"
#include "core/ExternalLibrary.h"
#include "core/ExternalLibraryManager.h"

namespace {

bool SameNameNoCase(const char* a, const char* b, int length) {
  for (int i = 0; i < length; i++) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool ExternalCallManager::LoadLibrary(const char* path) {
  if (libraries_ == nullptr) {
    error_ = "No library manager";
    return false;
  }
  ExternalLibrary* library = libraries_->Get(path, 0);
  if (library == nullptr) {
    error_ = libraries_->Error().Text();
    return false;
  }
  void* symbol = library->GetSymbol("zirk_function_table");
  if (symbol == nullptr) {
    error_ = library->Error().Text();
    return false;
  }
  auto entry_point = reinterpret_cast<BuiltinFunctionTableEntryPoint>(symbol);
  const BuiltinFunctionTable* table = entry_point();
  if (table == nullptr) {
    error_ = "Unable to retrieve function descriptor table";
    return false;
  }
  loaded_.push_back({library, table->functions});
  return true;
}

const BuiltinFunctionEntry* ExternalCallManager::Find(const char* name, int length) {
  for (const Library& library : loaded_) {
    for (const BuiltinFunctionEntry* row = library.rows; row != nullptr && row->name != nullptr; row++) {
      if (static_cast<int>(row->name_length) == length && SameNameNoCase(row->name, name, length)) return row;
    }
  }
  return nullptr;
}
