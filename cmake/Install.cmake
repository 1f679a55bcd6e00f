# What `cmake --install` puts below the prefix, and the Debian package `make package` builds:
#   bin/           zkc, zkc1, zkasm, zkprof, zkcov
#   lib/zirk/      the builtin libraries (installed by zirk_add_builtin_library)
#   etc/zirk/      zkc.conf; an existing file is kept (/etc/zirk for /usr)
#   share/man/man1 the programs' manual pages, compressed
install(TARGETS zkc zkc1 zkasm zkprof zkcov RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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
# Only the libraries that load it keep the run path that finds it ($ORIGIN/mpdec, set by
# zirk_add_builtin_library): the linker dropped libmpdec from the others (--as-needed), and this
# installation step, which runs after the libraries' own, takes their run path away.
if(ZIRK_PACKAGE)
  file(REAL_PATH ${MPDEC_LIBRARY} zirk_mpdec_file)
  execute_process(COMMAND objdump -p ${zirk_mpdec_file} OUTPUT_VARIABLE zirk_mpdec_header)
  string(REGEX MATCH "SONAME +([^\n]+)" zirk_mpdec_soname "${zirk_mpdec_header}")
  set(zirk_mpdec_soname ${CMAKE_MATCH_1})
  install(FILES ${zirk_mpdec_file} DESTINATION ${ZIRK_INSTALL_BUILTIN_DIRECTORY}/mpdec
          RENAME ${zirk_mpdec_soname})
  install(CODE "set(zirk_builtin_directory \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ZIRK_INSTALL_BUILTIN_DIRECTORY}\")")
  install(CODE [[
    file(GLOB zirk_libraries "${zirk_builtin_directory}/*.so")
    foreach(library IN LISTS zirk_libraries)
      execute_process(COMMAND objdump -p ${library} OUTPUT_VARIABLE header COMMAND_ERROR_IS_FATAL ANY)
      if(NOT header MATCHES "NEEDED +libmpdec")
        file(RPATH_REMOVE FILE ${library})
      endif()
    endforeach()
  ]])
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zirkscript)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The synopsis, under 80 characters, and the extended description of the package.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "compiler, assembler and builtin libraries of a tag-based web scripting language")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"ZirkScript is a tag-based scripting language for web servers: a source file is
literal output text mixed with tags such as ZkASSIGN, ZkIF and ZkFOREACH.
This package holds its toolchain: the compiler front end zkc, which runs the
compiler zkc1 and the assembler zkasm to turn sources into the compiled files a
ZirkScript engine executes; the profiler zkprof and the coverage lister zkcov,
which read the engine's log; and the thirteen builtin-function libraries the
engine loads (templates, cryptography, images, archives, strings, files, time,
mathematics, logging and others; ZKBcmark, ZKBRedis and ZKBsystemd are stubs
that answer fixed values).")
# The Maintainer field: ZIRK_PACKAGE_MAINTAINER (make package MAINTAINER="Name <address>").
set(ZIRK_PACKAGE_MAINTAINER "ZirkScript developers <zirkscript@example.org>" CACHE STRING
    "Maintainer field of the Debian package: Name <address>")
set(CPACK_PACKAGE_CONTACT "${ZIRK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZIRK_PACKAGE_MAINTAINER}")
if(ZIRK_PACKAGE)
  include(${CMAKE_CURRENT_LIST_DIR}/PackageDocuments.cmake)
endif()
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
zirk_settings_file("${CMAKE_INSTALL_PREFIX}" zirk_settings_file)
file(WRITE ${CMAKE_BINARY_DIR}/package/conffiles "${zirk_settings_file}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/conffiles)
# CPack gives a package whose libraries lie below /usr/lib maintainer scripts that run ldconfig;
# the builtin libraries are no libraries of the linker's path, so the package is rebuilt without
# them once CPack has made it.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageWithoutLdconfig.cmake)
include(CPack)
