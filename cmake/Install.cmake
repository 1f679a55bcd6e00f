# What `cmake --install` puts below the prefix, and the Debian package `make package` builds:
#   bin/           zkc, zkc1, zkasm, zkprof, zkcov
#   lib/zirk/      the builtin libraries (installed by zirk_add_builtin_library)
#   etc/zirk/      zkc.conf; an existing file is kept (/etc/zirk for /usr)
#   share/man/man1 the programs' manual pages, compressed
install(TARGETS zkc zkc1 zkasm zkprof zkcov RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "set(zirk_builtin_subdirectory \"${ZIRK_INSTALL_BUILTIN_DIRECTORY}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallSettings.cmake)

# The manual pages, compressed without name or time stamp, as Debian keeps them.
set(zirk_man_pages)
foreach(program zkc zkc1 zkasm zkprof zkcov)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9 -n -c \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/man/${program}.1 ${page}
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${program}.1
    VERBATIM)
  list(APPEND zirk_man_pages ${page})
endforeach()
add_custom_target(zirk_man_pages ALL DEPENDS ${zirk_man_pages})
install(FILES ${zirk_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A package carries the shared libmpdec that its builtin libraries link (see Dependencies.cmake):
# Debian 12 has none. Only its soname file; it needs nothing newer than Debian 12's C library.
if(ZIRK_PACKAGE)
  file(REAL_PATH ${MPDEC_LIBRARY} zirk_mpdec_file)
  execute_process(COMMAND objdump -p ${zirk_mpdec_file} OUTPUT_VARIABLE zirk_mpdec_header)
  string(REGEX MATCH "SONAME +([^\n]+)" zirk_mpdec_soname "${zirk_mpdec_header}")
  install(FILES ${zirk_mpdec_file} DESTINATION ${ZIRK_INSTALL_BUILTIN_DIRECTORY}/mpdec
          RENAME ${CMAKE_MATCH_1})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zirkscript)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "ZirkScript toolchain: compiler, assembler, profiler, coverage and builtin libraries")
set(CPACK_PACKAGE_CONTACT "ZirkScript toolchain maintainers <zirkscript@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Depends come from the shared libraries the programs and libraries link, with the versions
# their symbols need (dpkg-shlibdeps); libmpdec is linked in (ZIRK_PACKAGE). The binaries are
# stripped.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The builtin libraries link none of OpenSSL, libgd and libbz2: the engine that loads them hands
# their functions out. An engine on this system runs with these.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libssl3, libgd3, libbz2-1.0")
# The package installs with the prefix it was configured with (make package: /usr), so that the
# settings file lands in /etc/zirk, where that zkc reads it; dpkg keeps a changed one.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/")
  set(zirk_settings_file /etc/zirk/zkc.conf)
else()
  set(zirk_settings_file ${CMAKE_INSTALL_PREFIX}/etc/zirk/zkc.conf)
endif()
file(WRITE ${CMAKE_BINARY_DIR}/package/conffiles "${zirk_settings_file}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/conffiles)
include(CPack)
