# cmake -DOUT=file.cpp -DIMAGES="a.bin;b.bin" -P embed_roms.cmake: writes each 256-byte image
# as `velbra::bootstrap::firmware::<name>`, a std::array of its bytes.
set(text "// Generated from the firmware sources at build time.\n#include <array>\n#include <cstdint>\n\nnamespace velbra::bootstrap::firmware {\n")
foreach(image IN LISTS IMAGES)
  get_filename_component(name "${image}" NAME_WE)
  file(READ "${image}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "extern const std::array<std::uint8_t, ${size}> ${name};\nconst std::array<std::uint8_t, ${size}> ${name} = {${bytes}};\n")
endforeach()
string(APPEND text "}  // namespace velbra::bootstrap::firmware\n")
file(WRITE "${OUT}" "${text}")
