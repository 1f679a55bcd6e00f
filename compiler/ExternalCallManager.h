// The builtin libraries given with -b and their function descriptor tables,
// in which the compiler looks up the functions a source calls but does not
// define. This first form loads nothing: every library is refused.
#pragma once

#include <string>

class ExternalCallManager {
 public:
  ExternalCallManager() = default;
  virtual ~ExternalCallManager() = default;

  ExternalCallManager(const ExternalCallManager&) = delete;
  ExternalCallManager& operator=(const ExternalCallManager&) = delete;

  // Registers a builtin library; false with the error text set on failure.
  virtual bool LoadLibrary(const char* path);
  const std::string& Error() const { return error_; }

 private:
  std::string error_;
};
