# Moves one pinned conflict of GRAMMAR to another state and expects the generator to refuse the
# grammar, naming the conflict found and the pin that no longer holds.
if(NOT PYTHON OR NOT EXISTS "${PYTHON}")
  message(FATAL_ERROR "Python 3 is needed to run ${GENERATOR}; install python3")
endif()
file(READ ${GRAMMAR} text)
string(REPLACE "%conflict 30 '+'" "%conflict 31 '+'" moved "${text}")
if(moved STREQUAL text)
  message(FATAL_ERROR "${GRAMMAR} no longer pins a conflict in state 30 on '+'")
endif()
set(variant ${WORK}/ConflictMoved.txt)
file(WRITE ${variant} "${moved}")
execute_process(COMMAND ${PYTHON} ${GENERATOR} ${variant} ${WORK}/ConflictMoved.cpp
  RESULT_VARIABLE status ERROR_VARIABLE errors)
set(expected "${variant}: unexpected conflict in state 30 on '+'\n${variant}: no conflict in state 31 on '+' any more\n")
if(status EQUAL 0 OR NOT errors STREQUAL expected)
  message(FATAL_ERROR "expected the generator to fail with:\n${expected}got status ${status}:\n${errors}")
endif()
