#include "logic/filemanager/dos_catalog.hpp"

#include <algorithm>
#include <cstdio>

namespace velbra::logic::filemanager::dos {

std::string decodeName(std::span<const std::uint8_t> nameBytes) {
  std::string name;
  for (std::uint8_t b : nameBytes) {
    const std::uint8_t c = b & 0x7F;
    name.push_back((c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '?');
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

std::string typeText(std::uint8_t type) {
  switch (type & 0x7F) {
    case 0x00:
      return "文本";
    case 0x01:
      return "整数 BASIC";
    case 0x02:
      return "Applesoft";
    case 0x04:
      return "二进制";
    case 0x08:
      return "S 型";
    case 0x10:
      return "可重定位";
    case 0x20:
      return "A 型";
    case 0x40:
      return "B 型";
    default: {
      char text[8];
      std::snprintf(text, sizeof text, "$%02X", type & 0x7F);
      return text;
    }
  }
}

const char* typeExtension(std::uint8_t type) {
  switch (type & 0x7F) {
    case 0x00:
      return ".TXT";
    case 0x01:
      return ".INT";
    case 0x02:
      return ".BAS";
    case 0x04:
      return ".BIN";
    default:
      return ".DAT";
  }
}

std::size_t trimmedLength(std::uint8_t type, std::span<const std::uint8_t> data) {
  const std::size_t size = data.size();
  switch (type & 0x7F) {
    case 0x00: {
      std::size_t n = size;
      while (n > 0 && data[n - 1] == 0) --n;
      return n;
    }
    case 0x01:
    case 0x02:
      return size < 2 ? size : std::min<std::size_t>(size, le16(data.data()) + 2);
    case 0x04:
      return size < 4 ? size : std::min<std::size_t>(size, le16(data.data() + 2) + 4);
    default:
      return size;
  }
}

}  // namespace velbra::logic::filemanager::dos
