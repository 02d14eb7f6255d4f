# The shell's layers (shell/NAME, one library each) and the test of their include rule.
#
# A layer's public headers live under shell/NAME/include/velbra/shell/NAME/ and are included as
# "velbra/shell/NAME/..."; that include root is on the path of the layer itself and of the layers
# that depend on it, never of a layer below, so a wrong-way include fails to compile. Headers and
# sources elsewhere under shell/NAME (shell/platform/linux/, for instance) are the layer's own:
# their folder is on its private path only.
#
# Public headers are checked alone against what the layer offers its users (its public
# dependencies only), so a library it links privately (SDL, OpenSSL, the core) cannot leak into a
# public header; its private headers are checked against everything the layer sees.

set(VELBRA_SHELL_LAYERS contracts platform entry logic ui infra bootstrap)

# Sources compiled alone even in unity batches: their file-scope names repeat a neighbour's, or
# a class of theirs holds a type of their anonymous namespace (-Wsubobject-linkage in a batch),
# or they read X events (whose header defines None, Bool and the like for what follows).
# The two start modes and the updater stay alone too: the update and move tests' probe programs
# are made of them alone, and a batch would pull the whole shell and core into those (past the
# largest update a feed may offer, and, in the ThreadSanitizer tree, past what it builds).
set(VELBRA_SHELL_UNITY_ALONE
    platform/linux/single_instance.cpp platform/linux/window_frame.cpp entry/src/media_handlers.cpp
    logic/src/shell_window_module.cpp infra/gamepad_poller.cpp infra/screen/gl_screen_renderer.cpp
    infra/screen/raw_input_capture.cpp
    infra/update/curl_update_transport.cpp infra/update/engine_app_updater.cpp
    infra/update/signed_exe_update_engine.cpp infra/update/update_manifest.cpp
    infra/update/update_settings.cpp bootstrap/apply_update/apply_update_mode.cpp
    bootstrap/user_data/move_user_data_mode.cpp)

# velbra_check_shell_headers(NAME ROOT PUBLIC|PRIVATE)
function(velbra_check_shell_headers name root visibility)
  if(NOT VELBRA_HEADER_CHECK)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${root}/*.hpp" "${root}/*.h")
  if(visibility STREQUAL "PRIVATE")
    list(FILTER headers EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/shell/${name}/include/")
  endif()
  if(NOT headers)
    return()
  endif()
  set(units)
  foreach(header IN LISTS headers)
    file(RELATIVE_PATH relative "${root}" "${header}")
    file(RELATIVE_PATH unit_name "${CMAKE_SOURCE_DIR}" "${header}")
    string(MAKE_C_IDENTIFIER "${unit_name}" unit)
    set(unit_file "${CMAKE_BINARY_DIR}/header-check/${unit}.cpp")
    file(CONFIGURE OUTPUT "${unit_file}" CONTENT "#include \"${relative}\"\n" @ONLY)
    list(APPEND units "${unit_file}")
  endforeach()
  string(TOLOWER "${visibility}" kind)
  velbra_header_check_targets(velbra_shell_${name}_${kind}_header_check "${headers}" "${units}"
                              targets)
  foreach(check IN LISTS targets)
    if(visibility STREQUAL "PUBLIC")
      target_link_libraries(${check} PRIVATE velbra_shell_${name})
    else()
      target_link_libraries(${check} PRIVATE velbra_shell_${name}
                            $<TARGET_PROPERTY:velbra_shell_${name},LINK_LIBRARIES>)
      target_include_directories(${check} PRIVATE "${root}")
    endif()
  endforeach()
endfunction()

# velbra_shell_layer(NAME [DEPS shell layers...] [CORE core libraries...]): the library
# velbra_shell_NAME from every source under shell/NAME. DEPS are the shell layers it sees (their
# headers become its public path); CORE are core libraries it links privately, so that its users
# do not see the core through it. Every layer sees the UI toolkit. shell/NAME/layer.cmake, when
# present, adds the layer's own third-party libraries.
function(velbra_shell_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "DEPS;CORE")
  set(root "${CMAKE_SOURCE_DIR}/shell/${name}")
  set(target velbra_shell_${name})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.c" "${root}/*.S")
  add_library(${target} STATIC ${sources} "${CMAKE_SOURCE_DIR}/cmake/shell_layer_anchor.cpp")
  target_include_directories(${target} PUBLIC "${root}/include" PRIVATE "${root}")
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX,C>:${VELBRA_WARNINGS}>)
  # The sanitizer trees build the shell at -Og, in unity batches as the core (a source with
  # options of its own stays out of them).
  if(VELBRA_SANITIZE OR VELBRA_TSAN)
    target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX,C>,$<CONFIG:RelWithDebInfo>>:${VELBRA_SANITIZER_LEVEL}>)
    if(VELBRA_UNITY_PRODUCT)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELBRA_UNITY_PRODUCT_BATCH})
      foreach(alone IN LISTS VELBRA_SHELL_UNITY_ALONE)
        if(alone MATCHES "^${name}/")
          set_property(SOURCE "${CMAKE_SOURCE_DIR}/shell/${alone}" PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
  endif()
  target_link_libraries(${target} PUBLIC lumet_ui_kit)
  foreach(dep IN LISTS layer_DEPS)
    target_link_libraries(${target} PUBLIC velbra_shell_${dep})
  endforeach()
  foreach(dep IN LISTS layer_CORE)
    target_link_libraries(${target} PRIVATE ${dep})
  endforeach()
  if(EXISTS "${root}/layer.cmake")
    include("${root}/layer.cmake")
  endif()
  velbra_check_shell_headers(${name} "${root}/include" PUBLIC)
  velbra_check_shell_headers(${name} "${root}" PRIVATE)
endfunction()

# velbra_shell_layer_rule_test(): the ctest entry "shell_layer_rule". For every pair of shell
# layers (L, H) a probe object library of L's compile settings includes H's
# "velbra/shell/H/layer.hpp"; the probe must build exactly when L sees H. Probes also check that
# only entry sees the core host, that every layer sees the UI toolkit, and that the relative-include
# check refuses an "#include \"..\"". The probes are outside the default build; the test builds
# each one in this tree.
function(velbra_shell_layer_rule_test)
  set(visible_contracts contracts)
  set(visible_platform platform contracts)
  set(visible_entry entry platform contracts)
  set(visible_logic logic entry platform contracts)
  set(visible_ui ui entry platform contracts)
  set(visible_infra infra logic ui entry platform contracts)
  set(visible_bootstrap bootstrap infra logic ui entry platform contracts)
  set(probe_dir "${CMAKE_BINARY_DIR}/shell-layer-probes")
  set(cases)
  foreach(low IN LISTS VELBRA_SHELL_LAYERS)
    foreach(high IN LISTS VELBRA_SHELL_LAYERS)
      set(expect fail)
      if(high IN_LIST visible_${low})
        set(expect build)
      endif()
      list(APPEND cases "${low}|${high}|velbra/shell/${high}/layer.hpp|${expect}")
    endforeach()
    set(expect fail)
    if(low STREQUAL "entry")
      set(expect build)
    endif()
    list(APPEND cases "${low}|core-host|requests/host/core.hpp|${expect}")
    list(APPEND cases "${low}|ui-kit|lumet/ui/types.hpp|build")
  endforeach()
  set(probes)
  foreach(entry IN LISTS cases)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 low)
    list(GET fields 1 what)
    list(GET fields 2 header)
    list(GET fields 3 expect)
    string(MAKE_C_IDENTIFIER "${low}_sees_${what}" probe_name)
    set(source "${probe_dir}/${probe_name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n" @ONLY)
    set(probe velbra_shell_probe_${probe_name})
    add_library(${probe} OBJECT EXCLUDE_FROM_ALL "${source}")
    # Compiled as a source of the layer itself: its public and private paths and libraries.
    target_link_libraries(${probe} PRIVATE velbra_shell_${low}
                          $<TARGET_PROPERTY:velbra_shell_${low},LINK_LIBRARIES>)
    target_include_directories(${probe} PRIVATE "${CMAKE_SOURCE_DIR}/shell/${low}")
    # Whether the include resolves is the whole question: the preprocessor answers it (the
    # header checks compile every header).
    target_compile_options(${probe} PRIVATE ${VELBRA_WARNINGS} -E)
    list(APPEND probes "${probe}=${expect}")
  endforeach()
  string(REPLACE ";" "," probe_list "${probes}")
  add_test(NAME shell_layer_rule
           COMMAND "${CMAKE_COMMAND}" -DBUILD_DIR=${CMAKE_BINARY_DIR} -DPROBES=${probe_list}
                   -DRULE_SCRIPT=${CMAKE_SOURCE_DIR}/cmake/check_relative_includes.cmake
                   -DSCRATCH=${probe_dir}/relative
                   -P "${CMAKE_SOURCE_DIR}/cmake/run_shell_layer_probes.cmake")
  set_tests_properties(shell_layer_rule PROPERTIES LABELS "shell_layer_rule" TIMEOUT 600 COST 55)
endfunction()
