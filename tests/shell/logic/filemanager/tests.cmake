# The media library's controller and module (the shell's logic layer) over a scripted core, and
# over the real core behind the in-process gateway and the shell's request router, with a
# temporary library of the shared disk images and a private recycle bin.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_logic velbra_shell_infra velbra_test_support GTest::gtest GTest::gtest_main GTest::gmock)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FEW_PLUGINS_DIR="${VELBRA_FEW_PLUGINS_DIR}")
add_test(NAME shell_filemanager COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_filemanager PROPERTIES LABELS shell_filemanager TIMEOUT 300 ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
