# The Pyramid tests boot a self-written 512 KB ROM (roms/pyramid.s) on both models.
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
velbra_test_rom(${VELBRA_TEST_TARGET} pyramid512k "${CMAKE_CURRENT_LIST_DIR}/roms/pyramid.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/pyramid512k.cfg")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}"
  VELBRA_PYRAMID_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME pyramid COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(pyramid PROPERTIES LABELS pyramid)
