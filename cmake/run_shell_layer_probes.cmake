# cmake -DBUILD_DIR=<tree> -DPROBES=<target=build|fail,...> -DRULE_SCRIPT=<file> -DSCRATCH=<dir>
#       -P run_shell_layer_probes.cmake
# Builds the probe targets of the shell's include rule in the tree and fails unless every probe
# marked "build" builds and every probe marked "fail" fails for a header it cannot find. Then
# checks that the relative-include rule refuses a source that includes "..".
# One build of every probe, going on past failures: a build per probe loaded and checked the
# whole tree's build graph sixty times over, most of the entry's time.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" probes "${PROBES}")
set(targets)
foreach(entry IN LISTS probes)
  string(REPLACE "=" ";" fields "${entry}")
  list(GET fields 0 target)
  list(APPEND targets "${target}")
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target ${targets} -- -k 0
                OUTPUT_VARIABLE output ERROR_VARIABLE output)

# Ninja names each failed object ("FAILED: .../velbra_shell_probe_NAME.dir/...") before the
# compiler's words on it: each failure's text runs from that line to the next such line.
set(rest "\n${output}")
while(TRUE)
  string(FIND "${rest}" "\nFAILED: " start)
  if(start EQUAL -1)
    break()
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(SUBSTRING "${rest}" 1 -1 after)
  string(FIND "${after}" "\nFAILED: " end)
  if(end EQUAL -1)
    set(text "${rest}")
  else()
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${rest}" 0 ${end} text)
  endif()
  if(text MATCHES "^FAILED: [^\n]*/(velbra_shell_probe_[A-Za-z0-9_]+)\\.dir/")
    set("failure_${CMAKE_MATCH_1}" "${text}")
  endif()
endwhile()
set(wrong "")
set(count 0)
foreach(entry IN LISTS probes)
  string(REPLACE "=" ";" fields "${entry}")
  list(GET fields 0 target)
  list(GET fields 1 expect)
  math(EXPR count "${count} + 1")
  set(failure "${failure_${target}}")
  if(expect STREQUAL "build")
    # A failure of the build itself (not of a probe) leaves a "build" probe without an object.
    file(GLOB_RECURSE built "${BUILD_DIR}/CMakeFiles/${target}.dir/*.o")
    if(failure)
      string(APPEND wrong "${target}: should build but failed:\n${failure}\n")
    elseif(NOT built)
      string(APPEND wrong "${target}: should build but left no object:\n${output}\n")
    endif()
  elseif(NOT failure)
    string(APPEND wrong "${target}: a wrong-way include built\n")
  elseif(NOT failure MATCHES "fatal error: [^\n]*: No such file or directory")
    string(APPEND wrong "${target}: failed, but not for a missing header:\n${failure}\n")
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
