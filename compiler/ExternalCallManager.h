// The builtin libraries given with -b and their function descriptor tables,
// in which the compiler looks up the functions a source calls but does not
// define. Libraries are loaded through the library manager, which keeps them
// loaded; this manager keeps only their tables.
#pragma once

#include <string>
#include <vector>

struct BuiltinFunctionEntry;
class ExternalLibrary;
class ExternalLibraryManager;

class ExternalCallManager {
 public:
  explicit ExternalCallManager(ExternalLibraryManager* libraries) : libraries_(libraries) {}
  virtual ~ExternalCallManager() = default;

  ExternalCallManager(const ExternalCallManager&) = delete;
  ExternalCallManager& operator=(const ExternalCallManager&) = delete;

  // Loads a builtin library and keeps its descriptor table; false with the
  // error text set on failure.
  virtual bool LoadLibrary(const char* path);
  // The descriptor row of a builtin function, found without regard to case
  // in the libraries in load order; null when none defines it.
  virtual const BuiltinFunctionEntry* Find(const char* name, int length);

  const std::string& Error() const { return error_; }
  void SetError(const std::string& text) { error_ = text; }

 private:
  struct Library {
    ExternalLibrary* library;
    const BuiltinFunctionEntry* rows;
  };

  ExternalLibraryManager* libraries_;
  std::vector<Library> loaded_;
  std::string error_;
};
