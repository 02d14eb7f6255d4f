# cmake -DPROGRAM=fuzz_x -DNAME=fuzz_x -DROOT=<repo>/fuzz -P replay.cmake: runs the target once over
# every committed input of its own (fuzz/corpus/NAME, fuzz/regressions/NAME); a fault fails.
file(GLOB_RECURSE inputs LIST_DIRECTORIES false "${ROOT}/corpus/${NAME}/*" "${ROOT}/regressions/${NAME}/*")
if(NOT inputs)
  message(STATUS "${NAME}: no committed inputs")
  return()
endif()
list(LENGTH inputs count)
execute_process(COMMAND "${PROGRAM}" -rss_limit_mb=4096 ${inputs} RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME} failed on a committed input:\n${output}")
endif()
message(STATUS "${NAME}: ${count} inputs replayed")
