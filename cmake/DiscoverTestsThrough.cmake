# zirk_discover_tests_through(<target> RUN <name> COMMAND <runner> [<argument>...]
#                             [MAY_SKIP] [FILTER <patterns>] [PROPERTIES <property> <value>...])
#
# Runs the tests of the GoogleTest program <target> again through a runner (a program that runs
# the program it is given, as without_openat2 or as_another_user do), one CTest entry per test as
# gtest_discover_tests makes them: the entry "<test>/<name>", where <test> is the name
# gtest_discover_tests gives the test's own entry, runs
#   <runner> [<argument>...] <program> --gtest_filter=<Suite>.<Test> --gtest_also_run_disabled_tests
# in the target's build directory, and counts as skipped where GoogleTest reports the test
# skipped. FILTER (a --gtest_filter value) picks the tests; PROPERTIES are given to every entry
# (a value holds no semicolon). `ctest -R /<name>$` runs the whole set, `ctest -E /<name>$` leaves
# it out.
#
# MAY_SKIP: the runner exits with 77 where it cannot run for the user who runs it (not root, say),
# before running anything, and an entry that exits so counts as skipped. The runner is tried once
# each time CTest reads the tests; where it exits with 77 then, the set stands as one entry,
# <name>, that is skipped with the runner's reason, in place of one entry per test.
#
# The program lists its tests itself (not through the runner) when CTest reads the tests, and
# again only once it is built anew; a program not yet built stands as one failing entry,
# <name>_NOT_BUILT, and one that cannot list its tests as <name>_NOT_LISTED.
set(ZIRK_DISCOVER_TESTS_THROUGH_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/DiscoverTestsThroughAdd.cmake)

function(zirk_discover_tests_through target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "MAY_SKIP" "RUN;FILTER" "COMMAND;PROPERTIES")
  if(NOT arg_RUN OR NOT arg_COMMAND OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zirk_discover_tests_through(${target}): wrong call: ${ARGN}")
  endif()
  get_property(working_directory TARGET ${target} PROPERTY BINARY_DIR)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${arg_RUN}")
  # Bracket arguments keep the lists as they are; the generator expressions (the program's path,
  # a runner's) are read at generation.
  set(content "set(zirk_run [==[${arg_RUN}]==])
set(zirk_program [==[$<TARGET_FILE:${target}>]==])
set(zirk_runner [==[${arg_COMMAND}]==])
set(zirk_may_skip ${arg_MAY_SKIP})
set(zirk_filter [==[${arg_FILTER}]==])
set(zirk_properties [==[${arg_PROPERTIES}]==])
set(zirk_working_directory [==[${working_directory}]==])
set(zirk_listing [==[${base}_listing.txt]==])
set(zirk_include [==[${base}_include.cmake]==])
include([==[${ZIRK_DISCOVER_TESTS_THROUGH_SCRIPT}]==])
")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
