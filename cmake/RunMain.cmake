# Shows what the build made: each program's version.
foreach(program zkc zkc1 zkasm zkprof zkcov)
  if(EXISTS ${BIN_DIR}/${program})
    execute_process(COMMAND ${BIN_DIR}/${program} --version)
  endif()
endforeach()
