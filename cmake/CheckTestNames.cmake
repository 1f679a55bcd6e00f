# Fails, naming them, on the tests of a build tree whose names cannot be copied as they are into
# `ctest -R` or a shell: a name is made of letters, digits and "_-./:" alone (GoogleTest's
# comment on a parameter's value, a space, "#", "<" or ">" are not).
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<tree> -P CheckTestNames.cmake
execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${BUILD_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest -N cannot list the tests (${result}):\n${listing}${errors}")
endif()
# Characters a list would read otherwise (a semicolon, a bracket) fail the check as they are.
string(REPLACE ";" "<semicolon>" listing "${listing}")
string(REPLACE "[" "<open-bracket>" listing "${listing}")
string(REPLACE "]" "<close-bracket>" listing "${listing}")
string(REGEX MATCHALL "\n *Test +#[0-9]+: [^\n]*" lines "${listing}")
set(count 0)
set(unfit "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n *Test +#[0-9]+: " "" name "${line}")
  string(REGEX REPLACE " \\(Disabled\\)$" "" name "${name}")
  math(EXPR count "${count} + 1")
  if(NOT name MATCHES "^[A-Za-z0-9_./:-]+$")
    string(APPEND unfit "\n  ${name}")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N lists no test:\n${listing}")
endif()
if(unfit)
  message(FATAL_ERROR "test names that cannot be copied as they are (letters, digits and \"_-./:\" "
                      "alone; a parameterized suite needs a name generator, gtest_discover_tests "
                      "NO_PRETTY_VALUES):${unfit}")
endif()
message(STATUS "${count} test names, each made of letters, digits and \"_-./:\" alone")
