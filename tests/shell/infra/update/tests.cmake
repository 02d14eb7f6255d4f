# The updater: the feed's manifest, signature and digest, process start and wait, the HTTPS
# transport and the update engine against a local HTTPS server (keys, CA and certificates made by
# openssl at run time), the state machine with a hand-driven clock, and the apply-update mode.
set_property(TARGET ${VELBRA_TEST_TARGET} PROPERTY LINK_LIBRARIES
             velbra_shell_bootstrap GTest::gtest GTest::gtest_main GTest::gmock)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_UPDATE_TEST_DEPS REQUIRED IMPORTED_TARGET libssl libcrypto)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE PkgConfig::SHELL_UPDATE_TEST_DEPS)

# The program that the whole-update test copies, serves and runs (its source is .cc so that the
# test program's *.cpp glob leaves it out).
add_executable(velbra_update_probe "${CMAKE_CURRENT_LIST_DIR}/programs/update_probe.cc")
target_link_libraries(velbra_update_probe PRIVATE velbra_shell_bootstrap)
target_compile_options(velbra_update_probe PRIVATE ${VELBRA_TEST_OPTIONS})
add_dependencies(${VELBRA_TEST_TARGET} velbra_update_probe)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
  VELBRA_UPDATE_PROBE="$<TARGET_FILE:velbra_update_probe>")

add_test(NAME shell_update COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_update PROPERTIES LABELS shell_update TIMEOUT 1200)
