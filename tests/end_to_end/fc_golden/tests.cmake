# The ROMs run in four entries side by side.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FC_GOLDEN_TABLE="${CMAKE_CURRENT_LIST_DIR}/fc_frame_hashes.txt"
  VELBRA_FC_PROGRAM_TABLE="${CMAKE_CURRENT_LIST_DIR}/fc_program_hashes.txt"
  VELBRA_BUILTIN_PLUGINS_DIR="${VELBRA_BUILTIN_PLUGINS_DIR}")
velbra_sharded_tests(${VELBRA_TEST_TARGET} fc_golden 4)
# The frame figures' busiest sound cartridge (every channel playing), assembled from the bench's
# own source: its sound is pinned frame for frame as the shared ROMs' is.
include("${CMAKE_SOURCE_DIR}/tests/support/roms/test_roms.cmake")
set(busy_sound_cart "${CMAKE_BINARY_DIR}/golden_carts/nrom_sound.nes")
set(bench_carts_src "${CMAKE_SOURCE_DIR}/bench/carts")
add_custom_command(
  OUTPUT "${busy_sound_cart}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/golden_carts"
  COMMAND Python3::Interpreter "${bench_carts_src}/make_bench_cart.py" ${VELBRA_CA65} ${VELBRA_LD65}
          "${bench_carts_src}/board_frames.s" "${bench_carts_src}/board_frames.cfg"
          "${busy_sound_cart}" 0 2 1 1 SOUND=1
  DEPENDS "${bench_carts_src}/board_frames.s" "${bench_carts_src}/board_frames.cfg"
          "${bench_carts_src}/make_bench_cart.py"
  VERBATIM)
add_custom_target(velbra_golden_carts DEPENDS "${busy_sound_cart}")
add_dependencies(${VELBRA_TEST_TARGET} velbra_golden_carts)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_BUSY_SOUND_CART="${busy_sound_cart}")
