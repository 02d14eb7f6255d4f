# The Yuxing tests boot a self-written ROM (roms/rom.s).
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
velbra_test_rom(${VELBRA_TEST_TARGET} yuxing_rom "${CMAKE_CURRENT_LIST_DIR}/roms/rom.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/rom.cfg")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}"
  VELBRA_YUXING_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME yuxing COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(yuxing PROPERTIES LABELS yuxing)
