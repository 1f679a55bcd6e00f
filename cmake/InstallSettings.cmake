# Run by `cmake --install` (zirk_builtin_subdirectory set before it): writes the settings file of the installation, naming the installed
# builtin libraries, unless a settings file is already there. The folder follows the usual rule
# for system configuration: /etc for the prefix /usr, else <prefix>/etc.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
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
       "# zkc settings: the folder whose .so files zkc passes to zkc1\n"
       "Builtin Directory=${CMAKE_INSTALL_PREFIX}/${zirk_builtin_subdirectory}\n")
endif()
