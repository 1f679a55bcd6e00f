# Reads the tests of discover-through/ as CTest does: a set whose runner skips for the user who
# runs CTest stands as one skipped entry with the runner's reason, the others as one entry per
# test, named "<test>/<run>" without GoogleTest's comment on a parameter's value.
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch folder> -DCTEST=<ctest>
#         -P CheckDiscoverTestsThrough.cmake
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/scripts/discover-through
                        -B ${WORK_DIR} -DZIRK_SOURCE_DIR=${SOURCE_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot configure the tree of reruns:\n${output}")
endif()
execute_process(COMMAND ${CTEST} --output-on-failure --output-junit results.xml
                WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the reruns fail:\n${output}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^ ]+ [^\n]*(Passed|Skipped)" lines "${output}")
set(entries "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "Test +#[0-9]+: ([^ ]+) .*(Passed|Skipped)" "\\1 \\2" entry "${line}")
  list(APPEND entries "${entry}")
endforeach()
list(SORT entries)
list(JOIN entries "\n" entries)
set(expected [[Suite.One/plain Passed
Suite.One/running Passed
Suite.Two/plain Passed
Suite.Two/running Passed
Values/Params.Case/first/plain Passed
Values/Params.Case/first/running Passed
skipping Skipped]])
if(NOT entries STREQUAL expected)
  message(FATAL_ERROR "entries:\n${entries}\nexpected:\n${expected}\nctest's output:\n${output}")
endif()
file(READ ${WORK_DIR}/results.xml results)
set(told "<testcase name=\"skipping\"[^<]*<skipped[^<]*<system-out>runner: skipped: cannot run here\n")
if(NOT results MATCHES "${told}")
  message(FATAL_ERROR "the skipped set does not tell the runner's reason:\n${results}")
endif()
message(STATUS "one skipped entry for the set that cannot run, one entry per test elsewhere")
