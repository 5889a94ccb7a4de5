# Runs CMD (a list) and passes when it exits with status 0 and its output (stdout and stderr
# together) matches REGEX. A test with only PASS_REGULAR_EXPRESSION ignores the exit status, so
# a crash or a sanitizer report after the expected lines would pass.
#   cmake -DCMD=<prog;args...> -DREGEX=<regex> -P RunAndMatch.cmake
execute_process(COMMAND ${CMD} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
message("${out}")
if(NOT rc STREQUAL "0")
  message(FATAL_ERROR "exit status ${rc}")
endif()
if(NOT out MATCHES "${REGEX}")
  message(FATAL_ERROR "output does not match: ${REGEX}")
endif()
