# Plug-in packages are zip archives, read with libzip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELBRA_LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
target_link_libraries(velbra_infra PRIVATE PkgConfig::VELBRA_LIBZIP)

# The digest that names a built-in package (the build's list, the trial record) is OpenSSL's.
pkg_check_modules(VELBRA_LIBCRYPTO REQUIRED IMPORTED_TARGET GLOBAL libcrypto)
target_link_libraries(velbra_infra PRIVATE PkgConfig::VELBRA_LIBCRYPTO)

# Sound devices go through SDL's audio subsystem; only core/infra/host/sdl_audio includes SDL.
pkg_check_modules(VELBRA_SDL2 REQUIRED IMPORTED_TARGET GLOBAL sdl2)
target_link_libraries(velbra_infra PRIVATE PkgConfig::VELBRA_SDL2)

# PNG file images are written with libpng; only core/infra/host/png includes it.
pkg_check_modules(VELBRA_LIBPNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
target_link_libraries(velbra_infra PRIVATE PkgConfig::VELBRA_LIBPNG)

# Tape files are decoded with FFmpeg; only core/infra/media's .cpp files include it.
pkg_check_modules(VELBRA_FFMPEG REQUIRED IMPORTED_TARGET GLOBAL libavformat libavcodec libswresample libavutil)
target_link_libraries(velbra_infra PRIVATE PkgConfig::VELBRA_FFMPEG)


# The sound device's thread asks the desktop's rtkit for its real-time priority over sd-bus.
pkg_check_modules(VELBRA_LIBSYSTEMD REQUIRED IMPORTED_TARGET GLOBAL libsystemd)
target_link_libraries(velbra_infra PRIVATE PkgConfig::VELBRA_LIBSYSTEMD)
