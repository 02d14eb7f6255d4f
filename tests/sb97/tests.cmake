# The SB97 tests boot a self-written BIOS (roms/bios.s), assembled here with ca65/ld65.
find_program(VELBRA_CA65 ca65 REQUIRED)
find_program(VELBRA_LD65 ld65 REQUIRED)
set(sb97_rom_dir "${CMAKE_BINARY_DIR}/sb97_roms")
set(sb97_rom_src "${CMAKE_CURRENT_LIST_DIR}/roms")
add_custom_command(
  OUTPUT "${sb97_rom_dir}/bios.bin"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${sb97_rom_dir}"
  COMMAND ${VELBRA_CA65} -o "${sb97_rom_dir}/bios.o" "${sb97_rom_src}/bios.s"
  COMMAND ${VELBRA_LD65} -C "${sb97_rom_src}/bios.cfg" -o "${sb97_rom_dir}/bios.bin"
          "${sb97_rom_dir}/bios.o"
  DEPENDS "${sb97_rom_src}/bios.s" "${sb97_rom_src}/bios.cfg"
  VERBATIM)
add_custom_target(velbra_sb97_roms DEPENDS "${sb97_rom_dir}/bios.bin")
add_dependencies(${VELBRA_TEST_TARGET} velbra_sb97_roms)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_SB97_ROM_DIR="${sb97_rom_dir}"
  VELBRA_SB97_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME sb97 COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(sb97 PROPERTIES LABELS sb97)
