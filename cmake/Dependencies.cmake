# Locates the system libraries the project links. scripts/install-deps puts them in place.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_path(MPDEC_INCLUDE_DIR mpdecimal.h REQUIRED)
find_library(MPDEC_LIBRARY mpdec REQUIRED)
add_library(zirk_mpdec INTERFACE)
target_include_directories(zirk_mpdec INTERFACE ${MPDEC_INCLUDE_DIR})
target_link_libraries(zirk_mpdec INTERFACE ${MPDEC_LIBRARY})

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
