# The settings dialogs of the real program, opened from its menu with the keyboard, looked at in
# both themes, used and closed; the program runs as a process in an X session with a window
# manager, driven from outside through the shell_program test's driver.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_bootstrap velbra_test_support GTest::gtest GTest::gtest_main GTest::gmock)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_PROGRAM_DIALOGS_TEST_DEPS REQUIRED IMPORTED_TARGET sdl2 x11 cairo libpng)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_PROGRAM_DIALOGS_TEST_DEPS)
target_sources(${VELBRA_TEST_TARGET} PRIVATE
  "${CMAKE_SOURCE_DIR}/tests/end_to_end/program/program_driver.cpp"
  "${CMAKE_SOURCE_DIR}/tests/ui-kit/support.cpp"
  "${CMAKE_SOURCE_DIR}/tests/ui-kit/gui_support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/end_to_end/program"
                           "${CMAKE_SOURCE_DIR}/tests/ui-kit")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_PROGRAM="$<TARGET_FILE:velbra>"
  VELBRA_UI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})
add_dependencies(${VELBRA_TEST_TARGET} velbra)

# Every case is a window case, in an X session of its own (the window manager places the
# dialogs, the keyboard focus is the session's). The cases are dealt out among three entries
# (GoogleTest's sharding) that run side by side, each in its own session: in one entry their
# waits on the window manager and the pictures came one after another, the run's longest entry.
foreach(index RANGE 2)
  math(EXPR number "${index} + 1")
  add_test(NAME shell_program_dialogs.gui.${number}
           COMMAND "${CMAKE_SOURCE_DIR}/tests/end_to_end/program/program_session.sh"
                   $<TARGET_FILE:${VELBRA_TEST_TARGET}> --gtest_brief=1)
  set_tests_properties(shell_program_dialogs.gui.${number} PROPERTIES
    LABELS "shell_program_dialogs;gui" TIMEOUT 1200 COST 300
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp;GTEST_TOTAL_SHARDS=3;GTEST_SHARD_INDEX=${index}")
endforeach()
