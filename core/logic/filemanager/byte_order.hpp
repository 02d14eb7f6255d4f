#pragma once
// Little-endian fields of the disk formats the file manager reads.

#include <cstdint>

namespace velbra::logic::filemanager {

inline std::uint32_t le16(const std::uint8_t* p) {
  return p[0] | (p[1] << 8);
}

inline std::uint32_t le24(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16);
}

inline std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace velbra::logic::filemanager
