// InstallLayout: where an installed toolchain keeps its pieces, found from the running program's
// own file, so that an installed tree works wherever it is unpacked: the programs in
// <prefix>/bin, the builtin libraries in <prefix>/lib/zirk, zkc's settings in
// <prefix>/etc/zirk/zkc.conf (/etc/zirk/zkc.conf for the prefix /usr).
#pragma once

#include "core/String.h"

namespace InstallLayout {

// The builtin libraries' folder below the installation prefix.
constexpr const char* kBuiltinSubdirectory = "lib/zirk";
// zkc's settings file below the folder of system settings.
constexpr const char* kSettingsSubpath = "zirk/zkc.conf";

// The directory that holds the running program; empty when the system cannot tell.
String ProgramDirectory();

// The installation prefix: the parent of the program's directory (<prefix> for a program in
// <prefix>/bin; "/" for one in /bin); empty when the program's directory is unknown.
String Prefix();

// <prefix>/lib/zirk for a program in <prefix>/bin (the parent of the program's directory);
// empty when the program's directory is unknown.
String BuiltinDirectory();

// The settings file of the installation prefix |prefix| (no trailing '/'; "" and "/" for the
// root): <prefix>/etc/zirk/zkc.conf, except /etc/zirk/zkc.conf for /usr and for the root, as
// the system keeps the settings of /usr in /etc.
String SettingsFileOfPrefix(const String& prefix);

// The settings file of the installation the running program belongs to (a program in
// <prefix>/bin); empty when the program's directory is unknown.
String SettingsFile();

}  // namespace InstallLayout
