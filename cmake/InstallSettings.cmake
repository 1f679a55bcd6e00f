# Run by `cmake --install` (zirk_builtin_subdirectory set before it): writes the settings file of
# the installation unless a settings file is already there. The folder follows the usual rule for
# system configuration: /etc for the prefix /usr, else <prefix>/etc; an installed zkc reads the
# file of the prefix it runs from by the same rule. The file names the builtin libraries' folder
# in a comment only: unset, zkc takes lib/zirk beside its own bin/ folder, which still holds when
# the installed tree is moved.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/")
  set(settings_directory "/etc/zirk")
else()
  set(settings_directory "${CMAKE_INSTALL_PREFIX}/etc/zirk")
endif()
set(settings_file "$ENV{DESTDIR}${settings_directory}/zkc.conf")
if(EXISTS "${settings_file}")
  message(STATUS "Keeping: ${settings_file}")
else()
  message(STATUS "Installing: ${settings_file}")
  file(WRITE "${settings_file}"
       "# zkc settings\n"
       "# \"Builtin Directory=<folder>\" names the folder whose .so files zkc passes to zkc1.\n"
       "# Unset, zkc takes lib/zirk beside the folder that holds it:\n"
       "#Builtin Directory=${CMAKE_INSTALL_PREFIX}/${zirk_builtin_subdirectory}\n")
endif()
