#pragma once
// One rule of a plug-in's match list: conditions on the cartridge header that must all hold.

#include <cstdint>
#include <optional>
#include <string>

#include "contracts/mappers/cartridge_image.hpp"

namespace velbra::contracts::mappers {

struct MatchRule {
  std::uint32_t mapper = 0;  // 0..4095
  std::optional<std::uint32_t> variant;
  std::optional<std::uint64_t> prgSize;  // 0..2^32
  std::optional<std::uint64_t> chrSize;  // 0..2^32
  std::optional<std::uint32_t> crc32Prg;
  std::optional<std::uint32_t> crc32All;
  std::optional<bool> chr;  // true: the file has CHR ROM, false: it has none
  std::string profile;      // empty: the top-level hardware

  bool matches(const CartridgeImage& image) const noexcept;
  // 1 plus the present conditions (the profile is no condition): 1..7.
  int specificity() const noexcept;
};

}  // namespace velbra::contracts::mappers
