#include "compiler/SymbolTable.h"

std::string SymbolTable::Key(const char* name, int length) const {
  std::string key(name, length);
  if (ignore_case_) {
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
  }
  return key;
}

int SymbolTable::Find(const char* name, int length) const {
  if (!ignore_case_) {
    auto it = entries_.find(std::string_view(name, length));
    return it == entries_.end() ? -1 : it->second;
  }
  auto it = entries_.find(Key(name, length));
  return it == entries_.end() ? -1 : it->second;
}

void SymbolTable::Add(const char* name, int length, int id) { entries_.emplace(Key(name, length), id); }
