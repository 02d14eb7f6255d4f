# Whole machines read keys pressed through input.key with small probe programs (roms/*.s) that
# scan their keyboards the way the machines' own firmware does.
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
set(probe_roms "${CMAKE_CURRENT_LIST_DIR}/roms")
velbra_test_rom(${VELBRA_TEST_TARGET} probe_apple2 "${probe_roms}/apple_keys.s" "${probe_roms}/apple12k.cfg")
velbra_test_rom(${VELBRA_TEST_TARGET} probe_apple2e "${probe_roms}/apple_keys.s" "${probe_roms}/apple16k.cfg")
velbra_test_rom(${VELBRA_TEST_TARGET} probe_cec "${probe_roms}/apple_keys.s" "${probe_roms}/cec64k.cfg")
velbra_test_rom(${VELBRA_TEST_TARGET} probe_fc "${probe_roms}/fc_keys.s" "${probe_roms}/nrom.cfg")
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}")
add_test(NAME keyboard_probes COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(keyboard_probes PROPERTIES LABELS keyboard_probes)
