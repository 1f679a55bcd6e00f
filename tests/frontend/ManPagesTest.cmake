# The manual pages of the programs: each lays out without a groff warning, and names every
# option its program's --help lists.
# Variables: SOURCE_DIR, BIN_DIR (the built programs), GROFF, PROGRAMS (the five names).
foreach(program IN LISTS PROGRAMS)
  set(page ${SOURCE_DIR}/man/${program}.1)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
                          ${GROFF} -t -man -Tutf8 -ww -P-c -P-b -P-u ${page}
                  RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
  if(NOT code EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${program}.1 (${code}): ${warnings}")
  endif()
  # groff writes a hyphen in the text as U+2010 and a minus as U+2212: compare plain ASCII.
  string(REPLACE "‐" "-" text "${text}")
  string(REPLACE "−" "-" text "${text}")
  execute_process(COMMAND ${BIN_DIR}/${program} --help RESULT_VARIABLE code OUTPUT_VARIABLE usage)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${program} --help failed (${code})")
  endif()
  string(REGEX MATCHALL "\n  (--?[A-Za-z]+)" options "${usage}")
  list(LENGTH options count)
  if(count LESS 3)
    message(FATAL_ERROR "${program} --help lists ${count} options: ${usage}")
  endif()
  foreach(option IN LISTS options)
    string(STRIP "${option}" option)
    string(FIND "${text}" "${option}" at)
    if(at LESS 0)
      message(FATAL_ERROR "man/${program}.1 does not name ${option}")
    endif()
  endforeach()
  if(NOT text MATCHES "\nNAME\n +${program} +- ")
    message(FATAL_ERROR "man/${program}.1 has no NAME line for ${program}")
  endif()
endforeach()
