# Installs the example i3blocks configurations with each command naming the program by its full
# path under the prefix of this install, so that a copy works as it is, whatever i3's PATH holds.
# Run by `cmake --install`, with APP_EXAMPLES, APP_STAGING (a folder of the build),
# APP_PROGRAM_DIR and APP_EXAMPLES_DIR set.
foreach(dir APP_PROGRAM_DIR APP_EXAMPLES_DIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${${dir}}")
  endif()
endforeach()

foreach(name i3blocks.conf i3blocks-1.4.conf)
  file(READ "${APP_EXAMPLES}/${name}" text)
  string(REGEX REPLACE "(^|\n)command=app " "\\1command=${APP_PROGRAM_DIR}/app " text "${text}")
  set(staged "${APP_STAGING}/${name}")
  file(WRITE "${staged}" "${text}")
  file(INSTALL "${staged}" DESTINATION "${APP_EXAMPLES_DIR}" PERMISSIONS OWNER_READ OWNER_WRITE
       GROUP_READ WORLD_READ)
endforeach()
