# The user-data location and its move: resolution and the settings' adapter, the move's copy,
# verification and swap with a failure injected at every step, a move across file systems
# (/dev/shm, or a tmpfs mounted when the test may), and the move mode run as its own process.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_bootstrap GTest::gtest GTest::gtest_main GTest::gmock)
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/shell/platform/support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests")

# The second instance of the program in its move mode (.cc: outside the test program's glob).
add_executable(velbra_move_probe "${CMAKE_CURRENT_LIST_DIR}/programs/move_probe.cc")
target_link_libraries(velbra_move_probe PRIVATE velbra_shell_bootstrap)
target_compile_options(velbra_move_probe PRIVATE ${VELBRA_TEST_OPTIONS})
add_dependencies(${VELBRA_TEST_TARGET} velbra_move_probe)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE VELBRA_MOVE_PROBE="$<TARGET_FILE:velbra_move_probe>")

add_test(NAME shell_userdata COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_userdata PROPERTIES LABELS shell_userdata TIMEOUT 300)
