# Read by CTest through the file zirk_discover_tests_through writes (see DiscoverTestsThrough.cmake),
# which sets zirk_run, zirk_program, zirk_runner, zirk_may_skip, zirk_filter, zirk_properties,
# zirk_working_directory, zirk_listing and zirk_include: adds one entry per test of the program,
# or one for the whole set where the runner cannot run for the user who runs CTest.

# Where the program is missing, the entry fails: CTest finds no such program.
if(NOT EXISTS "${zirk_program}")
  add_test("${zirk_run}_NOT_BUILT" "${zirk_run}_NOT_BUILT")
  return()
endif()

set(zirk_filter_argument)
if(zirk_filter)
  set(zirk_filter_argument "--gtest_filter=${zirk_filter}")
endif()

# A runner that may skip is tried each time CTest reads the tests, by the user who runs CTest, on
# the program listing its tests: where it skips (77), so would every entry, and the set stands as
# one entry that runs the same and is skipped with the runner's reason.
if(zirk_may_skip)
  set(zirk_probe ${zirk_runner} "${zirk_program}" --gtest_list_tests ${zirk_filter_argument})
  execute_process(
    COMMAND ${zirk_probe}
    WORKING_DIRECTORY "${zirk_working_directory}"
    TIMEOUT 60
    OUTPUT_QUIET
    ERROR_QUIET
    RESULT_VARIABLE zirk_result)
  if(zirk_result EQUAL 77)
    add_test("${zirk_run}" ${zirk_probe})
    set_tests_properties("${zirk_run}" PROPERTIES
      WORKING_DIRECTORY "${zirk_working_directory}"
      SKIP_RETURN_CODE 77)
    return()
  endif()
endif()

# The program's list of tests, kept in zirk_listing until the program, the call or this script
# changes.
if(NOT EXISTS "${zirk_listing}" OR "${zirk_program}" IS_NEWER_THAN "${zirk_listing}"
   OR "${zirk_include}" IS_NEWER_THAN "${zirk_listing}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${zirk_listing}")
  execute_process(
    COMMAND "${zirk_program}" --gtest_list_tests ${zirk_filter_argument}
    WORKING_DIRECTORY "${zirk_working_directory}"
    TIMEOUT 60
    OUTPUT_VARIABLE zirk_output
    ERROR_VARIABLE zirk_errors
    RESULT_VARIABLE zirk_result)
  if(NOT zirk_result EQUAL 0)
    # The rest of the suite still runs; this set stands as one failing entry, and the program is
    # asked again next time.
    message(WARNING
      "cannot list the tests of ${zirk_program} (${zirk_result}):\n${zirk_output}${zirk_errors}")
    file(REMOVE "${zirk_listing}")
    add_test("${zirk_run}_NOT_LISTED" "${zirk_run}_NOT_LISTED")
    return()
  endif()
  file(WRITE "${zirk_listing}" "${zirk_output}")
else()
  file(READ "${zirk_listing}" zirk_output)
endif()

# One list element per line: what a list would read otherwise (semicolons, brackets) stands in
# for the while.
string(REPLACE ";" "<zirk-semicolon>" zirk_output "${zirk_output}")
string(REPLACE "[" "<zirk-open>" zirk_output "${zirk_output}")
string(REPLACE "]" "<zirk-close>" zirk_output "${zirk_output}")
string(REPLACE "\\" "<zirk-backslash>" zirk_output "${zirk_output}")
string(REPLACE "\n" ";" zirk_lines "${zirk_output}")

# The names as gtest_discover_tests makes them with NO_PRETTY_VALUES, as every call in the tree
# does: a typed test's type in angle brackets after it, a parameterized test's instance name
# (GoogleTest's comment on its value dropped).
set(zirk_suite)
foreach(zirk_line IN LISTS zirk_lines)
  string(REPLACE "<zirk-semicolon>" ";" zirk_line "${zirk_line}")
  string(REPLACE "<zirk-open>" "[" zirk_line "${zirk_line}")
  string(REPLACE "<zirk-close>" "]" zirk_line "${zirk_line}")
  string(REPLACE "<zirk-backslash>" "\\" zirk_line "${zirk_line}")
  if(zirk_line STREQUAL "" OR zirk_line MATCHES "gtest_main\\.cc")
    continue()
  endif()
  if(NOT zirk_line MATCHES "^  ")
    string(REGEX REPLACE "\\.( *#.*)?$" "" zirk_suite "${zirk_line}")
    if(zirk_line MATCHES "#")
      string(REGEX REPLACE "/.*" "" zirk_pretty_suite "${zirk_line}")
      string(REGEX REPLACE ".*/[0-9]+[ .#]+TypeParam = (.*)" "\\1" zirk_type "${zirk_line}")
      set(zirk_type "<${zirk_type}>")
    else()
      set(zirk_pretty_suite "${zirk_suite}")
      set(zirk_type)
    endif()
    string(REGEX REPLACE "^DISABLED_" "" zirk_pretty_suite "${zirk_pretty_suite}")
    continue()
  endif()
  string(STRIP "${zirk_line}" zirk_test)
  string(REGEX REPLACE " +#.*" "" zirk_test "${zirk_test}")
  string(REGEX REPLACE "^DISABLED_" "" zirk_pretty_test "${zirk_test}")
  set(zirk_name "${zirk_pretty_suite}.${zirk_pretty_test}${zirk_type}/${zirk_run}")
  add_test("${zirk_name}" ${zirk_runner} "${zirk_program}" "--gtest_filter=${zirk_suite}.${zirk_test}"
           --gtest_also_run_disabled_tests)
  set_tests_properties("${zirk_name}" PROPERTIES
    WORKING_DIRECTORY "${zirk_working_directory}"
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    ${zirk_properties})
  if(zirk_may_skip)
    set_tests_properties("${zirk_name}" PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  if(zirk_suite MATCHES "^DISABLED_" OR zirk_test MATCHES "^DISABLED_")
    set_tests_properties("${zirk_name}" PROPERTIES DISABLED TRUE)
  endif()
endforeach()
