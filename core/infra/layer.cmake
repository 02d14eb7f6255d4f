# Plug-in packages are zip archives, read with libzip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELBRA_LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
target_link_libraries(velbra_infra PRIVATE PkgConfig::VELBRA_LIBZIP)
