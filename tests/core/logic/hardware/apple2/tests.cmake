# The Apple II tests run self-written ROMs (roms/switches.s).
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
velbra_test_rom(${VELBRA_TEST_TARGET} apple2_switches "${CMAKE_CURRENT_LIST_DIR}/roms/switches.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/rom12k.cfg")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}"
  VELBRA_APPLE2_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

add_test(NAME apple2 COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(apple2 PROPERTIES LABELS apple2)
velbra_test_rom(${VELBRA_TEST_TARGET} apple2_bootdisk "${CMAKE_CURRENT_LIST_DIR}/roms/bootdisk.s"
                "${CMAKE_CURRENT_LIST_DIR}/roms/bootdisk.cfg")
