# The compiler and linker flags of a package build, as Debian's dpkg-buildflags gives them:
# fortified functions, stack protector, format checks, read-only relocations bound at load time
# (hardening=+all unless DEB_BUILD_MAINT_OPTIONS says otherwise). CMake reads no CPPFLAGS, so
# they go to both compilers.
find_program(ZIRK_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
if(DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(zirk_maint_options "$ENV{DEB_BUILD_MAINT_OPTIONS}")
else()
  set(zirk_maint_options "hardening=+all")
endif()
foreach(flag CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${zirk_maint_options}"
            ${ZIRK_DPKG_BUILDFLAGS} --get ${flag}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    OUTPUT_VARIABLE zirk_${flag} OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_C_FLAGS " ${zirk_CPPFLAGS} ${zirk_CFLAGS}")
string(APPEND CMAKE_CXX_FLAGS " ${zirk_CPPFLAGS} ${zirk_CXXFLAGS}")
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${zirk_LDFLAGS}")
endforeach()
message(STATUS "Package flags from dpkg-buildflags (${zirk_maint_options}): "
               "${zirk_CPPFLAGS} ${zirk_CXXFLAGS} ${zirk_LDFLAGS}")
