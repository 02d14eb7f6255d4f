# The IIe tests run a self-written ROM (roms/col80.s).
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
velbra_test_rom(${VELBRA_TEST_TARGET} apple2e_col80 "${CMAKE_CURRENT_LIST_DIR}/roms/col80.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/rom16k.cfg")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}"
  VELBRA_APPLE2E_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

add_test(NAME apple2e COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(apple2e PROPERTIES LABELS apple2e)
