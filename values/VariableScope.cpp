// ParseVariableScope: the scope prefixes of variable references.
#include <cstring>

#include "values/VariableHash.h"

namespace {

// ASCII letters only, as in the "C" locale the programs run in.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SpellsNoCase(const char* text, const char* word, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        if (Lower(text[i]) != word[i]) return false;
    }
    return true;
}

struct Scope {
    int32_t code;
    int32_t rest;  // offset of the name after the prefix
    int32_t alias_length;
};

// Names whose second byte is a point: a one-letter scope, or a one-letter
// database alias. A later rule that matches replaces an earlier result.
Scope OneLetterScope(const char* name, int32_t length) {
    Scope scope{kScopeNone, 0, 0};
    switch (Lower(name[0])) {
        case 'd':
            scope = {kScopeDatabase, 2, 0};
            break;
        case 'g':
            scope = {kScopeGlobal, 2, 0};
            break;
        case 'l':
            scope = {kScopeLocal, 2, 0};
            break;
        case 's':
            scope = {kScopeSystem, 2, 0};
            break;
        default:
            break;
    }
    if (length >= 5 && name[3] == '.' && Lower(name[2]) == 'd') scope = {kScopeDatabase, 4, 1};
    if (length >= 12 && name[10] == '.' && SpellsNoCase(name + 2, "database", 8)) {
        scope = {kScopeDatabase, 11, 1};
    }
    return scope;
}

Scope DottedScope(const char* name, int32_t length) {
    const char* dot = static_cast<const char*>(std::memchr(name, '.', length));
    if (dot == nullptr) return {kScopeNone, 0, 0};
    int32_t p = static_cast<int32_t>(dot - name);
    if (p == 5 && SpellsNoCase(name, "local", 5)) return {kScopeLocal, 6, 0};
    if (p == 6 && SpellsNoCase(name, "global", 6)) return {kScopeGlobal, 7, 0};
    if (p == 6 && SpellsNoCase(name, "system", 6)) return {kScopeSystem, 7, 0};
    int32_t following = length - p;  // counting the point
    if (following < 3) return {kScopeNone, 0, 0};
    if (Lower(name[p + 1]) == 'd' && name[p + 2] == '.') return {kScopeDatabase, p + 3, p};
    if (following >= 10 && SpellsNoCase(name + p + 1, "database", 8) && name[p + 9] == '.') {
        return {kScopeDatabase, p + 10, p};
    }
    if (p == 8 && SpellsNoCase(name, "database", 8)) return {kScopeDatabase, p + 1, 0};
    return {kScopeNone, 0, 0};
}

}  // namespace

int32_t ParseVariableScope(const char* name, int32_t length, const char** rest, int32_t* restLength,
                           const char** alias, int32_t* aliasLength) {
    if (length < 0) length = static_cast<int32_t>(std::strlen(name));
    Scope scope =
        length >= 2 && name[1] == '.' ? OneLetterScope(name, length) : DottedScope(name, length);
    if (scope.code == kScopeNone) scope.rest = 0;
    if (rest != nullptr) *rest = name + scope.rest;
    if (restLength != nullptr) *restLength = length - scope.rest;
    if (scope.code == kScopeDatabase) {
        if (alias != nullptr) *alias = name;
        if (aliasLength != nullptr) *aliasLength = scope.alias_length;
    }
    return scope.code;
}
