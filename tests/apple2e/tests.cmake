# The IIe tests run self-written ROMs, assembled here with ca65/ld65 (package cc65).
find_program(VELBRA_CA65 ca65 REQUIRED)
find_program(VELBRA_LD65 ld65 REQUIRED)
set(apple2e_rom_dir "${CMAKE_BINARY_DIR}/apple2e_roms")
set(apple2e_rom_src "${CMAKE_CURRENT_LIST_DIR}/roms")
add_custom_command(
  OUTPUT "${apple2e_rom_dir}/col80.bin"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${apple2e_rom_dir}"
  COMMAND ${VELBRA_CA65} -o "${apple2e_rom_dir}/col80.o" "${apple2e_rom_src}/col80.s"
  COMMAND ${VELBRA_LD65} -C "${apple2e_rom_src}/rom16k.cfg" -o "${apple2e_rom_dir}/col80.bin"
          "${apple2e_rom_dir}/col80.o"
  DEPENDS "${apple2e_rom_src}/col80.s" "${apple2e_rom_src}/rom16k.cfg"
  VERBATIM)
add_custom_target(velbra_apple2e_roms DEPENDS "${apple2e_rom_dir}/col80.bin")
add_dependencies(${VELBRA_TEST_TARGET} velbra_apple2e_roms)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_APPLE2E_ROM_DIR="${apple2e_rom_dir}"
  VELBRA_APPLE2E_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

add_test(NAME apple2e COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(apple2e PROPERTIES LABELS apple2e)
