# SPDX-License-Identifier: MIT
# Writes the ABI baseline of a built library (a debug build, or the cross
# presets' RelWithDebInfo) to OUT, the same on every machine: no locations,
# no corpus or compilation path, only the public interface.
#   cmake -DLIBRARY=build/debug/lib/libperiph.so.1 -DOUT=abi/libperiph.so.1.x86_64.abi -P cmake/abi_baseline.cmake
get_filename_component(source_dir ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(NOT LIBRARY OR NOT OUT)
  message(FATAL_ERROR "give -DLIBRARY=<libperiph.so.1> -DOUT=<baseline file>")
endif()
find_program(ABIDW abidw REQUIRED)
execute_process(COMMAND ${ABIDW} --headers-dir ${source_dir}/lib/include --drop-private-types --drop-undefined-syms
                        --no-corpus-path --no-comp-dir-path --no-show-locs
                        --suppressions ${source_dir}/abi/public.suppr --out-file ${OUT} ${LIBRARY}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "abidw failed (${status}) on ${LIBRARY}")
endif()
# Source files that define nothing public leave an empty unit: left out, so
# that adding or moving one changes no baseline.
file(READ ${OUT} corpus)
string(REGEX REPLACE "  <abi-instr [^>]*>\n  </abi-instr>\n" "" corpus "${corpus}")
file(WRITE ${OUT} "${corpus}")
