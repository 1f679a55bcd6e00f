# Where an installation keeps its files below its prefix, shared by the build, `cmake --install`
# (InstallSettings.cmake) and `make uninstall` (Uninstall.cmake).
#
# The builtin libraries: zkc looks there, beside its own bin/ folder, when nothing else names
# them.
set(ZIRK_INSTALL_BUILTIN_DIRECTORY "lib/zirk")

# zirk_settings_file(<prefix> <result>): the settings file of the installation in <prefix>. The
# folder follows the usual rule for system configuration: /etc for the prefix /usr, else
# <prefix>/etc; an installed zkc reads the file of the prefix it runs from by the same rule.
function(zirk_settings_file prefix result)
  if(prefix STREQUAL "/usr" OR prefix STREQUAL "/")
    set(${result} "/etc/zirk/zkc.conf" PARENT_SCOPE)
  else()
    set(${result} "${prefix}/etc/zirk/zkc.conf" PARENT_SCOPE)
  endif()
endfunction()

# zirk_default_settings(<prefix> <result>): the text `cmake --install` writes into a new settings
# file. It names the builtin libraries' folder in a comment only: unset, zkc takes lib/zirk
# beside the folder that holds it, which still holds when the installed tree is moved.
function(zirk_default_settings prefix result)
  string(CONCAT text
         "# zkc settings\n"
         "# \"Builtin Directory=<folder>\" names the folder whose .so files zkc passes to zkc1.\n"
         "# Unset, zkc takes lib/zirk beside the folder that holds it:\n"
         "#Builtin Directory=${prefix}/${ZIRK_INSTALL_BUILTIN_DIRECTORY}\n")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()
