# Installs the build into a fresh prefix and compiles the bundled example with the installed zkc,
# given nothing but a PATH that holds the installed programs: it must find zkc1, zkasm and the
# installed builtin libraries by itself. Then checks that the installed zkc reads the settings
# file of its prefix (whatever prefix the build was configured with), that a second installation
# keeps an edited settings file, and that the tree still compiles once moved elsewhere (the
# libraries are found beside zkc's own bin/ folder). Last, uninstalls a fresh installation
# (cmake/Uninstall.cmake, as make uninstall runs it).
# Variables: BUILD_DIR, SOURCE_DIR, WORK_DIR, PROGRAMS (the five program names), LIBRARY_DIR (the
# build's builtin directory), EXTRA_LIBRARY (a library with a builtin no installed one has).
# check(<message> <condition...>): stops the test with <message> unless the condition holds.
macro(check message)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${message}")
  endif()
endmacro()

# Runs the zkc of <prefix> on extra.zk, which calls a builtin only EXTRA_LIBRARY has, in
# ${WORK_DIR}/<name>; its exit code in <code_result>, what it wrote in <output_result>.
function(compile_extra prefix name code_result output_result)
  set(dir ${WORK_DIR}/${name})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/extra.zk "<ZkEVAL EXPR = \"{ test_echo('a', 'b') }\">\n")
  execute_process(COMMAND env -i PATH=${prefix}/bin:/usr/bin:/bin ${prefix}/bin/zkc extra.zk
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(${code_result} "${code}" PARENT_SCOPE)
  set(${output_result} "${out}${err}" PARENT_SCOPE)
endfunction()

# Compiles the example in ${WORK_DIR}/<name> with the zkc of <prefix>; the compiled file's bytes
# in <result>.
function(compile_example prefix name result)
  set(dir ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(file page.zk layout.zk money.zk)
    file(COPY ${SOURCE_DIR}/examples/${file} DESTINATION ${dir})
  endforeach()
  execute_process(COMMAND env -i PATH=${prefix}/bin:/usr/bin:/bin ${prefix}/bin/zkc page.zk
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  check("installed zkc failed (${code}): ${out}${err}" code EQUAL 0)
  file(READ ${dir}/page.zkc bytes HEX)
  set(${result} "${bytes}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("cmake --install failed: ${out}${err}" code EQUAL 0)

foreach(program IN LISTS PROGRAMS)
  check("bin/${program} not installed" EXISTS ${prefix}/bin/${program})
endforeach()
file(GLOB built RELATIVE ${LIBRARY_DIR} ${LIBRARY_DIR}/*.so)
file(GLOB installed RELATIVE ${prefix}/lib/zirk ${prefix}/lib/zirk/*.so)
list(SORT built)
list(SORT installed)
check("lib/zirk holds [${installed}], the build [${built}]" built STREQUAL installed)
file(READ ${prefix}/etc/zirk/zkc.conf default_settings)
check("settings file: ${default_settings}"
      default_settings MATCHES "\n#Builtin Directory=${prefix}/lib/zirk\n")

compile_example(${prefix} installed installed_bytes)
# The same example compiled by the build's own programs.
execute_process(COMMAND env -i PATH=${BUILD_DIR}/bin:/usr/bin:/bin ZKC_LIB=${LIBRARY_DIR}
                        ${BUILD_DIR}/bin/zkc -o ${WORK_DIR}/built.zkc page.zk
                WORKING_DIRECTORY ${WORK_DIR}/installed RESULT_VARIABLE code)
check("the build's zkc failed on the example" code EQUAL 0)
file(READ ${WORK_DIR}/built.zkc built_bytes HEX)
check("installed and built zkc compile the example apart" installed_bytes STREQUAL built_bytes)

# The installed zkc reads the settings file of its prefix: a folder named there replaces
# lib/zirk. A folder that is not there fails the run; one that holds a builtin the installed
# libraries lack lets extra.zk compile, which fails with lib/zirk.
compile_extra(${prefix} settings code out)
check("extra.zk compiled with the installed libraries alone: ${out}" NOT code EQUAL 0)
file(WRITE ${prefix}/etc/zirk/zkc.conf "# mine\nBuiltin Directory = ${WORK_DIR}/missing\n")
compile_extra(${prefix} settings code out)
set(missing "zkc: Unable to locate DLLs: No such file or directory\n")
check("zkc with a missing settings folder gave (${code}) ${out}"
      code EQUAL 1 AND out STREQUAL missing)
file(COPY ${prefix}/lib/zirk/ ${EXTRA_LIBRARY} DESTINATION ${WORK_DIR}/libraries)
file(WRITE ${prefix}/etc/zirk/zkc.conf "# mine\nBuiltin Directory=${WORK_DIR}/libraries\n")
compile_extra(${prefix} settings code out)
check("zkc did not use the folder its settings file names (${code}): ${out}" code EQUAL 0)
compile_example(${prefix} settings-example settings_bytes)
check("the example compiled apart with the libraries of the settings file"
      settings_bytes STREQUAL built_bytes)

# A settings file the user changed stays as it is; a missing one is written again.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE code OUTPUT_QUIET)
file(READ ${prefix}/etc/zirk/zkc.conf settings)
check("a second installation replaced the settings file" settings MATCHES "^# mine\n")
file(REMOVE ${prefix}/etc/zirk/zkc.conf)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE code OUTPUT_QUIET)
file(READ ${prefix}/etc/zirk/zkc.conf settings)
check("a third installation wrote ${settings}" settings STREQUAL default_settings)

# Moved elsewhere, the tree finds its libraries beside its bin/ folder: a builtin that only a
# library added there has compiles.
set(moved ${WORK_DIR}/relocated)
file(RENAME ${prefix} ${moved})
file(COPY ${EXTRA_LIBRARY} DESTINATION ${moved}/lib/zirk)
compile_example(${moved} moved moved_bytes)
check("the moved tree compiles the example apart" moved_bytes STREQUAL built_bytes)
compile_extra(${moved} moved code out)
check("the moved zkc did not use its own lib/zirk (${code}): ${out}" code EQUAL 0)

# make uninstall (Uninstall.cmake over the list of installed files) leaves the prefix empty; a
# changed settings file is all it keeps. A prefix given relative (make install PREFIX=stage) is
# taken from the current folder by both.
function(uninstall prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${BUILD_DIR}/install_manifest.txt
                          -DPREFIX=${prefix} -P ${SOURCE_DIR}/cmake/Uninstall.cmake
                  WORKING_DIRECTORY ${WORK_DIR}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  check("uninstall failed (${code}): ${out}${err}" code EQUAL 0)
endfunction()
set(again ${WORK_DIR}/again)
foreach(settings unchanged changed relative)
  set(given ${again})
  if(settings STREQUAL "relative")
    set(given again)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${given}
                  WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE code OUTPUT_QUIET)
  check("installing into ${given} failed" code EQUAL 0)
  if(settings STREQUAL "changed")
    file(APPEND ${again}/etc/zirk/zkc.conf "Builtin Directory=/srv/zirk\n")
  endif()
  uninstall(${given})
  file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${again} ${again}/*)
  if(settings STREQUAL "changed")
    set(kept etc etc/zirk etc/zirk/zkc.conf)
    check("uninstall with a changed settings file left [${left}]" left STREQUAL kept)
    file(REMOVE_RECURSE ${again}/etc)
  else()
    check("uninstall of ${given} left [${left}]" NOT left)
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
