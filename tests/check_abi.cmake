# SPDX-License-Identifier: MIT
# Compares a library with the committed ABI baseline. EXPECT=compatible fails
# on an incompatible change (abidiff's bit 8) or an error; EXPECT=incompatible
# fails unless abidiff reports one; EXPECT=unchanged fails on any change of
# the exported interface (an added function too: the baseline is not
# current), whatever the dumps' bytes.
execute_process(COMMAND ${ABIDIFF} --headers-dir2 ${HEADERS} ${BASELINE} ${LIBRARY}
                OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE status)
if(NOT status MATCHES "^[0-9]+$")
  message(FATAL_ERROR "abidiff did not run: ${status}")
endif()
math(EXPR error "${status} & 3")
math(EXPR incompatible "${status} & 8")
if(error)
  message(FATAL_ERROR "abidiff failed (${status}):\n${report}")
endif()
if(EXPECT STREQUAL "compatible" AND incompatible)
  message(FATAL_ERROR "incompatible ABI change against ${BASELINE}:\n${report}")
endif()
math(EXPR changed "${status} & 4")
if(EXPECT STREQUAL "unchanged" AND changed)
  message(FATAL_ERROR "the exported interface differs from ${BASELINE}: regenerate the baseline\n${report}")
endif()
if(EXPECT STREQUAL "incompatible" AND NOT incompatible)
  message(FATAL_ERROR "abidiff missed the removed export (status ${status}):\n${report}")
endif()
message(STATUS "abidiff status ${status}, as expected (${EXPECT})\n${report}")
