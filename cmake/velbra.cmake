# Build helpers shared by every layer, test folder and tool.

set(VELBRA_WARNINGS -Wall -Wextra -Werror)

# velbra_layer(NAME [UNDER SUBDIR] DEPS...): the library velbra_NAME from every source under
# core/NAME (or only under core/NAME/SUBDIR, for a partial tree such as the TSan build).
# Its headers are reachable as "NAME/..." only by itself and by the layers that depend on it.
function(velbra_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "UNDER" "")
  set(root "${CMAKE_SOURCE_DIR}/core/${name}")
  set(source_root "${root}")
  if(layer_UNDER)
    set(source_root "${root}/${layer_UNDER}")
  endif()
  set(include_root "${CMAKE_BINARY_DIR}/layer-include/${name}")
  file(MAKE_DIRECTORY "${include_root}")
  if(NOT EXISTS "${include_root}/${name}")
    file(CREATE_LINK "${root}" "${include_root}/${name}" SYMBOLIC)
  endif()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${source_root}/*.cpp" "${source_root}/*.c")
  set(target velbra_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${include_root}")
    target_compile_options(${target} PRIVATE ${VELBRA_WARNINGS})
    foreach(dep IN LISTS layer_UNPARSED_ARGUMENTS)
      target_link_libraries(${target} PUBLIC velbra_${dep})
    endforeach()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${include_root}")
    foreach(dep IN LISTS layer_UNPARSED_ARGUMENTS)
      target_link_libraries(${target} INTERFACE velbra_${dep})
    endforeach()
  endif()
  # Extra settings of a layer (third-party libraries it needs) live beside its sources.
  if(EXISTS "${root}/layer.cmake")
    include("${root}/layer.cmake")
  endif()
endfunction()

# velbra_all_layers: every layer library, for programs and tests that may touch anything.
set(VELBRA_ALL_LAYERS velbra_requests velbra_bootstrap velbra_infra velbra_logic velbra_platform
    velbra_contracts velbra_shared)
