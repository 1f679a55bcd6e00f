// InstallLayout: where an installed toolchain keeps its pieces, found from the running program's
// own file, so that an installed tree works wherever it is unpacked: the programs in
// <prefix>/bin, the builtin libraries in <prefix>/lib/zirk.
#pragma once

#include "core/String.h"

namespace InstallLayout {

// The builtin libraries' folder below the installation prefix.
constexpr const char* kBuiltinSubdirectory = "lib/zirk";

// The directory that holds the running program; empty when the system cannot tell.
String ProgramDirectory();

// <prefix>/lib/zirk for a program in <prefix>/bin (the parent of the program's directory);
// empty when the program's directory is unknown.
String BuiltinDirectory();

}  // namespace InstallLayout
