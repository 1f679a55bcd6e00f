# The main job of `make run`: compiles the bundled example (examples/page.zk and the files it
# includes) with zkc, which runs zkc1 and zkasm from the build, and shows what it made. Until
# all three programs are built it shows the version of each program that is there.
#
# Variables: BIN_DIR (the built programs), SOURCE_DIR (the source tree), WORK_DIR (where the
# example is copied and compiled; the source tree is left alone).
set(example_files page.zk layout.zk money.zk)

if(NOT (EXISTS ${BIN_DIR}/zkc AND EXISTS ${BIN_DIR}/zkc1 AND EXISTS ${BIN_DIR}/zkasm))
  foreach(program zkc zkc1 zkasm zkprof zkcov)
    if(EXISTS ${BIN_DIR}/${program})
      execute_process(COMMAND ${BIN_DIR}/${program} --version OUTPUT_VARIABLE version
                      OUTPUT_STRIP_TRAILING_WHITESPACE)
      message(STATUS "${program} ${version}")
    endif()
  endforeach()
  message(STATUS "The example is compiled once zkc, zkc1 and zkasm are all built.")
  return()
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(file ${example_files})
  file(COPY ${SOURCE_DIR}/examples/${file} DESTINATION ${WORK_DIR})
endforeach()

# zkc takes its tools from the first PATH directory holding zkc1: the build's.
set(run_env ${CMAKE_COMMAND} -E env "PATH=${BIN_DIR}:$ENV{PATH}")
message(STATUS "zkc page.zk   (in ${WORK_DIR})")
execute_process(COMMAND ${run_env} ${BIN_DIR}/zkc page.zk WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE compiled)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "zkc could not compile the example (exit code ${compiled})")
endif()
execute_process(COMMAND ${run_env} ${BIN_DIR}/zkc -c page.zk WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE assembled)
if(NOT assembled EQUAL 0)
  message(FATAL_ERROR "zkc -c could not compile the example (exit code ${assembled})")
endif()

file(SIZE ${WORK_DIR}/page.zk source_size)
file(SIZE ${WORK_DIR}/page.zkc compiled_size)
file(SIZE ${WORK_DIR}/page.zka assembly_size)
# Assembly lines hold semicolons and brackets, which CMake lists would split: let head and wc
# read the file.
execute_process(COMMAND wc -l page.zka WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE counted)
string(REGEX MATCH "^[ ]*[0-9]+" assembly_lines "${counted}")
string(STRIP "${assembly_lines}" assembly_lines)
message(STATUS "page.zk   ${source_size} bytes of source; it includes layout.zk and money.zk")
message(STATUS "page.zkc  ${compiled_size} bytes, the compiled file the engine runs")
message(STATUS "page.zka  ${assembly_size} bytes, ${assembly_lines} lines of assembly text; the first 25:")
execute_process(COMMAND head -n 25 page.zka WORKING_DIRECTORY ${WORK_DIR})
