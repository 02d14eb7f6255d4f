# The SB97 tests boot a self-written BIOS (roms/bios.s).
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
velbra_test_rom(${VELBRA_TEST_TARGET} sb97_bios "${CMAKE_CURRENT_LIST_DIR}/roms/bios.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/bios.cfg")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}"
  VELBRA_SB97_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME sb97 COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(sb97 PROPERTIES LABELS sb97)
