# The page tests inflate the PNG data themselves and run pngcheck on the files.
find_package(ZLIB REQUIRED)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE ZLIB::ZLIB)
# The tape round trip runs a self-written FC program (roms/tape_program.s) that saves to tape
# and one that loads back, on the test runner's NROM board.
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
foreach(mode IN ITEMS 0 1)
  velbra_test_rom(${VELBRA_TEST_TARGET} tape_program${mode} "${CMAKE_CURRENT_LIST_DIR}/roms/tape_program.s"
                  "${CMAKE_CURRENT_LIST_DIR}/roms/nrom.cfg" -D MODE=${mode})
endforeach()
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_TEST_ROM_DIR="${VELBRA_TEST_ROM_DIR}")

# Sound files that once crashed the tape decoder or made it allocate gigabytes.
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
                           VELBRA_MEDIA_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/data")

add_test(NAME media COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(media PROPERTIES LABELS media)
