# The documents of the Debian package in /usr/share/doc/zirkscript: the copyright file in Debian's
# machine-readable format, with the toolchain's terms and those of the libmpdec it carries, taken
# from the copyright file of the installed libmpdec package; and the Debian changelog of a native
# package, compressed as Debian keeps it (gzip -9n: no name, no time stamp).
set(zirk_doc_build_dir ${CMAKE_BINARY_DIR}/package/doc)
file(MAKE_DIRECTORY ${zirk_doc_build_dir})

# libmpdec's copyright file: that of the runtime package named after the soname the package
# carries (libmpdec.so.4: libmpdec4), else of any installed libmpdec package.
string(REGEX MATCH "^libmpdec\\.so\\.([0-9]+)$" zirk_mpdec_soname_parts "${zirk_mpdec_soname}")
set(zirk_mpdec_copyright /usr/share/doc/libmpdec${CMAKE_MATCH_1}/copyright)
if(NOT EXISTS ${zirk_mpdec_copyright})
  file(GLOB zirk_mpdec_copyrights /usr/share/doc/libmpdec*/copyright)
  list(GET zirk_mpdec_copyrights 0 zirk_mpdec_copyright)
endif()
if(NOT EXISTS "${zirk_mpdec_copyright}")
  message(FATAL_ERROR "The package carries libmpdec, but no libmpdec copyright file is installed "
                      "(/usr/share/doc/libmpdec*/copyright): install libmpdec4 (scripts/install-deps)")
endif()
file(READ ${zirk_mpdec_copyright} zirk_mpdec_terms)

# Splits a machine-readable copyright text into its paragraphs (blank-line separated); the list
# separator ';' is kept as a placeholder.
function(zirk_copyright_paragraphs text result)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REGEX REPLACE "\n[ \t]*\n+" ";" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# libmpdec's own upstream files ("Files: *"): their Copyright and License fields, and the
# stand-alone License paragraph of that licence. A copyright file in another form is carried
# whole, as the text of a licence named after the package.
zirk_copyright_paragraphs("${zirk_mpdec_terms}" zirk_paragraphs)
set(zirk_mpdec_files_paragraph "")
set(zirk_mpdec_license "")
foreach(paragraph IN LISTS zirk_paragraphs)
  if(paragraph MATCHES "^Files:[ \t]*\\*[ \t]*\n" AND NOT zirk_mpdec_files_paragraph)
    set(zirk_mpdec_files_paragraph "${paragraph}")
    string(REGEX MATCH "\nLicense:[ \t]*([^\n]+)" zirk_match "${paragraph}")
    string(STRIP "${CMAKE_MATCH_1}" zirk_mpdec_license)
  endif()
endforeach()
set(zirk_mpdec_license_paragraph "")
foreach(paragraph IN LISTS zirk_paragraphs)
  if(zirk_mpdec_license AND paragraph MATCHES "^License:[ \t]*([^\n]+)")
    string(STRIP "${CMAKE_MATCH_1}" zirk_name)
    if(zirk_name STREQUAL zirk_mpdec_license)
      set(zirk_mpdec_license_paragraph "${paragraph}")
    endif()
  endif()
endforeach()
set(zirk_mpdec_files "usr/lib/zirk/mpdec/*")
if(zirk_mpdec_license_paragraph)
  string(REGEX REPLACE "^Files:[^\n]*" "Files: ${zirk_mpdec_files}" zirk_mpdec_part
         "${zirk_mpdec_files_paragraph}")
  string(APPEND zirk_mpdec_part
         "\nComment: mpdecimal, as Debian's libmpdec package ships it (${zirk_mpdec_copyright})")
  set(zirk_mpdec_license_part "${zirk_mpdec_license_paragraph}")
  string(REGEX MATCH "\nCopyright:[ \t]*([^\n]*(\n[ \t][^\n]*)*)" zirk_match
         "${zirk_mpdec_files_paragraph}")
  string(REGEX REPLACE "\n[ \t]+" "\n " zirk_mpdec_holders "${CMAKE_MATCH_1}")
else()
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" zirk_body "${zirk_mpdec_terms}")
  string(REGEX REPLACE "\n+$" "" zirk_body "${zirk_body}")
  string(REPLACE "\n" "\n " zirk_body " ${zirk_body}")
  set(zirk_mpdec_license libmpdec)
  set(zirk_mpdec_holders "see the License paragraph of libmpdec")
  set(zirk_mpdec_part "Files: ${zirk_mpdec_files}\nCopyright: ${zirk_mpdec_holders}\nLicense: libmpdec")
  set(zirk_mpdec_license_part "License: libmpdec\n${zirk_body}")
endif()
# The programs hold libmpdec too: they link libmpdec-dev's static archive.
set(zirk_programs_part "Files: usr/bin/*
Copyright: The ZirkScript developers
 ${zirk_mpdec_holders}
License: ZirkScript and ${zirk_mpdec_license}
Comment: The programs, with the libmpdec they link in.")
string(REPLACE "<semicolon>" ";" zirk_programs_part "${zirk_programs_part}")
string(REPLACE "<semicolon>" ";" zirk_mpdec_part "${zirk_mpdec_part}")
string(REPLACE "<semicolon>" ";" zirk_mpdec_license_part "${zirk_mpdec_license_part}")

set(zirk_copyright ${zirk_doc_build_dir}/copyright)
file(WRITE ${zirk_copyright}
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ZirkScript
Upstream-Contact: ${ZIRK_PACKAGE_MAINTAINER}

Files: *
Copyright: The ZirkScript developers
License: ZirkScript
Comment: The builtin libraries, manual pages and settings file of the toolchain.

${zirk_programs_part}

${zirk_mpdec_part}

License: ZirkScript
 The ZirkScript source tree this package was built from states no licence
 terms of its own. Ask the maintainer named in the package for them.

${zirk_mpdec_license_part}
")

# The changelog of this native package: one entry for the version built, dated by the build
# (SOURCE_DATE_EPOCH when set, for a reproducible package).
string(TIMESTAMP zirk_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(zirk_changelog ${zirk_doc_build_dir}/changelog)
file(WRITE ${zirk_changelog}
"zirkscript (${PROJECT_VERSION}) unstable; urgency=medium

  * ZirkScript toolchain ${PROJECT_VERSION}: zkc, zkc1, zkasm, zkprof, zkcov and
    the thirteen builtin libraries.

 -- ${ZIRK_PACKAGE_MAINTAINER}  ${zirk_changelog_date}
")
execute_process(COMMAND gzip -9 -n -f ${zirk_changelog} COMMAND_ERROR_IS_FATAL ANY)

install(FILES ${zirk_copyright} ${zirk_changelog}.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zirkscript)
# What lintian reports of the package that is no fault of it, each with its reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/package/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME zirkscript)
