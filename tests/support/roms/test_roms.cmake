# velbra_test_rom(<test target> <name> <source.s> <linker.cfg> [ca65 options...]): assembles a
# self-written test ROM with ca65/ld65 (package cc65) into ${CMAKE_BINARY_DIR}/test_roms/<name>.bin
# before the test program builds. Sources may include the shared files of tests/support/roms and
# the .inc files beside them.
find_program(VELBRA_CA65 ca65 REQUIRED)
find_program(VELBRA_LD65 ld65 REQUIRED)
set(VELBRA_TEST_ROM_DIR "${CMAKE_BINARY_DIR}/test_roms")
function(velbra_test_rom target name source config)
  set(out "${VELBRA_TEST_ROM_DIR}/${name}.bin")
  set(shared "${CMAKE_SOURCE_DIR}/tests/support/roms")
  # Include files beside the source are part of it.
  get_filename_component(source_dir "${source}" DIRECTORY)
  file(GLOB local_includes "${source_dir}/*.inc")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VELBRA_TEST_ROM_DIR}"
    COMMAND ${VELBRA_CA65} ${ARGN} -I "${shared}" -o "${VELBRA_TEST_ROM_DIR}/${name}.o" "${source}"
    COMMAND ${VELBRA_LD65} -C "${config}" -o "${out}" "${VELBRA_TEST_ROM_DIR}/${name}.o"
    DEPENDS "${source}" "${config}" "${shared}/screen.inc" ${local_includes}
    VERBATIM)
  add_custom_target(${target}_${name} DEPENDS "${out}")
  add_dependencies(${target} ${target}_${name})
endfunction()
