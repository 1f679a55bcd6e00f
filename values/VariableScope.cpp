// ParseVariableScope: the scope prefixes of variable references.
#include <cstring>

#include "core/String.h"
#include "values/VariableHash.h"

namespace {

// Result of one prefix match: the scope code, where the rest of the name starts, and how many
// leading bytes form the database alias (0 for none).
struct Scope {
    int32_t code;
    int32_t rest;  // offset of the name after the prefix
    int32_t alias_length;
};

// Names whose second byte is a point: a one-letter scope, or a one-letter
// database alias. A later rule that matches replaces an earlier result.
Scope OneLetterScope(const char* name, int32_t length) {
    Scope scope{kScopeNone, 0, 0};
    switch (LowerAscii(name[0])) {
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
    // For example "a.d.x": name[2] is 'd' and name[3] a point, so database scope with rest at 4
    // and alias "a" of length 1.
    if (length >= 5 && name[3] == '.' && LowerAscii(name[2]) == 'd') scope = {kScopeDatabase, 4, 1};
    // Likewise "a.database.x" gives database scope with rest at 11 and alias length 1.
    if (length >= 12 && name[10] == '.' && EqualsNoCase(name + 2, 8, "database")) {
        scope = {kScopeDatabase, 11, 1};
    }
    return scope;
}

Scope DottedScope(const char* name, int32_t length) {
    const char* dot = static_cast<const char*>(std::memchr(name, '.', length));
    if (dot == nullptr) return {kScopeNone, 0, 0};
    int32_t p = static_cast<int32_t>(dot - name);
    if (p == 5 && EqualsNoCase(name, 5, "local")) return {kScopeLocal, 6, 0};
    if (p == 6 && EqualsNoCase(name, 6, "global")) return {kScopeGlobal, 7, 0};
    if (p == 6 && EqualsNoCase(name, 6, "system")) return {kScopeSystem, 7, 0};
    int32_t following = length - p;  // counting the point
    // Fewer than three bytes from the point cannot hold a letter and a second point, and this also
    // keeps name[p + 2] inside the name.
    if (following < 3) return {kScopeNone, 0, 0};
    // For "abc.d.x", p is 3 and following is 4; name[4] is 'd' and name[5] a point, so rest starts
    // at 6 and the alias is "abc", length 3.
    if (LowerAscii(name[p + 1]) == 'd' && name[p + 2] == '.') return {kScopeDatabase, p + 3, p};
    if (following >= 10 && EqualsNoCase(name + p + 1, 8, "database") && name[p + 9] == '.') {
        return {kScopeDatabase, p + 10, p};
    }
    // A bare "database." prefix carries no alias; "database.x" gives rest at 9.
    if (p == 8 && EqualsNoCase(name, 8, "database")) return {kScopeDatabase, p + 1, 0};
    return {kScopeNone, 0, 0};
}

}  // namespace

int32_t ParseVariableScope(const char* name, int32_t length, const char** rest, int32_t* restLength,
                           const char** alias, int32_t* aliasLength) {
    // A negative length means name is NUL-terminated.
    if (length < 0) length = static_cast<int32_t>(std::strlen(name));
    Scope scope =
        length >= 2 && name[1] == '.' ? OneLetterScope(name, length) : DottedScope(name, length);
    if (scope.code == kScopeNone) scope.rest = 0;
    if (rest != nullptr) *rest = name + scope.rest;
    if (restLength != nullptr) *restLength = length - scope.rest;
    // The alias outputs are written only for database scope and are otherwise left as they were;
    // the alias always starts at name.
    if (scope.code == kScopeDatabase) {
        if (alias != nullptr) *alias = name;
        if (aliasLength != nullptr) *aliasLength = scope.alias_length;
    }
    return scope.code;
}
