# The driver tests run the velbra-core program itself.
add_dependencies(${VELBRA_TEST_TARGET} velbra-core)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_CORE_PROGRAM="$<TARGET_FILE:velbra-core>")
# Under ThreadSanitizer only the core, its handlers and the debug host in this process: the
# sessions that drive the instrumented velbra-core program for hundreds of frames took up to
# minutes each there, and run in the other trees.
set(core_host_filter)
if(VELBRA_TSAN)
  set(core_host_filter
      --gtest_filter=CoreTest.*:InputMessages.*:DebugConfigRule.*:DebugEndpointFile.*:DebugHostTest.*:HandlerTest.*:MediaRelays.*)
endif()
if(VELBRA_TSAN)
  add_test(NAME core_host COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 ${core_host_filter})
else()
  # The hostile-script table starts a driven core for each of its rows and places: its own
  # entry, started early, with room under the sanitizers.
  add_test(NAME core_host COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1
           --gtest_filter=-CoreDriverHostilePlugins.*)
  add_test(NAME core_host.hostile COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1
           --gtest_filter=CoreDriverHostilePlugins.*)
  set_tests_properties(core_host.hostile PROPERTIES LABELS core_host TIMEOUT 2400 COST 100)
endif()
# A hang guard: on two fully loaded cores the entry took past five minutes.
set_tests_properties(core_host PROPERTIES LABELS core_host TIMEOUT 1200)
# The sessions load their NROM cartridges through a few of the built-in plug-ins the build packs.
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FEW_PLUGINS_DIR="${VELBRA_FEW_PLUGINS_DIR}")
# The printing session runs a self-written FC program (roms/printer_text.s).
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
velbra_test_rom(${VELBRA_TEST_TARGET} printer_text "${CMAKE_CURRENT_LIST_DIR}/roms/printer_text.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/nrom32.cfg")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}")
# The pad and halted-CPU sessions run a self-written FC program that echoes pad 1
# (roms/pad_echo.s).
velbra_test_rom(${VELBRA_TEST_TARGET} pad_echo "${CMAKE_CURRENT_LIST_DIR}/roms/pad_echo.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/nrom32.cfg")
# The save kept through a killed core: a program that counts its starts in the battery RAM.
velbra_test_rom(${VELBRA_TEST_TARGET} boot_counter "${CMAKE_CURRENT_LIST_DIR}/roms/boot_counter.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/nrom32.cfg")
# Packages that once showed a fault (a timer that held the runtime for seconds).
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_CORE_HOST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
