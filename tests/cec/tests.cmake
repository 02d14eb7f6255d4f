# The CEC tests run a self-written ROM, assembled here with ca65/ld65 (package cc65); the
# tests append their own font chips for the 320 KB form.
find_program(VELBRA_CA65 ca65 REQUIRED)
find_program(VELBRA_LD65 ld65 REQUIRED)
set(cec_rom_dir "${CMAKE_BINARY_DIR}/cec_roms")
set(cec_rom_src "${CMAKE_CURRENT_LIST_DIR}/roms")
add_custom_command(
  OUTPUT "${cec_rom_dir}/font.bin"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${cec_rom_dir}"
  COMMAND ${VELBRA_CA65} -o "${cec_rom_dir}/font.o" "${cec_rom_src}/font.s"
  COMMAND ${VELBRA_LD65} -C "${cec_rom_src}/rom64k.cfg" -o "${cec_rom_dir}/font.bin"
          "${cec_rom_dir}/font.o"
  DEPENDS "${cec_rom_src}/font.s" "${cec_rom_src}/rom64k.cfg"
  VERBATIM)
add_custom_target(velbra_cec_roms DEPENDS "${cec_rom_dir}/font.bin")
add_dependencies(${VELBRA_TEST_TARGET} velbra_cec_roms)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_CEC_ROM_DIR="${cec_rom_dir}"
  VELBRA_CEC_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

add_test(NAME cec COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(cec PROPERTIES LABELS cec)
