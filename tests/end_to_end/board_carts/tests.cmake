# Board test cartridges: each family source (*.s) lists its boards in lines
#   ;@ NAME PLUGIN DEFINE=VALUE...
# and every line becomes <build>/board_carts/NAME.nes through make_cart.py (ca65 with the
# line's defines, ld65 into one 8 KiB chunk, the tagged ROM). The test reads the same lines,
# runs each cartridge through the built-in plug-ins and checks the registry picked PLUGIN.
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
set(carts_dir "${CMAKE_BINARY_DIR}/board_carts")
set(here "${CMAKE_CURRENT_LIST_DIR}")
file(GLOB families CONFIGURE_DEPENDS "${here}/*.s")
# A new board line needs its build rule: the tables are read again when a source changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${families})
set(carts)
foreach(source IN LISTS families)
  file(STRINGS "${source}" rows REGEX "^;@ ")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^;@ +" "" row "${row}")
    separate_arguments(fields UNIX_COMMAND "${row}")
    list(GET fields 0 name)
    set(out "${carts_dir}/${name}.nes")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${carts_dir}"
      COMMAND Python3::Interpreter "${here}/make_cart.py" ${VELBRA_CA65} ${VELBRA_LD65} "${source}"
              ${name} "${out}"
      DEPENDS "${source}" "${here}/cart.inc" "${here}/ppu_frame.inc" "${here}/cart.cfg" "${here}/make_cart.py"
      VERBATIM)
    list(APPEND carts "${out}")
  endforeach()
endforeach()
add_custom_target(velbra_board_carts DEPENDS ${carts})
add_dependencies(${VELBRA_TEST_TARGET} velbra_board_carts velbra_builtin_plugins)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_BOARD_CARTS_DIR="${carts_dir}" VELBRA_BOARD_CART_SOURCES="${here}"
  VELBRA_BUILTIN_PLUGINS_DIR="${VELBRA_BUILTIN_PLUGINS_DIR}")
# The whole program runs in a few seconds: one ctest entry, not one process per cartridge.
add_test(NAME board_carts COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(board_carts PROPERTIES LABELS board_carts)
