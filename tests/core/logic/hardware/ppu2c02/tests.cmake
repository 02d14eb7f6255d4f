# The PPU program also links the FC test-ROM runner; its ROMs run in four entries side by side.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
velbra_sharded_tests(${VELBRA_TEST_TARGET} ppu2c02 4)
# The tool tests run the built fc-test-rom program.
if(TARGET fc-test-rom)
  add_dependencies(${VELBRA_TEST_TARGET} fc-test-rom)
  target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
                             VELBRA_FC_TEST_ROM_TOOL="$<TARGET_FILE:fc-test-rom>")
endif()
