// A table of names with 0-based ids in order of entry: the compiler's string
// constants, variables and scratch locals. Lookups are constant-time; names
// are compared exactly or without regard to (ASCII) case.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

class SymbolTable {
 public:
  explicit SymbolTable(bool ignore_case) : ignore_case_(ignore_case) {}

  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  // The id stored with the name, or -1.
  int Find(const char* name, int length) const;
  // Stores the name with the given id (the caller chooses the ids).
  void Add(const char* name, int length, int id);
  int Count() const { return static_cast<int>(entries_.size()); }
  void Clear() { entries_.clear(); }

 private:
  std::string Key(const char* name, int length) const;

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };

  bool ignore_case_;
  std::unordered_map<std::string, int, Hash, std::equal_to<>> entries_;
};
