/*
 * Classifies a variable name by its scope prefix and returns the scope code, the offset of the
 * bare name and an alias length. The prefix may be one letter and a dot, a spelled-out word, or an
 * alias followed by "d." or "database.".
 */
#include "compiler/VariableScope.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Compares exactly length bytes, ignoring ASCII case, against a lowercase word; a shorter or
// longer text fails.
bool Spells(const char* text, int32_t length, const char* word) {
  int32_t i = 0;
  for (; word[i] != '\0'; i++) {
    if (i >= length || Lower(text[i]) != word[i]) return false;
  }
  return i == length;
}

struct Scope {
  int32_t code = 5;
  int32_t rest = 0;  // offset of the rest
  int32_t alias_length = 0;
};

Scope Classify(const char* name, int32_t length) {
  Scope scope;
  if (length >= 2 && name[1] == '.') {
    switch (Lower(name[0])) {
      case 'd': scope.code = 3; break;
      case 'g': scope.code = 1; break;
      case 'l': scope.code = 0; break;
      case 's': scope.code = 2; break;
      default: return scope;
    }
    scope.rest = 2;
    // A second "d." after a one-letter prefix makes any letter a database scope: "g.d.x" gives
    // code 3, rest at 4, alias length 1.
    if (length >= 5 && name[3] == '.' && Lower(name[2]) == 'd') {
      scope = {3, 4, 1};
    }
    if (length >= 12 && name[10] == '.' && Spells(name + 2, 8, "database")) {
      scope = {3, 11, 1};
    }
    return scope;
  }
  // Without a letter prefix, the text before the first dot decides. "local.x" gives {0, 6, 0};
  // "mydb.d.x" gives {3, 7, 4}, with alias "mydb"; "database.x" gives {3, 9, 0}.
  int32_t dot = 0;
  while (dot < length && name[dot] != '.') dot++;
  if (dot == length) return scope;
  if (Spells(name, dot, "local")) return {0, dot + 1, 0};
  if (Spells(name, dot, "global")) return {1, dot + 1, 0};
  if (Spells(name, dot, "system")) return {2, dot + 1, 0};
  int32_t follow = length - dot;
  if (follow >= 3) {
    if (Lower(name[dot + 1]) == 'd' && name[dot + 2] == '.') return {3, dot + 3, dot};
    if (follow >= 10 && Spells(name + dot + 1, 8, "database") && name[dot + 9] == '.') return {3, dot + 10, dot};
    if (Spells(name, dot, "database")) return {3, dot + 1, 0};
  }
  return scope;
}

}  // namespace

int32_t ParseVariableScope(const char* name, int32_t length, const char** rest, int32_t* rest_length,
                           const char** alias, int32_t* alias_length) {
  Scope scope = Classify(name, length);
  if (rest != nullptr) *rest = name + scope.rest;
  if (rest_length != nullptr) *rest_length = length - scope.rest;
  if (scope.code == 3) {
    if (alias != nullptr) *alias = name;
    if (alias_length != nullptr) *alias_length = scope.alias_length;
  }
  return scope.code;
}
