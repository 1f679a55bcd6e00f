// Splits a variable reference such as "g.count" into its scope and its bare
// name. Stands in for the value model's own operation until that is built.
#pragma once

#include <cstdint>

// Scope codes: 0 local, 1 global, 2 system, 3 database, 5 none. The rest is
// the name without its prefix (the whole name for scope 5); the alias is
// written only for scope 3. Output pointers may be null.
int32_t ParseVariableScope(const char* name, int32_t length, const char** rest, int32_t* rest_length,
                           const char** alias, int32_t* alias_length);
