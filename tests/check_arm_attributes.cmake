# SPDX-License-Identifier: MIT
# Fails unless each file carries the board's architecture attributes.
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  execute_process(COMMAND ${READELF} -A ${file} OUTPUT_VARIABLE attributes RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf -A failed on ${file}")
  endif()
  foreach(wanted "Tag_CPU_arch: v7" "Tag_CPU_arch_profile: Application" "Tag_THUMB_ISA_use: Thumb-2"
                 "Tag_FP_arch: VFPv3-D16" "Tag_ABI_VFP_args: VFP registers")
    string(FIND "${attributes}" "${wanted}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${file}: no '${wanted}' in\n${attributes}")
    endif()
  endforeach()
  message(STATUS "${file}: ARMv7-A, Thumb-2, VFP argument passing")
endforeach()
