# The platform layer's own libraries: libpng reads the icon drawings.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELBRA_SHELL_PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(velbra_shell_platform PRIVATE PkgConfig::VELBRA_SHELL_PNG)
