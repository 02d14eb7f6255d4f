# Build helpers shared by every layer, test folder and tool.

set(VELBRA_WARNINGS -Wall -Wextra -Werror)

option(VELBRA_HEADER_CHECK "Compile every core header on its own within its own layer" ON)

# velbra_check_headers(LAYER ROOT): every header under ROOT compiled once in a translation unit
# of its own, seeing exactly what its layer sees, so a header that needs a higher layer or
# leans on what its includers happened to include before it fails the build.
function(velbra_check_headers name root)
  if(NOT VELBRA_HEADER_CHECK)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${root}/*.hpp" "${root}/*.h")
  if(NOT headers)
    return()
  endif()
  set(units)
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}/core" "${header}")
    string(MAKE_C_IDENTIFIER "${relative}" unit)
    set(unit_file "${CMAKE_BINARY_DIR}/header-check/${unit}.cpp")
    file(CONFIGURE OUTPUT "${unit_file}" CONTENT "#include \"${relative}\"\n" @ONLY)
    list(APPEND units "${unit_file}")
  endforeach()
  string(MAKE_C_IDENTIFIER "${name}" check)
  velbra_header_check_targets(velbra_${check}_header_check "${headers}" "${units}" targets)
  foreach(target IN LISTS targets)
    # The layer's own private libraries too (a private header may include a third-party one).
    target_link_libraries(${target} PRIVATE velbra_${name}
                          $<TARGET_PROPERTY:velbra_${name},LINK_LIBRARIES>)
  endforeach()
endfunction()

# velbra_header_check_targets(CHECK HEADERS UNITS OUT): the object libraries that compile the
# header-check UNITS (one a header of HEADERS, in the same order), named in OUT. Only whether each
# header compiles alone matters: no optimisation, debug information or sanitizer code, which
# would only make the several hundred units slow. Where several headers include nlohmann/json,
# themselves or through the project's headers, their units start from a precompiled copy of it
# (CHECK_json, one a target as the layers' definitions differ): parsing it was half of each such
# unit's time, and a header that reaches it by its own includes sees the same declarations.
set(VELBRA_HEADER_CHECK_PCH_FROM 5)
function(velbra_header_check_targets check headers units out)
  execute_process(COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/json_reaching_headers.py"
                          "${CMAKE_SOURCE_DIR}" ${headers}
                  OUTPUT_VARIABLE reaching RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cmake/json_reaching_headers.py failed for ${check}")
  endif()
  string(REPLACE "\n" ";" reaching "${reaching}")
  set(plain)
  set(json)
  foreach(header unit IN ZIP_LISTS headers units)
    if(header IN_LIST reaching)
      list(APPEND json "${unit}")
    else()
      list(APPEND plain "${unit}")
    endif()
  endforeach()
  list(LENGTH json reach_count)
  if(reach_count LESS VELBRA_HEADER_CHECK_PCH_FROM)
    list(APPEND plain ${json})
    set(json)
  endif()
  set(targets)
  if(plain)
    add_library(${check} OBJECT ${plain})
    list(APPEND targets ${check})
  endif()
  if(json)
    add_library(${check}_json OBJECT ${json})
    target_precompile_headers(${check}_json PRIVATE <nlohmann/json.hpp>)
    list(APPEND targets ${check}_json)
  endif()
  foreach(target IN LISTS targets)
    target_compile_options(${target} PRIVATE ${VELBRA_WARNINGS} -O0 -g0 -fno-sanitize=all)
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# velbra_sanitizer_level(DIR): in the sanitizer trees the targets made in DIR (the tools, the
# test support) build at VELBRA_SANITIZER_LEVEL as the layers do; they run no hot loops of their own.
function(velbra_sanitizer_level dir)
  if(NOT (VELBRA_SANITIZE OR VELBRA_TSAN))
    return()
  endif()
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE
        $<$<AND:$<COMPILE_LANGUAGE:CXX,C>,$<CONFIG:RelWithDebInfo>>:${VELBRA_SANITIZER_LEVEL}>)
    endif()
  endforeach()
endfunction()

# velbra_no_relative_includes(): fails the build on any `#include ".."` under core/ or shell/,
# which would step round the per-layer include roots.
function(velbra_no_relative_includes)
  add_custom_target(velbra_include_rule ALL
    COMMAND "${CMAKE_COMMAND}" -DROOT=${CMAKE_SOURCE_DIR}/core
            -P "${CMAKE_SOURCE_DIR}/cmake/check_relative_includes.cmake"
    COMMAND "${CMAKE_COMMAND}" -DROOT=${CMAKE_SOURCE_DIR}/shell
            -P "${CMAKE_SOURCE_DIR}/cmake/check_relative_includes.cmake"
    COMMENT "Checking for relative includes under core/ and shell/"
    VERBATIM)
endfunction()

# velbra_layer(NAME DEPS...): the library velbra_NAME from every source under core/NAME.
# Its headers are reachable as "NAME/..." only by itself and by the layers that depend on it.
function(velbra_layer name)
  set(root "${CMAKE_SOURCE_DIR}/core/${name}")
  set(layer_deps ${ARGN})
  set(include_root "${CMAKE_BINARY_DIR}/layer-include/${name}")
  file(MAKE_DIRECTORY "${include_root}")
  if(NOT EXISTS "${include_root}/${name}")
    file(CREATE_LINK "${root}" "${include_root}/${name}" SYMBOLIC)
  endif()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.c")
  set(target velbra_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${include_root}")
    target_compile_options(${target} PRIVATE ${VELBRA_WARNINGS})
    # The sanitizer trees build product code at -Og, but for the hot folders (top CMakeLists.txt),
    # and compile the rest in unity batches (a source with options of its own stays out of them).
    if(VELBRA_SANITIZE OR VELBRA_TSAN)
      target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:${VELBRA_SANITIZER_LEVEL}>)
      set(hot)
      foreach(folder IN LISTS VELBRA_HOT_FOLDERS)
        set(found ${sources})
        list(FILTER found INCLUDE REGEX "/core/${folder}/")
        list(APPEND hot ${found})
      endforeach()
      if(hot)
        set_property(SOURCE ${hot} APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo>:-O2>)
      endif()
      if(VELBRA_UNITY_PRODUCT)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELBRA_UNITY_PRODUCT_BATCH})
      endif()
    endif()
    foreach(dep IN LISTS layer_deps)
      target_link_libraries(${target} PUBLIC velbra_${dep})
    endforeach()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${include_root}")
    foreach(dep IN LISTS layer_deps)
      target_link_libraries(${target} INTERFACE velbra_${dep})
    endforeach()
  endif()
  velbra_check_headers(${name} "${root}")
  # Extra settings of a layer (third-party libraries it needs) live beside its sources.
  if(EXISTS "${root}/layer.cmake")
    include("${root}/layer.cmake")
  endif()
endfunction()

# velbra_all_layers: every layer library, for programs and tests that may touch anything.
set(VELBRA_ALL_LAYERS velbra_requests velbra_bootstrap velbra_infra velbra_logic velbra_platform
    velbra_contracts velbra_shared)
