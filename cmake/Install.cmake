# What `cmake --install` puts below the prefix, and the Debian package `make package` builds:
#   bin/           zkc, zkc1, zkasm, zkprof, zkcov
#   lib/zirk/      the builtin libraries (installed by zirk_add_builtin_library)
#   etc/zirk/      zkc.conf, naming lib/zirk; an existing file is kept (/etc/zirk for /usr)
install(TARGETS zkc zkc1 zkasm zkprof zkcov RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "set(zirk_builtin_subdirectory \"${ZIRK_INSTALL_BUILTIN_DIRECTORY}\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallSettings.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zirkscript)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "ZirkScript toolchain: compiler, assembler, profiler, coverage and builtin libraries")
set(CPACK_PACKAGE_CONTACT "ZirkScript toolchain maintainers <zirkscript@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The builtin libraries load OpenSSL, libgd and libbz2 at run time by name, so the shared
# library scan would miss them: the list is written out.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libmpdec4, libssl3, libgd3, libbz2-1.0")
# The package installs with the prefix it was configured with (make package: /usr), so that the
# settings file lands in /etc/zirk, where that zkc reads it; dpkg keeps a changed one.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
file(WRITE ${CMAKE_BINARY_DIR}/package/conffiles "${ZIRK_SETTINGS_FILE}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/conffiles)
include(CPack)
