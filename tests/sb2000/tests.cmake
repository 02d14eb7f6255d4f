# The SB2000 tests boot a self-written BIOS (roms/bios.s), assembled here with ca65/ld65.
find_program(VELBRA_CA65 ca65 REQUIRED)
find_program(VELBRA_LD65 ld65 REQUIRED)
set(sb2000_rom_dir "${CMAKE_BINARY_DIR}/sb2000_roms")
set(sb2000_rom_src "${CMAKE_CURRENT_LIST_DIR}/roms")
add_custom_command(
  OUTPUT "${sb2000_rom_dir}/bios.bin"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${sb2000_rom_dir}"
  COMMAND ${VELBRA_CA65} -o "${sb2000_rom_dir}/bios.o" "${sb2000_rom_src}/bios.s"
  COMMAND ${VELBRA_LD65} -C "${sb2000_rom_src}/bios.cfg" -o "${sb2000_rom_dir}/bios.bin"
          "${sb2000_rom_dir}/bios.o"
  DEPENDS "${sb2000_rom_src}/bios.s" "${sb2000_rom_src}/bios.cfg"
  VERBATIM)
add_custom_target(velbra_sb2000_roms DEPENDS "${sb2000_rom_dir}/bios.bin")
add_dependencies(${VELBRA_TEST_TARGET} velbra_sb2000_roms)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_SB2000_ROM_DIR="${sb2000_rom_dir}"
  VELBRA_SB2000_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
add_test(NAME sb2000 COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(sb2000 PROPERTIES LABELS sb2000)
