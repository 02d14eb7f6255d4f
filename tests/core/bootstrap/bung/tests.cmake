# The Bung tests boot a self-written 32 KB BIOS (roms/bung.s) that hands a game over.
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
velbra_test_rom(${VELBRA_TEST_TARGET} bung32k "${CMAKE_CURRENT_LIST_DIR}/roms/bung.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/bung32k.cfg")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}"
  VELBRA_BUNG_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME bung COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(bung PROPERTIES LABELS bung)
