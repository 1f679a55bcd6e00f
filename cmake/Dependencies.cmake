# Locates the system libraries the project links. scripts/install-deps puts them in place.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_path(MPDEC_INCLUDE_DIR mpdecimal.h REQUIRED)
add_library(zirk_mpdec INTERFACE)
target_include_directories(zirk_mpdec INTERFACE ${MPDEC_INCLUDE_DIR})
find_library(MPDEC_LIBRARY mpdec REQUIRED)
if(ZIRK_PACKAGE)
  # Debian 12 has no libmpdec package, so a package carries libmpdec itself: the programs link
  # libmpdec-dev's libmpdec.a. That archive is not position-independent code, which a shared
  # library needs, so the builtin libraries that use libmpdec (ZKBTemplate) link the shared
  # library, which the package carries in lib/zirk/mpdec (Install.cmake).
  find_library(MPDEC_STATIC_LIBRARY libmpdec.a REQUIRED)
  target_link_libraries(zirk_mpdec INTERFACE
    "$<IF:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>,${MPDEC_LIBRARY},${MPDEC_STATIC_LIBRARY}>")
else()
  target_link_libraries(zirk_mpdec INTERFACE ${MPDEC_LIBRARY})
endif()

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(BZip2 REQUIRED)
pkg_check_modules(GD REQUIRED IMPORTED_TARGET gdlib)

if(ZIRK_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ZIRK_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
