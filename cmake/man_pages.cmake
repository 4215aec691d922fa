# SPDX-License-Identifier: MIT
# Installs a manual page from packaging/man, compressed as Debian wants it.
find_program(GZIP gzip REQUIRED)
function(periph_install_man_page page component)
  set(source ${PROJECT_SOURCE_DIR}/packaging/man/${page})
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  execute_process(COMMAND ${GZIP} -9nc ${source} OUTPUT_FILE ${compressed})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
