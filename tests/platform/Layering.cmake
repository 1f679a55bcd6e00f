# Checks the ground floor of the tree: the platform layer includes nothing from the folders above
# it, and the code outside it (tests and benchmarks aside) includes no header of the operating
# system, so that every call to the system goes through platform/.
#   cmake -DSOURCE_DIR=<tree> -P Layering.cmake
# The one file allowed an OS header outside platform/: the image library's messages, which find
# the image library's own error routine through the dynamic loader.
cmake_minimum_required(VERSION 3.25)
set(allowed_os_headers "builtins/ZKBGD/GdMessages.cpp")
set(os_header "^(unistd|fcntl|dlfcn|pthread|dirent|poll|signal|termios|netdb|pwd|grp|spawn|sched|syslog|ifaddrs|link|elf|ucontext|execinfo)\\.h$|^(sys|netinet|arpa|linux|net|asm|bits)/")

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(faults "")
set(checked 0)
foreach(file IN LISTS files)
  if(file MATCHES "(^|/)build/" OR file MATCHES "^(tests|bench)/")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
    if(file MATCHES "^platform/")
      if(line MATCHES "\"" AND header MATCHES "/" AND NOT header MATCHES "^platform/")
        list(APPEND faults "${file}: includes ${header} from above the platform layer")
      endif()
    elseif(line MATCHES "<" AND header MATCHES "${os_header}" AND NOT file IN_LIST allowed_os_headers)
      list(APPEND faults "${file}: includes the system header <${header}> outside platform/")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "includes across the platform layer:\n  ${listed}")
endif()
message(STATUS "${checked} files keep to the platform layer")
