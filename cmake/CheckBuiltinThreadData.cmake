# Checks that loading the builtin libraries never leaves the dynamic loader thread-local data to
# allocate lazily: glibc allocates the thread-local data of an object loaded at run time at its
# first use in each thread and ends the whole process when it cannot. So no builtin library in
# LIBRARY_DIR has a thread-local storage segment of its own, and every library a builtin needs
# that has one is already loaded with PROGRAM, the program that loads the builtins.
# Run as: cmake -DREADELF=<readelf> -DPROGRAM=<zkc1> -DLIBRARY_DIR=<dir> -P CheckBuiltinThreadData.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB libraries "${LIBRARY_DIR}/*.so")
list(LENGTH libraries count)
if(count EQUAL 0)
  message(FATAL_ERROR "no builtin library in ${LIBRARY_DIR}")
endif()

# Whether the ELF object `file` has a PT_TLS program header.
function(has_thread_data file result)
  execute_process(COMMAND ${READELF} -lW ${file} OUTPUT_VARIABLE headers RESULT_VARIABLE status
                  ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READELF} -lW ${file} failed: ${error}")
  endif()
  if(headers MATCHES "\n[ \t]*TLS[ \t]")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The real paths of the libraries the loader loads with `file` (ldd's "name => path" lines).
function(loaded_with file result)
  execute_process(COMMAND ldd ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE status
                  ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ldd ${file} failed: ${error}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(paths "")
  foreach(line IN LISTS lines)
    if(line MATCHES "=> (/[^ ]+) \\(")
      file(REAL_PATH "${CMAKE_MATCH_1}" path)
      list(APPEND paths "${path}")
    endif()
  endforeach()
  set(${result} "${paths}" PARENT_SCOPE)
endfunction()

loaded_with(${PROGRAM} at_start)
set(failures "")
foreach(library IN LISTS libraries)
  has_thread_data(${library} own)
  if(own)
    string(APPEND failures "${library}: has thread-local storage of its own\n")
  endif()
  loaded_with(${library} needed)
  foreach(dependency IN LISTS needed)
    if(dependency IN_LIST at_start)
      continue()
    endif()
    has_thread_data(${dependency} theirs)
    if(theirs)
      string(APPEND failures
             "${library}: needs ${dependency}, which has thread-local storage and is not loaded with ${PROGRAM}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "thread-local data the loader would allocate at its first use:\n${failures}")
endif()
message(STATUS "${count} builtin libraries leave the loader no thread-local data to allocate later")
