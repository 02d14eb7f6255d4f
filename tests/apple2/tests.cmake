# The Apple II tests run self-written ROMs, assembled here with ca65/ld65 (package cc65).
find_program(VELBRA_CA65 ca65 REQUIRED)
find_program(VELBRA_LD65 ld65 REQUIRED)
set(apple2_rom_dir "${CMAKE_BINARY_DIR}/apple2_roms")
set(apple2_rom_src "${CMAKE_CURRENT_LIST_DIR}/roms")
add_custom_command(
  OUTPUT "${apple2_rom_dir}/switches.bin"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${apple2_rom_dir}"
  COMMAND ${VELBRA_CA65} -o "${apple2_rom_dir}/switches.o" "${apple2_rom_src}/switches.s"
  COMMAND ${VELBRA_LD65} -C "${apple2_rom_src}/rom12k.cfg" -o "${apple2_rom_dir}/switches.bin"
          "${apple2_rom_dir}/switches.o"
  DEPENDS "${apple2_rom_src}/switches.s" "${apple2_rom_src}/rom12k.cfg"
  VERBATIM)
add_custom_target(velbra_apple2_roms DEPENDS "${apple2_rom_dir}/switches.bin")
add_dependencies(${VELBRA_TEST_TARGET} velbra_apple2_roms)

find_package(PkgConfig REQUIRED)
pkg_check_modules(APPLE2_TEST_PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::APPLE2_TEST_PNG)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_APPLE2_ROM_DIR="${apple2_rom_dir}"
  VELBRA_APPLE2_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

add_test(NAME apple2 COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(apple2 PROPERTIES LABELS apple2)
