# The updater's transport (libcurl) and its signature and digest checks (OpenSSL's libcrypto). Only
# the .cpp files under shell/infra/update include them. JSON documents are read in the .cpp files.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELBRA_SHELL_INFRA_DEPS REQUIRED IMPORTED_TARGET libcurl libcrypto)
target_link_libraries(velbra_shell_infra PRIVATE PkgConfig::VELBRA_SHELL_INFRA_DEPS)
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(velbra_shell_infra PRIVATE nlohmann_json::nlohmann_json)
