# The resources built into the program (archive, icon) and the notices table: this program links
# the resource blobs and the product libraries as the program does, and reads the archive back
# with libzip. The shell's media extension lists are checked here against the core's media kinds.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SHELL_RESOURCES_TEST_DEPS REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(${VELBRA_TEST_TARGET} PRIVATE velbra_shell_resources velbra_shell_bootstrap
                      velbra_shell_infra velbra_shell_platform PkgConfig::SHELL_RESOURCES_TEST_DEPS)
target_compile_definitions(${VELBRA_TEST_TARGET} PRIVATE
                           VELBRA_BUILTIN_PLUGINS_DIR="${VELBRA_BUILTIN_PLUGINS_DIR}"
                           VELBRA_SHADER_DIR="${CMAKE_SOURCE_DIR}/shell/infra/screen/shaders")
add_test(NAME shell_resources COMMAND ${VELBRA_TEST_TARGET} --gtest_brief=1)
set_tests_properties(shell_resources PROPERTIES LABELS shell_resources)
