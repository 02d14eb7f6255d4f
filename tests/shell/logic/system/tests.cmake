# The run controllers of gamepad settings, About and updates: over the scripted core and a fake
# shell; over SDL's virtual joysticks through the real pad reader; and over the real in-process
# core behind the shell's request router.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_infra velbra_test_support GTest::gtest GTest::gtest_main GTest::gmock)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_SYSTEM_TEST_DEPS REQUIRED IMPORTED_TARGET sdl2)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_SYSTEM_TEST_DEPS)
# The toolkit's and SDL's pkg-config flags define _REENTRANT: the precompiled header built with it.
velbra_reentrant_test_pch(${VELBRA_TEST_TARGET})
add_dependencies(${VELBRA_TEST_TARGET} velbra_builtin_plugins)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_FEW_PLUGINS_DIR="${VELBRA_FEW_PLUGINS_DIR}")
# SDL keeps what the core's sound output allocates on the gateway's start thread to the end of
# the process, as in the gateway's own tests.
add_test(NAME shell_system COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_system PROPERTIES LABELS shell_system TIMEOUT 300 ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/ui-kit/lsan.supp;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy")
# The real updater's tests run against the local HTTPS server, keys and certificates of the
# updater's own test support.
target_sources(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/shell/infra/update/support.cpp")
set_source_files_properties("${CMAKE_SOURCE_DIR}/tests/shell/infra/update/support.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(${VELBRA_TEST_TARGET} PRIVATE "${CMAKE_SOURCE_DIR}/tests/shell/infra/update")
pkg_check_modules(SHELL_SYSTEM_TLS_DEPS REQUIRED IMPORTED_TARGET libssl libcrypto)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_SYSTEM_TLS_DEPS)
