# The shell services: the JSON stores and the state kept in them, dialogs, desktop opening,
# dropped files, the skill package, the error log and zip reading. Links the shell's infra layer
# (with what it sees) and borrows the platform tests' temporary folders and waiting.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_infra GTest::gtest GTest::gtest_main GTest::gmock)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_SERVICES_TEST_DEPS REQUIRED IMPORTED_TARGET libsystemd sdl2)
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_SERVICES_TEST_DEPS)
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/shell/platform/support.cpp")
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests"
                           "${CMAKE_SOURCE_DIR}/shell/platform")
add_test(NAME shell_services COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1 --gtest_filter=-Gui*)
set_tests_properties(shell_services PROPERTIES LABELS shell_services
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp;SDL_VIDEODRIVER=dummy")

# The real chooser in its own X server with openbox.
add_test(NAME shell_services.gui
         COMMAND "${CMAKE_SOURCE_DIR}/tests/shell/platform/gui_session.sh" $<TARGET_FILE:${VELBRA_TEST_TARGET}>
                 --gtest_brief=1 --gtest_filter=Gui*)
set_tests_properties(shell_services.gui PROPERTIES LABELS "shell_services;gui" TIMEOUT 600
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp;SDL_VIDEODRIVER=x11")
