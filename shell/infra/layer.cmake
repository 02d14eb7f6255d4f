# The updater's transport (libcurl) and its signature and digest checks (OpenSSL's libcrypto). Only
# the .cpp files under shell/infra/update include them. JSON documents are read in the .cpp files.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VELBRA_SHELL_INFRA_DEPS REQUIRED IMPORTED_TARGET libcurl libcrypto)
target_link_libraries(velbra_shell_infra PRIVATE PkgConfig::VELBRA_SHELL_INFRA_DEPS)
find_package(nlohmann_json 3.11 REQUIRED)
target_link_libraries(velbra_shell_infra PRIVATE nlohmann_json::nlohmann_json)
# The update feed's server and the public half of its signing key are settings of the build; with
# no server the program reports that it cannot update itself.
set(VELBRA_UPDATE_SERVER "" CACHE STRING "Base address of the update server (https), empty for none")
set(VELBRA_UPDATE_KEY_MODULUS "" CACHE STRING "RSA modulus of the update feed's signing key, hex, big-endian")
set(VELBRA_UPDATE_KEY_EXPONENT "010001" CACHE STRING "Public exponent of that key, hex, big-endian")
set_property(SOURCE "${CMAKE_CURRENT_LIST_DIR}/update/update_settings.cpp" APPEND PROPERTY COMPILE_DEFINITIONS
             "VELBRA_UPDATE_SERVER=\"${VELBRA_UPDATE_SERVER}\""
             "VELBRA_UPDATE_KEY_MODULUS=\"${VELBRA_UPDATE_KEY_MODULUS}\""
             "VELBRA_UPDATE_KEY_EXPONENT=\"${VELBRA_UPDATE_KEY_EXPONENT}\"")
