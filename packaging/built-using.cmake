# Names in the package the source packages whose code the static program holds, at the versions on
# the machine that built it: glibc's C library, and gcc's libstdc++ and libgcc. A security update
# of these needs the program rebuilt, and their licences want their sources known. CPack runs this
# after it has made the package, with CPACK_APP_CXX_COMPILER naming the compiler.
set(sources)
foreach(library libc.a libstdc++.a libgcc.a libgcc_eh.a)
  execute_process(COMMAND "${CPACK_APP_CXX_COMPILER}" -print-file-name=${library}
                  OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  file(REAL_PATH "${file}" file)
  execute_process(COMMAND dpkg-query -S "${file}" OUTPUT_VARIABLE owner RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "No package owns ${file}: Built-Using cannot name its source")
  endif()
  string(REGEX REPLACE ":.*" "" package "${owner}")
  execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" ${package}
                  OUTPUT_VARIABLE source COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND sources "${source}")
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
list(JOIN sources ", " field)

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  string(STRIP "${control}" control)  # a blank line would start a second paragraph
  file(WRITE "${tree}/DEBIAN/control" "${control}\nBuilt-Using: ${field}\n")
  execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${deb}" OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "${deb}: Built-Using: ${field}")
endforeach()
