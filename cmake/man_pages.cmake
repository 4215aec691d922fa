# SPDX-License-Identifier: MIT
# Installs a manual page from packaging/man, compressed as Debian wants it,
# into the section its name ends in; each of `ARGN` (the other functions a
# section-3 page describes) gets a link to it, so `man 3 readHW` finds it.
find_program(GZIP gzip REQUIRED)
function(periph_install_man_page page component)
  set(source ${PROJECT_SOURCE_DIR}/packaging/man/${page})
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  string(REGEX MATCH "[0-9]$" section ${page})
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  execute_process(COMMAND ${GZIP} -9nc ${source} OUTPUT_FILE ${compressed})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  foreach(name ${ARGN})
    set(link ${PROJECT_BINARY_DIR}/man/${name}.${section}.gz)
    file(CREATE_LINK ${page}.gz ${link} SYMBOLIC)
    install(FILES ${link} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
  endforeach()
endfunction()
