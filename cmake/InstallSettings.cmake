# Run by `cmake --install`: writes the settings file of the installation unless a settings file is
# already there (InstallLayout.cmake says where and what), and lists it among the installed files
# (install_manifest.txt), which `make uninstall` reads.
include(${CMAKE_CURRENT_LIST_DIR}/InstallLayout.cmake)
zirk_settings_file("${CMAKE_INSTALL_PREFIX}" settings_path)
set(settings_file "$ENV{DESTDIR}${settings_path}")
if(EXISTS "${settings_file}")
  message(STATUS "Keeping: ${settings_file}")
else()
  message(STATUS "Installing: ${settings_file}")
  zirk_default_settings("${CMAKE_INSTALL_PREFIX}" settings_text)
  file(WRITE "${settings_file}" "${settings_text}")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${settings_file}")
