# The main window's views in the real program: its panels, popups and dialogs over a running
# machine, in both themes at two scales, compared with goldens; the run panel, the speed menu
# and the media panel driven with the pointer; the screen overlay's texts.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_bootstrap velbra_infra velbra_test_support GTest::gtest GTest::gtest_main
             GTest::gmock)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_PROGRAM_VIEWS_TEST_DEPS REQUIRED IMPORTED_TARGET sdl2 x11 cairo libpng)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_PROGRAM_VIEWS_TEST_DEPS)
# The program driver of the end-to-end test, shared as it is.
target_sources(${VELBRA_TEST_TARGET} PRIVATE
               "${CMAKE_SOURCE_DIR}/tests/end_to_end/program/program_driver.cpp"
               "${CMAKE_SOURCE_DIR}/tests/ui-kit/support.cpp"
               "${CMAKE_SOURCE_DIR}/tests/ui-kit/gui_support.cpp")
set_source_files_properties("${CMAKE_SOURCE_DIR}/tests/ui-kit/gui_support.cpp"
                            "${CMAKE_SOURCE_DIR}/tests/end_to_end/program/program_driver.cpp"
                            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/ui-kit"
                           "${CMAKE_SOURCE_DIR}/tests/end_to_end/program" "${CMAKE_SOURCE_DIR}/core")
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_PROGRAM="$<TARGET_FILE:velbra>"
  VELBRA_UI_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})
add_dependencies(${VELBRA_TEST_TARGET} velbra)

set(shell_program_views_lsan "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp")
# Early, beside the other entries: the scale is its own X server's resource, and each case
# waits for what it checks, so a busy machine only makes it slower. Its cases (one a theme and
# scale, about three minutes each in the sanitizer tree) are dealt out among four entries
# (GoogleTest's sharding), each in an X session and with a sound server of its own, that run side
# by side: one after another they made the run's longest entry by far.
foreach(index RANGE 3)
  math(EXPR number "${index} + 1")
  add_test(NAME shell_program_views.gui.${number}
           COMMAND "${CMAKE_SOURCE_DIR}/tests/end_to_end/program/program_session.sh"
                   $<TARGET_FILE:${VELBRA_TEST_TARGET}> --gtest_brief=1)
  set_tests_properties(shell_program_views.gui.${number} PROPERTIES
    LABELS "shell_program_views;gui" TIMEOUT 1200 COST 400
    ENVIRONMENT "${shell_program_views_lsan};GTEST_TOTAL_SHARDS=4;GTEST_SHARD_INDEX=${index}")
endforeach()
