# The BBK tests boot self-written BIOS images of both sizes (roms/bbk.s).
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
set(bbk_roms "${CMAKE_CURRENT_LIST_DIR}/roms")
velbra_test_rom(${VELBRA_TEST_TARGET} bbk128k "${bbk_roms}/bbk.s" "${bbk_roms}/bbk16.cfg" -D BANKS=16)
velbra_test_rom(${VELBRA_TEST_TARGET} bbk2m "${bbk_roms}/bbk.s" "${bbk_roms}/bbk256.cfg" -D BANKS=256)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}"
  VELBRA_BBK_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME bbk COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(bbk PROPERTIES LABELS bbk)
