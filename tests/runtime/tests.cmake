# The runtime on the real FC machine needs the test-ROM runner, which the ThreadSanitizer tree
# leaves out: there the file compiles to nothing.
if(VELBRA_TSAN)
  target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_RUNTIME_WITHOUT_FC=1)
else()
  target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_fc_test_runner)
  target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
    VELBRA_FC_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fc_machine/fixtures")
endif()
add_test(NAME runtime COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(runtime PROPERTIES LABELS runtime)
