# The Linux definitions of the shell's platform layer: SDL and Xlib (windows, message box, clipboard, drops, the
# pointer), OpenSSL's digest (the single-instance key), sd-bus (the desktop portal's theme),
# libpng (the icon drawings). Only the .cpp files under shell/platform/linux include them. JSON
# documents cross its interface.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELBRA_SHELL_PLATFORM_DEPS REQUIRED IMPORTED_TARGET sdl2 x11 libcrypto libsystemd libpng)
target_link_libraries(velbra_shell_platform PRIVATE PkgConfig::VELBRA_SHELL_PLATFORM_DEPS)
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(velbra_shell_platform PUBLIC nlohmann_json::nlohmann_json)
