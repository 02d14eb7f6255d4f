# The PPU program also links the FC test-ROM runner. Every test (one per ROM) is its own
# ctest entry so that the ROMs run in parallel.
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
gtest_discover_tests(${VELBRA_TEST_TARGET} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS ppu2c02 TIMEOUT 300)
# The tool tests run the built fc-test-rom program.
if(TARGET fc-test-rom)
  add_dependencies(${VELBRA_TEST_TARGET} fc-test-rom)
  target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
                             VELBRA_FC_TEST_ROM_TOOL="$<TARGET_FILE:fc-test-rom>")
endif()
