# Runs a table generator and compares its output with the committed file. GRAMMAR, when set, is
# the generator's input.
if(NOT PYTHON OR NOT EXISTS "${PYTHON}")
  message(FATAL_ERROR "Python 3 is needed to regenerate and check ${COMMITTED}; install python3")
endif()
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${GRAMMAR} ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what ${GENERATOR} writes; run the generator")
endif()
