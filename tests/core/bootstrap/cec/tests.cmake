# The CEC tests run a self-written ROM (roms/font.s); the tests append their own font chips
# for the 320 KB form.
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
velbra_test_rom(${VELBRA_TEST_TARGET} cec_font "${CMAKE_CURRENT_LIST_DIR}/roms/font.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/rom64k.cfg")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}"
  VELBRA_CEC_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

add_test(NAME cec COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(cec PROPERTIES LABELS cec)
