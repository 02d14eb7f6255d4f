#pragma once
// The ESC command set the printer understands: how many parameter bytes follow each ESC
// command, and the bit-image densities of ESC *.

#include <cstdint>
#include <optional>

namespace velbra::logic::hardware::escp {

// Parameter bytes after ESC c before the command acts (ESC C 0 asks for one more later).
std::uint8_t parameterCount(std::uint8_t command);

struct BitImageMode {
  std::int32_t columnsPerInch;
  std::int32_t dotsPerColumn;  // 8 or 24
};

// The density of ESC * m; nothing for a mode the printer does not know.
std::optional<BitImageMode> bitImageMode(std::uint8_t mode);

}  // namespace velbra::logic::hardware::escp
