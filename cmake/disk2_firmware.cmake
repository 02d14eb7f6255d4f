# The Disk II boot firmware: 6502 sources assembled with ca65/ld65 (package cc65) at build
# time into a generated source of the bootstrap layer.
find_program(VELBRA_CA65 ca65 REQUIRED)
find_program(VELBRA_LD65 ld65 REQUIRED)
set(disk2_dir "${CMAKE_SOURCE_DIR}/core/bootstrap/apple2/firmware")
set(disk2_out "${CMAKE_BINARY_DIR}/generated/disk2_firmware")
set(disk2_source "${CMAKE_BINARY_DIR}/generated/disk2_firmware.cpp")
set(disk2_images)
foreach(name disk2_boot13 disk2_boot16)
  add_custom_command(
    OUTPUT "${disk2_out}/${name}.bin"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${disk2_out}"
    COMMAND ${VELBRA_CA65} -o "${disk2_out}/${name}.o" "${disk2_dir}/${name}.s"
    COMMAND ${VELBRA_LD65} -C "${disk2_dir}/prom.cfg" -o "${disk2_out}/${name}.bin" "${disk2_out}/${name}.o"
    DEPENDS "${disk2_dir}/${name}.s" "${disk2_dir}/prom.cfg"
    VERBATIM)
  list(APPEND disk2_images "${disk2_out}/${name}.bin")
endforeach()
add_custom_command(
  OUTPUT "${disk2_source}"
  COMMAND ${CMAKE_COMMAND} -DOUT=${disk2_source} "-DIMAGES=${disk2_images}"
          -P "${CMAKE_SOURCE_DIR}/cmake/embed_roms.cmake"
  DEPENDS ${disk2_images} "${CMAKE_SOURCE_DIR}/cmake/embed_roms.cmake"
  VERBATIM)
add_custom_target(velbra_disk2_firmware DEPENDS "${disk2_source}")
target_sources(velbra_bootstrap PRIVATE "${disk2_source}")
add_dependencies(velbra_bootstrap velbra_disk2_firmware)
