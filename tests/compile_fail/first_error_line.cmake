# Compiles one case of template_errors.cpp, which must fail, and checks the
# first line the compiler reports as an error: it must hold REASON (a plain
# text) and match POSITION (a regular expression).
#
#   cmake -DCOMPILER=... -DFLAGS=a;b -DSOURCE=... -DCASE=... -DREASON=... -DPOSITION=... -P first_error_line.cmake
execute_process(
  COMMAND ${COMPILER} ${FLAGS} -DCASE_${CASE} ${SOURCE}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiled")
endif()
string(REGEX MATCH "[^\n]*: error: [^\n]*" first "${output}")
if(first STREQUAL "")
  message(FATAL_ERROR "no error line in:\n${output}")
endif()
string(FIND "${first}" "${REASON}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "first error line lacks the reason \"${REASON}\":\n${first}")
endif()
if(NOT first MATCHES "${POSITION}")
  message(FATAL_ERROR "first error line lacks the position /${POSITION}/:\n${first}")
endif()
message(STATUS "${first}")
