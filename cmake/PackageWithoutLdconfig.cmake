# Run by CPack after it made the Debian package (CPACK_PACKAGE_FILES): takes out the postinst and
# postrm that CPack writes for a package with libraries below /usr/lib, which only run ldconfig,
# and builds the package again from the same tree with dpkg-deb. A maintainer script that does
# more than ldconfig stops the build.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    set(path ${tree}/DEBIAN/${script})
    if(EXISTS ${path})
      file(STRINGS ${path} lines)
      foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(NOT (line STREQUAL "" OR line MATCHES "^#" OR line MATCHES "^set -e$"
                OR line MATCHES "^if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then$"
                OR line MATCHES "^ldconfig$" OR line MATCHES "^fi$"))
          message(FATAL_ERROR "${script} of ${deb} does more than run ldconfig: ${line}")
        endif()
      endforeach()
      file(REMOVE ${path})
    endif()
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
