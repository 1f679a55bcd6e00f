# Runs the Makefile's CTest line (ctest_in, as make test runs it) on the tree of skipped-tests/:
# its output ends with the skipped tests summed up by reason, and its exit status is CTest's own.
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch folder> -DCTEST=<ctest> -P CheckSkippedTests.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/scripts/skipped-tests
                        -B ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot configure the tree of skipped tests:\n${output}")
endif()
# CTest's own exit status on the tree, which fails two tests.
execute_process(COMMAND ${CTEST} WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE expected_status OUTPUT_QUIET ERROR_QUIET)
if(expected_status EQUAL 0)
  message(FATAL_ERROR "ctest passes the tree of skipped tests, which fails two tests")
endif()

find_program(MAKE NAMES make REQUIRED)
execute_process(COMMAND ${MAKE} -C ${SOURCE_DIR} --no-print-directory
                        "--eval=check_ctest_in: ; $(call ctest_in,${WORK_DIR})" check_ctest_in
                        JOBS=1
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(summary [[

Skipped 3: three alike (three_alike_1, three_alike_2 and 1 more)
Skipped 2: not run by root; so (runner_1, runner_2)
Skipped 1: needs <root> & "quotes" [x];y (message_with_marks)
Skipped 1: no reason given (no_message)
Skipped 1: disabled (disabled)
]])
string(LENGTH "${output}" length)
string(LENGTH "${summary}" summary_length)
set(tail "")
if(length GREATER_EQUAL summary_length)
  math(EXPR start "${length} - ${summary_length}")
  string(SUBSTRING "${output}" ${start} -1 tail)
endif()
if(NOT tail STREQUAL summary)
  message(FATAL_ERROR "the output does not end with the summary\n${summary}\n"
                      "output:\n${output}\nerrors:\n${errors}")
endif()
# make reports a failed command's status as its own 2; the command's is in its message.
if(status EQUAL 0 OR NOT errors MATCHES "Error ${expected_status}\n")
  message(FATAL_ERROR "exit status ${status}, not CTest's ${expected_status}:\n${errors}")
endif()
message(STATUS "the summary ends the output, and the status is CTest's (${expected_status})")
