# Run by `cmake --install`: writes the settings file of the installation unless a settings file is
# already there (InstallLayout.cmake says where and what), and lists it among the installed files
# (install_manifest.txt), which `make uninstall` reads.
include(${CMAKE_CURRENT_LIST_DIR}/InstallLayout.cmake)
# A prefix given relative (cmake --install --prefix stage) is taken from the current folder, as
# CMake takes it for the other files, so that the list names the file as `make uninstall` looks
# for it.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
zirk_settings_file("${prefix}" settings_path)
set(settings_file "$ENV{DESTDIR}${settings_path}")
if(EXISTS "${settings_file}")
  message(STATUS "Keeping: ${settings_file}")
else()
  message(STATUS "Installing: ${settings_file}")
  zirk_default_settings("${prefix}" settings_text)
  file(WRITE "${settings_file}" "${settings_text}")
endif()
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${settings_file}")
