# The shell services' adapters: libzip reads the resource archive in place, zlib's CRC-32 is its
# fingerprint, sd-bus and zenity stay behind the platform layer. Only the .cpp files include them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELBRA_SHELL_INFRA_DEPS REQUIRED IMPORTED_TARGET libzip zlib)
target_link_libraries(velbra_shell_infra PRIVATE PkgConfig::VELBRA_SHELL_INFRA_DEPS)
