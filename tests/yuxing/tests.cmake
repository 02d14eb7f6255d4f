# The Yuxing tests boot a self-written ROM (roms/rom.s), assembled here with ca65/ld65.
find_program(VELBRA_CA65 ca65 REQUIRED)
find_program(VELBRA_LD65 ld65 REQUIRED)
set(yuxing_rom_dir "${CMAKE_BINARY_DIR}/yuxing_roms")
set(yuxing_rom_src "${CMAKE_CURRENT_LIST_DIR}/roms")
add_custom_command(
  OUTPUT "${yuxing_rom_dir}/rom.bin"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${yuxing_rom_dir}"
  COMMAND ${VELBRA_CA65} -o "${yuxing_rom_dir}/rom.o" "${yuxing_rom_src}/rom.s"
  COMMAND ${VELBRA_LD65} -C "${yuxing_rom_src}/rom.cfg" -o "${yuxing_rom_dir}/rom.bin"
          "${yuxing_rom_dir}/rom.o"
  DEPENDS "${yuxing_rom_src}/rom.s" "${yuxing_rom_src}/rom.cfg"
  VERBATIM)
add_custom_target(velbra_yuxing_roms DEPENDS "${yuxing_rom_dir}/rom.bin")
add_dependencies(${VELBRA_TEST_TARGET} velbra_yuxing_roms)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_YUXING_ROM_DIR="${yuxing_rom_dir}"
  VELBRA_YUXING_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME yuxing COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(yuxing PROPERTIES LABELS yuxing)
