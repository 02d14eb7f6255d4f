# cmake -DBUILD_DIR=<tree> -DPROBES=<target=build|fail,...> -DRULE_SCRIPT=<file> -DSCRATCH=<dir>
#       -P run_shell_layer_probes.cmake
# Builds each probe target of the shell's include rule in the tree and fails unless every probe
# marked "build" builds and every probe marked "fail" fails for a header it cannot find. Then
# checks that the relative-include rule refuses a source that includes "..".
string(REPLACE "," ";" probes "${PROBES}")
set(wrong "")
set(count 0)
foreach(entry IN LISTS probes)
  string(REPLACE "=" ";" fields "${entry}")
  list(GET fields 0 target)
  list(GET fields 1 expect)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${target}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  math(EXPR count "${count} + 1")
  if(expect STREQUAL "build" AND NOT result EQUAL 0)
    string(APPEND wrong "${target}: should build but failed:\n${output}\n")
  elseif(expect STREQUAL "fail")
    if(result EQUAL 0)
      string(APPEND wrong "${target}: a wrong-way include built\n")
    elseif(NOT output MATCHES "fatal error: [^\n]*: No such file or directory")
      string(APPEND wrong "${target}: failed, but not for a missing header:\n${output}\n")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
file(WRITE "${SCRATCH}/good/a.cpp" "#include \"velbra/shell/platform/layer.hpp\"\n")
file(WRITE "${SCRATCH}/bad/a.cpp" "#include \"velbra/shell/platform/layer.hpp\"\n  #  include \"../entry/x.hpp\"\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${SCRATCH}/good -P "${RULE_SCRIPT}"
                RESULT_VARIABLE good_result OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${SCRATCH}/bad -P "${RULE_SCRIPT}"
                RESULT_VARIABLE bad_result OUTPUT_VARIABLE bad_output ERROR_VARIABLE bad_output)
if(NOT good_result EQUAL 0)
  string(APPEND wrong "the relative-include rule refused a source without \"..\"\n")
endif()
if(bad_result EQUAL 0 OR NOT bad_output MATCHES "entry/x.hpp")
  string(APPEND wrong "the relative-include rule let \"#include \\\"../entry/x.hpp\\\"\" through\n")
endif()

if(wrong)
  message(FATAL_ERROR "${wrong}")
endif()
message(STATUS "${count} include probes and the relative-include rule behave as the layers require")
