# SPDX-License-Identifier: MIT
# Debian packages: the library (named after its SONAME), the development
# files, and the programs (with the board simulator where it is built).
# Build them from a tree configured with CMAKE_INSTALL_PREFIX=/usr, so the
# library lands in Debian's multiarch directory: scripts/package does that.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development programs)
if(NOT CMAKE_CROSSCOMPILING)
  list(APPEND CPACK_COMPONENTS_ALL dkms python) # architecture all: once, from the native build
endif()
set(CPACK_PACKAGE_NAME periph)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# CPack puts a package-wide summary in front of each component's description
# unless the summary is its default; each component's first line is its own.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_PACKAGE_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The periph developers <periph-developers@periph.invalid>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
elseif(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libperiph1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "board-support library for Raspberry Pi-class boards and their displays
libperiph.so.1 reaches the board's devices through a small C API: every
common character display over I2C (HD44780 modules 8x1 to 40x2, 16x4 and
20x4 on PCF8574 and MCP23008 backpacks, the RGB/keypad plate and the display
with five keys; the Grove, Waveshare and DFRobot RGB LCD1602 modules, ST7032i
COG glass and US2066 character OLEDs), with UTF-8 text, custom characters,
the backlight, its colour, contrast and keys, each display brought back by
itself after an unplug, a power cycle or noise;
GPIO sensors behind /dev/sensor; the board's identity and its 40-pin
connector map; device files with error recording.")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/libperiph1/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_ldconfig_trigger.cmake)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libperiph-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libperiph1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "board-support library for Raspberry Pi-class boards (development files)
The C header periph.h, the libperiph.so link, a pkg-config file and a CMake
package (find_package(periph), target periph::periph).")

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME periph-tools)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION "programs for periph's displays: a menu, a banner, a probe, a shell command
buttonmenu, a key-driven menu with a clock and the board's IPv4 address,
and bannerdemo, a one-shot banner on the plain display; periph-probe, which
shows the board, its GPIO chip, its I2C buses and the displays that answer;
periph-lcd, which writes lines to a display from shell scripts and boot
units, sets its backlight and reads its keys.
Where it is built, boardsim runs these programs on a simulated board.")

set(CPACK_DEBIAN_DKMS_PACKAGE_NAME periph-sensor-dkms)
set(CPACK_DEBIAN_DKMS_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DKMS_PACKAGE_SECTION kernel)
set(CPACK_DEBIAN_DKMS_PACKAGE_DEPENDS "dkms (>= 2.1.0.0)")
set(CPACK_DEBIAN_DKMS_PACKAGE_CONTROL_EXTRA "${PERIPH_DKMS_CONTROL}")
set(CPACK_COMPONENT_DKMS_DESCRIPTION "GPIO sensor driver behind /dev/sensor for libperiph (DKMS source)
The periph-sensor kernel module: GPIO lines watched with interrupts on both
edges, with debounce and poll, behind /dev/sensor for libperiph's
sensorInit, sensorRead and sensorDeinit. DKMS builds it for each installed
kernel that has its headers; a udev rule gives /dev/sensor to group gpio.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-periph)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any, libperiph1 (= ${PROJECT_VERSION})")
# python3 -m periph runs periph-probe.
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "periph-tools (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/python3-periph/postinst
                                              ${PROJECT_SOURCE_DIR}/packaging/python3-periph/prerm)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "character displays, GPIO sensors and the pin map from Python 3
The periph package reaches libperiph.so.1 through ctypes: periph.Display
for every common character display on a PCF8574, MCP23008 or MCP23017
backpack, and the RGB LCD1602 modules, ST7032i COG glass and US2066 OLEDs
whose controller speaks I2C itself (text in any Unicode, cursor, custom
characters, the backlight, its colours and contrast, keys), periph.Sensors
for GPIO sensors behind /dev/sensor, and periph.board() and periph.gpio()
for the board and its 40-pin header. Failures raise periph.Error with the
library's message.")

# Dependencies: dpkg-shlibdeps for the native build (the programs find the
# library's shlibs in this tree); fixed lists for the board, whose C library
# this machine has no package information for.
# i2c-tools makes group i2c and gives it the bus nodes, where plain Debian
# leaves them root's alone: without it no user but root opens a display.
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.5), libstdc++6 (>= 12), i2c-tools")
  # periph-probe and periph-lcd are C++.
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1 (>= 3.5), libstdc++6 (>= 12), libperiph1 (= ${PROJECT_VERSION})")
else()
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "i2c-tools")
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
  # boardsim starts programs with umockdev's preload library.
  set(CPACK_DEBIAN_PROGRAMS_PACKAGE_DEPENDS "libperiph1 (= ${PROJECT_VERSION}), umockdev")
endif()

# Each package carries its copyright file and changelog.
execute_process(COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.gz)
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)
