# `make uninstall`: removes what `make install` put below PREFIX, as the list of installed files
# that `cmake --install` wrote (MANIFEST, install_manifest.txt of the build) names them, then the
# folders that this leaves empty, up to PREFIX itself, which stays. The settings file is removed
# when it still holds the text the installation wrote; a changed one is kept, as dpkg keeps a
# changed configuration file, and named. Below the system prefixes /usr and /usr/local only the
# toolchain's own folders (zirk) go; their bin/, lib/ and share/ folders stay.
#
#   cmake -DMANIFEST=<build>/install_manifest.txt -DPREFIX=<prefix> -P cmake/Uninstall.cmake
include(${CMAKE_CURRENT_LIST_DIR}/InstallLayout.cmake)

if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: ${MANIFEST} is missing: nothing was installed from this build "
                      "(make install PREFIX=${PREFIX} writes it)")
endif()
get_filename_component(prefix "${PREFIX}" ABSOLUTE)
zirk_settings_file("${prefix}" settings_path)
file(STRINGS "${MANIFEST}" installed)

set(removed 0)
set(folders "")
foreach(file IN LISTS installed)
  # Only the files of this prefix (and its settings file, which lies in /etc for /usr).
  string(FIND "${file}" "${prefix}/" at)
  if(NOT at EQUAL 0 AND NOT file STREQUAL settings_path)
    continue()
  endif()
  if(NOT EXISTS "${file}" AND NOT IS_SYMLINK "${file}")
    continue()
  endif()
  if(file STREQUAL settings_path)
    zirk_default_settings("${prefix}" default_text)
    file(READ "${file}" text)
    if(NOT text STREQUAL default_text)
      message(STATUS "Keeping the changed settings file: ${file}")
      continue()
    endif()
  endif()
  message(STATUS "Removing: ${file}")
  file(REMOVE "${file}")
  math(EXPR removed "${removed} + 1")
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()
if(removed EQUAL 0)
  message(FATAL_ERROR "uninstall: ${MANIFEST} names no installed file below ${prefix}: "
                      "was make install run with PREFIX=${PREFIX}?")
endif()

# The folders left empty, deepest first, up to the prefix (or /etc for the prefix /usr).
set(system_prefix OFF)
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  set(system_prefix ON)
endif()
list(REMOVE_DUPLICATES folders)
set(candidates "")
foreach(folder IN LISTS folders)
  while(NOT folder STREQUAL prefix AND NOT folder STREQUAL "/etc" AND NOT folder STREQUAL "/")
    list(APPEND candidates "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES candidates)
# Longer paths first: a folder's subfolders go before it.
list(SORT candidates ORDER DESCENDING)
foreach(folder IN LISTS candidates)
  if(system_prefix AND NOT folder MATCHES "/zirk(/|$)")
    continue()
  endif()
  file(GLOB entries "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY "${folder}" AND NOT entries)
    message(STATUS "Removing: ${folder}/")
    file(REMOVE_RECURSE "${folder}")
  endif()
endforeach()
